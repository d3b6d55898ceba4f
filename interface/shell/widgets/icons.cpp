/*
 * Turns an icon name and a colour into pixels by wrapping the name's path data in a small SVG
 * document and letting QSvgRenderer draw it. The catalogue is the one source of names and paths;
 * paintIcon does the drawing for both users of it, makeIcon for QIcon objects and IconLabel for a
 * widget. Parsing an SVG is slow next to copying a pixmap, so each of these two keeps its own
 * static cache, keyed by whatever changes the picture.
 */
#include "interface/shell/widgets/icons.h"

#include "interface/shell/widgets/theme.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kelvora {

namespace {

// A circle as two arcs, for path data.
QString circle(double cx, double cy, double r) {
  // Starts at the leftmost point and goes to the rightmost and back, because one SVG arc cannot
  // end where it began. circle(12, 12, 4) gives "M8 12 a4 4 0 1 0 8 0 a4 4 0 1 0 -8 0 "; the
  // trailing space lets further path data be appended directly.
  return QStringLiteral("M%1 %2 a%3 %3 0 1 0 %4 0 a%3 %3 0 1 0 %5 0 ")
      .arg(cx - r)
      .arg(cy)
      .arg(r)
      .arg(2 * r)
      .arg(-2 * r);
}

// A list rather than a hash, so that iconNames can report the order written here. It is built on
// the first call and lives until the program ends, which lets callers hold references into it. The
// entry "info" must stay, as iconPath falls back on it.
const QList<QPair<QString, QString>>& catalogue() {
  static const QList<QPair<QString, QString>> icons{
      {"home", "M3 11 L12 3.5 L21 11 M5.5 9 V20.5 H18.5 V9 M10 20.5 V14.5 H14 V20.5"},
      {"data",
       "M4 6 C4 4.3 7.6 3 12 3 C16.4 3 20 4.3 20 6 C20 7.7 16.4 9 12 9 C7.6 9 4 7.7 4 6 Z M4 6 V18 C4 19.7 7.6 21 12 "
       "21 C16.4 21 20 19.7 20 18 V6 M4 12 C4 13.7 7.6 15 12 15 C16.4 15 20 13.7 20 12"},
      {"encode",
       "M8 4 H7 A2 2 0 0 0 5 6 V10 L3.5 12 L5 14 V18 A2 2 0 0 0 7 20 H8 M16 4 H17 A2 2 0 0 1 19 6 V10 L20.5 12 L19 "
       "14 V18 A2 2 0 0 1 17 20 H16 M9 12 H15 M12.5 9.5 L15 12 L12.5 14.5"},
      {"network", circle(5, 5.5, 2) + circle(5, 18.5, 2) + circle(19, 12, 2.2) + circle(12, 12, 1.6) +
                      "M6.8 6.4 L10.6 10.9 M6.8 17.6 L10.6 13.1 M13.6 12 H16.8 M7 5.9 L16.9 11.1 M7 18.1 L16.9 12.9"},
      {"play", "M7 4.5 L19 12 L7 19.5 Z"},
      {"pause", "M8.5 5 V19 M15.5 5 V19"},
      {"stop", "M6.5 6.5 H17.5 V17.5 H6.5 Z"},
      {"step", "M5 5 L15 12 L5 19 Z M19 5 V19"},
      {"inspect", circle(10.5, 10.5, 6) + "M15 15 L20.5 20.5 M8 10.5 H13 M10.5 8 V13"},
      {"chart", "M4 4 V20 H20 M7.5 15.5 L11 11 L14 14 L19 7.5"},
      {"flask", "M9.5 3 H14.5 M10.5 3 V9 L4.8 18.5 A1.6 1.6 0 0 0 6.2 21 H17.8 A1.6 1.6 0 0 0 19.2 18.5 L13.5 9 V3 "
                "M7.3 15 H16.7"},
      {"book",
       "M12 6 C10.5 4.5 8 4 4 4 V18.5 C8 18.5 10.5 19 12 20.5 C13.5 19 16 18.5 20 18.5 V4 C16 4 13.5 4.5 12 6 Z M12 "
       "6 V20.5"},
      {"save",
       "M5 4 H16 L20 8 V19 A1 1 0 0 1 19 20 H5 A1 1 0 0 1 4 19 V5 A1 1 0 0 1 5 4 Z M8 4 V8.5 H15 V4 M7.5 20 V14 H16.5 "
       "V20"},
      {"folder",
       "M3.5 7 A1.5 1.5 0 0 1 5 5.5 H9.5 L11.5 7.5 H19 A1.5 1.5 0 0 1 20.5 9 V17.5 A1.5 1.5 0 0 1 19 19 H5 A1.5 1.5 "
       "0 0 1 3.5 17.5 Z"},
      {"upload", "M12 15.5 V4 M7.5 8.5 L12 4 L16.5 8.5 M4.5 15 V18.5 A1.5 1.5 0 0 0 6 20 H18 A1.5 1.5 0 0 0 19.5 "
                 "18.5 V15"},
      {"download", "M12 4 V15.5 M7.5 11 L12 15.5 L16.5 11 M4.5 15 V18.5 A1.5 1.5 0 0 0 6 20 H18 A1.5 1.5 0 0 0 19.5 "
                   "18.5 V15"},
      {"sun", circle(12, 12, 4) +
                  "M12 2.5 V4.5 M12 19.5 V21.5 M2.5 12 H4.5 M19.5 12 H21.5 M5.3 5.3 L6.7 6.7 M17.3 17.3 L18.7 18.7 "
                  "M5.3 18.7 L6.7 17.3 M17.3 6.7 L18.7 5.3"},
      {"moon", "M20 14.5 A8.2 8.2 0 1 1 9.5 4 A6.6 6.6 0 0 0 20 14.5 Z"},
      {"check", "M5 12.5 L10 17.5 L19.5 7"},
      {"alert", "M10.3 4.6 L2.9 17.5 A2 2 0 0 0 4.6 20.5 H19.4 A2 2 0 0 0 21.1 17.5 L13.7 4.6 A2 2 0 0 0 10.3 4.6 Z "
                "M12 9.5 V13.5 M12 17 V17.1"},
      {"x", "M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5"},
      {"plus", "M12 5 V19 M5 12 H19"},
      {"minus", "M5 12 H19"},
      {"trash", "M4.5 6.5 H19.5 M9.5 6.5 V4.5 H14.5 V6.5 M6.5 6.5 L7.5 20 H16.5 L17.5 6.5 M10 10.5 V16 M14 10.5 V16"},
      {"refresh", "M20 12 A8 8 0 1 1 17.7 6.3 M20 3.5 V7.5 H16"},
      {"compass", circle(12, 12, 9) + "M15.5 8.5 L13.5 13.5 L8.5 15.5 L10.5 10.5 Z"},
      {"right", "M9 5 L16 12 L9 19"},
      {"left", "M15 5 L8 12 L15 19"},
      {"code", "M8.5 7 L3.5 12 L8.5 17 M15.5 7 L20.5 12 L15.5 17 M13.5 4.5 L10.5 19.5"},
      {"spark", "M12 3 L13.8 10.2 L21 12 L13.8 13.8 L12 21 L10.2 13.8 L3 12 L10.2 10.2 Z"},
      {"layers", "M12 3.5 L21 8 L12 12.5 L3 8 Z M3 12 L12 16.5 L21 12 M3 16 L12 20.5 L21 16"},
      {"target", circle(12, 12, 9) + circle(12, 12, 5) + circle(12, 12, 1)},
      {"shield", "M12 3 L19.5 6 V11.5 C19.5 16 16.3 19.5 12 21 C7.7 19.5 4.5 16 4.5 11.5 V6 Z M8.8 12 L11 14.2 L15.5 "
                 "9.7"},
      {"info", circle(12, 12, 9) + "M12 11 V16.5 M12 7.7 V7.8"},
      {"eye", "M2.5 12 C5 7 8.3 5 12 5 C15.7 5 19 7 21.5 12 C19 17 15.7 19 12 19 C8.3 19 5 17 2.5 12 Z " +
                  circle(12, 12, 3)},
      {"tent", "M12 4 L3.5 20 H20.5 Z M12 4 L9 20 M12 4 L15 20 M7.5 12.5 H16.5"},
  };
  return icons;
}

// The colour is split in two: its #rrggbb form goes into the stroke and its alpha into
// stroke-opacity as a fraction from 0 to 1. The path and the colour are filled in by one arg call,
// the opacity by the next.
QByteArray svgFor(const QString& name, const QColor& color) {
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
             "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-opacity=\"%3\" stroke-width=\"1.8\" "
             "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>")
      .arg(iconPath(name), color.name(QColor::HexRgb))
      .arg(color.alphaF())
      .toUtf8();
}

}  // namespace

const QStringList& iconNames() {
  // Collected once from the catalogue, so a new entry there appears here without further work.
  static const QStringList names = [] {
    QStringList n;
    for (const auto& [name, path] : catalogue()) n << name;
    return n;
  }();
  return names;
}

QString iconPath(const QString& name) {
  for (const auto& [n, path] : catalogue())
    if (n == name) return path;
  // Looks up the fallback through the same function. This ends after one more step because "info"
  // is in the catalogue; without that entry the call would repeat without end.
  return iconPath(QStringLiteral("info"));
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  // The document is built and parsed anew on each call, so code that repaints often should keep
  // the result, as makeIcon and IconLabel do.
  QSvgRenderer renderer(svgFor(name, color));
  renderer.render(&painter, rect);
}

QIcon makeIcon(const QString& name, const QColor& color, int size) {
  static QHash<QString, QIcon> cache;
  // The colour is written with its alpha, so two shades that differ only in opacity do not share
  // an entry.
  const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  QIcon icon;
  // One pixmap for plain screens and one for doubled ones: size 18 gives 18 x 18 and 36 x 36
  // device pixels.
  for (qreal ratio : {1.0, 2.0}) {
    QPixmap pixmap(QSize(size, size) * ratio);
    // Set before painting, so the painter works in logical units and the same 0 to size rectangle
    // fills both pixmaps.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintIcon(p, QRectF(0, 0, size, size), name, color);
    p.end();
    icon.addPixmap(pixmap, QIcon::Normal);
    // The same picture serves the Active mode, so hovering does not change the icon.
    icon.addPixmap(pixmap, QIcon::Active);
  }
  cache.insert(key, icon);
  return icon;
}

IconLabel::IconLabel(const QString& name, int size, QWidget* parent) : QWidget(parent), name_(name), size_(size) {
  setFixedSize(size, size);
  // Clicks go to the widget behind, so an icon placed on a button does not block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void IconLabel::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  update();
}

void IconLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize IconLabel::sizeHint() const { return {size_, size_}; }

void IconLabel::paintEvent(QPaintEvent*) {
  // Read at each paint, so an icon without its own colour follows a change of palette.
  const QColor c = color_.isValid() ? color_ : palette().color(QPalette::WindowText);
  const qreal ratio = devicePixelRatioF();
  // Drawn from its vector form once per look, not at every repaint of what lies around it: the
  // few names, colours and sizes of the program's icons make a small cache.
  static QHash<QString, QPixmap> drawn;
  // Size and pixel ratio are part of the key, so moving the window to a screen with another scale
  // draws a new pixmap instead of stretching the old one.
  const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                          .arg(name_, c.name(QColor::HexArgb))
                          .arg(width())
                          .arg(height())
                          .arg(ratio);
  auto it = drawn.find(key);
  if (it == drawn.end()) {
    // Allocated in device pixels: an 18 pixel label at ratio 1.5 gets 27 x 27.
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(QPointF(0, 0), QSizeF(size())), name_, c);
    painter.end();
    it = drawn.insert(key, pixmap);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, *it);
}

}  // namespace kelvora
