/*
 * Paints a network from a cached geometry and turns clicks on it into selections. Most setters
 * store their value in in_ and drop layout_; the next call of layout() rebuilds it for the current
 * width, so painting and hit testing share the same positions. Highlighting and dropout crosses
 * are read at paint time and leave that cache alone. The layout carries colour categories instead
 * of colours, which are looked up in the theme while painting. The legend lies below in_.height,
 * and heightForWidth adds its room to that of the drawing.
 */
#include "interface/lab/views/network_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "engine/model_spec.h"
#include "interface/lab/views/chart_legend.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {

constexpr double kLegendGap = 8;
constexpr double kNameGap = 5;

// Scales the colour's own alpha instead of replacing it: a theme colour at alpha 0.5 with opacity
// 0.5 ends at 0.25. Opacity outside 0 to 1 is clamped first.
QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)) * c.alphaF());
  return c;
}

QColor connectionColor(ConnectionColor c) {
  switch (c) {
    case ConnectionColor::Positive:
      return themeColor(Token::Positive);
    case ConnectionColor::Negative:
      return themeColor(Token::Negative);
    // Line leaves the switch for the return below, so the function returns a colour on every path.
    case ConnectionColor::Line:
      break;
  }
  return themeColor(Token::Line);
}

// The heavier pens mark what must stand out: 3 for the selection, 2 for an error sign, 1.2 for an
// ordinary outline.
QPen outlinePen(CircleOutline o) {
  switch (o) {
    case CircleOutline::Selected:
      return QPen(themeColor(Token::Accent), 3);
    case CircleOutline::GradUp:
      return QPen(themeColor(Token::GradUp), 2);
    case CircleOutline::GradDown:
      return QPen(themeColor(Token::GradDown), 2);
    case CircleOutline::Line:
      break;
  }
  return QPen(themeColor(Token::Line), 1.2);
}

// Works on a copy of the font. Bold is set both ways, so a bold widget font does not make the
// captions and the legend bold.
QFont pixelFont(QFont f, int pixels, bool bold = false) {
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// heightForWidth measures this list and paintEvent draws it, so both must keep using the same
// entries and the same 12 pixel font, or the reserved height no longer fits the legend.
QList<LegendEntry> legendEntries() {
  using Mark = LegendEntry::Mark;
  return {
      {QStringLiteral("poids positif"), themeColor(Token::Positive), Mark::Dot},
      {QStringLiteral("poids négatif"), themeColor(Token::Negative), Mark::Dot},
      {QStringLiteral("activation"), themeColor(Token::Active), Mark::Dot},
      // A positive error pushes the value down: the grad-up colour.
      {QStringLiteral("erreur : doit baisser"), themeColor(Token::GradUp), Mark::Dot},
      {QStringLiteral("erreur : doit monter"), themeColor(Token::GradDown), Mark::Dot},
      {QStringLiteral("épaisseur = force du poids · un nombre = groupe de neurones"), {}, Mark::None},
  };
}

// Column 0 is tested first, so a lone column is titled as the inputs. With 4 columns, columns 1
// and 2 become "Couche 1" and "Couche 2", and column 3 becomes "Sortie".
QString columnTitle(size_t c, size_t columns) {
  if (c == 0) return QStringLiteral("Entrées");
  if (c + 1 == columns) return QStringLiteral("Sortie");
  return QStringLiteral("Couche %1").arg(c);
}

QString activationLabel(const std::string& name) {
  // A name that findActivation does not know is shown as it is, so the caption still says
  // something.
  const ActivationInfo* info = findActivation(name);
  return info ? QString::fromUtf8(info->label.data(), qsizetype(info->label.size()))
              : QString::fromStdString(name);
}

}  // namespace

NetworkView::NetworkView(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Without tracking, move events arrive only while a button is held, and the cursor would not
  // change on hover.
  setMouseTracking(true);
  setAccessibleDescription(
      QStringLiteral("Schéma du réseau : cliquez un neurone ou une connexion pour l’inspecter"));
}

// Only drops the layout; nothing is computed here. Several setters called in a row therefore cost
// one layout, at the next paint or hit test.
void NetworkView::changed() {
  layout_.reset();
  update();
}

void NetworkView::setStructure(std::vector<double> sizes, std::vector<std::string> activations) {
  in_.sizes = std::move(sizes);
  in_.activations = std::move(activations);
  changed();
}

void NetworkView::setParams(std::optional<std::vector<double>> params) {
  in_.params = std::move(params);
  changed();
}

void NetworkView::setValues(std::optional<std::vector<std::vector<double>>> values) {
  in_.values = std::move(values);
  changed();
}

void NetworkView::setErrors(std::optional<std::vector<std::vector<double>>> errors) {
  in_.errors = std::move(errors);
  changed();
}

void NetworkView::setSelection(std::optional<NetworkSelection> selection) {
  in_.selection = selection;
  changed();
}

void NetworkView::setDrawingHeight(int pixels) {
  in_.height = pixels;
  // The height feeds heightForWidth and the size hints, so the parent layout has to ask for them
  // again; a repaint alone would keep the old widget size.
  updateGeometry();
  changed();
}

void NetworkView::setInputNames(QStringList names) {
  in_.inputNames = std::move(names);
  changed();
}

void NetworkView::setOutputNames(QStringList names) {
  in_.outputNames = std::move(names);
  changed();
}

void NetworkView::setHighlightLayer(std::optional<int> column) {
  in_.highlightLayer = column;
  // paintTexts reads the highlight straight from in_ and the layout has no field for it, so a
  // repaint is enough.
  update();
}

const NetworkLayout& NetworkView::layout() const {
  // Depends on width() as well as in_, which is why resizeEvent resets the cache too. The returned
  // reference points into layout_ and must not be kept across a setter call or a resize.
  if (!layout_) layout_ = layoutNetwork(in_, width());
  return *layout_;
}

int NetworkView::heightForWidth(int w) const {
  // The sum is rounded up so that the last legend line is not cut: a drawing of 380 with a legend
  // of 30.2 gives 380 + ceil(38.2) = 419.
  return in_.height + int(std::ceil(kLegendGap + legendHeight(legendEntries(), pixelFont(font(), 12), w)));
}

QSize NetworkView::sizeHint() const { return {640, heightForWidth(640)}; }
QSize NetworkView::minimumSizeHint() const { return {240, heightForWidth(240)}; }

void NetworkView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The order matters: the circles cover the ends of the connections, and the texts come on top of
  // both.
  paintConnections(p);
  paintCircles(p);
  paintTexts(p);
  paintLegend(p, legendEntries(), pixelFont(font(), 12), QPointF(0, in_.height + kLegendGap), width(),
              themeColor(Token::Muted));
}

void NetworkView::paintConnections(QPainter& p) {
  const NetworkLayout& l = layout();
  const qreal ratio = devicePixelRatioF();
  std::vector<Stroke> strokes;
  strokes.reserve(l.connections.size());
  // The selected connection last, so that no other line covers it.
  for (bool selectedPass : {false, true})
    for (const NetworkConnection& k : l.connections) {
      // Each connection is added in exactly one of the two passes, so strokes never outgrows the
      // space reserved above.
      if (k.selected != selectedPass) continue;
      const QColor color = withOpacity(connectionColor(k.color), k.opacity);
      strokes.push_back({QPointF(k.x1, k.y1) * ratio, QPointF(k.x2, k.y2) * ratio, k.width * ratio,
                         qPremultiply(color.rgba())});
    }
  const QSize pixels(int(std::ceil(l.width * ratio)), int(std::ceil(l.height * ratio)));
  p.drawImage(QPointF(0, 0), connections_.image(std::move(strokes), pixels, ratio));
}

void NetworkView::setSwitchedOff(std::vector<std::vector<uint8_t>> columns) {
  // Equal flags return early and spare a repaint. The flags are not part of in_, so the layout
  // stays valid when they change.
  if (columns == switchedOff_) return;
  switchedOff_ = std::move(columns);
  update();
}

void NetworkView::paintCircles(QPainter& p) const {
  const QFont countFont = pixelFont(font(), 9, true);
  p.setFont(countFont);
  const std::vector<NetworkColumn>& columns = layout().columns;
  for (size_t c = 0; c < columns.size(); ++c) {
    const NetworkColumn& col = columns[c];
    // Fewer entries than columns is allowed: a column without one gets a null pointer and no
    // crosses.
    const std::vector<uint8_t>* off = c < switchedOff_.size() ? &switchedOff_[c] : nullptr;
    for (const NetworkCircle& circle : col.circles) {
      const QPointF centre(col.x, circle.y);
      p.setPen(Qt::NoPen);
      // An opaque or tinted disc needs a base: the panel colour goes first, and the activation is
      // blended over it at its own opacity.
      p.setBrush(themeColor(Token::Panel));
      p.drawEllipse(centre, col.radius, col.radius);
      if (circle.activity > 0) {
        p.setBrush(withOpacity(themeColor(Token::Active), circle.activity));
        p.drawEllipse(centre, col.radius, col.radius);
      }
      p.setBrush(Qt::NoBrush);
      p.setPen(outlinePen(circle.outline));
      p.drawEllipse(centre, col.radius, col.radius);
      // Only a circle standing for several neurons carries a number, its count of neurons.
      if (circle.count() > 1) {
        p.setPen(themeColor(Token::Text));
        const QRectF box(centre.x() - col.radius, centre.y() - col.radius, 2 * col.radius, 2 * col.radius);
        p.drawText(box, Qt::AlignCenter, QString::number(circle.count()));
      }
      // A neuron (or a whole group) switched off by dropout is crossed out.
      bool allOff = off && !off->empty() && circle.end <= int64_t(off->size()) && circle.count() > 0;
      // Stops at the first neuron still on, so a group is crossed only when all its neurons are
      // off: flags 1, 1, 0 leave it uncrossed. The size test above keeps the index inside the
      // flags when they are shorter than the column.
      for (int64_t n = circle.start; allOff && n < circle.end; ++n) allOff = (*off)[size_t(n)] != 0;
      if (allOff) {
        p.setPen(QPen(themeColor(Token::Muted), 2));
        const qreal d = col.radius * 0.75;
        p.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
        p.drawLine(centre + QPointF(-d, d), centre + QPointF(d, -d));
      }
    }
  }
}

void NetworkView::paintTexts(QPainter& p) const {
  const NetworkLayout& l = layout();
  const QFont titleFont = pixelFont(font(), 11, true);
  const QFont captionFont = pixelFont(font(), 10);
  const size_t n = l.columns.size();
  // Texts are centred on their column; a box this wide never clips them.
  constexpr double kHalfBox = 200;
  for (size_t c = 0; c < n; ++c) {
    const NetworkColumn& col = l.columns[c];
    const bool highlighted = in_.highlightLayer && *in_.highlightLayer == int(c);
    p.setFont(titleFont);
    p.setPen(themeColor(highlighted ? Token::Accent : Token::Muted));
    const QFontMetricsF titleMetrics(titleFont);
    // Subtracting the ascent puts the baseline at y = 13 whatever the font: an ascent of 10 gives
    // a box starting at 3. The caption below uses the same method to sit 12 above the bottom.
    p.drawText(QRectF(col.x - kHalfBox, 13 - titleMetrics.ascent(), 2 * kHalfBox, titleMetrics.height()),
               Qt::AlignHCenter | Qt::AlignTop, columnTitle(c, n));

    QString caption = formatNumber(col.size);
    // Activations are stored per layer, so column c takes entry c - 1 and the inputs have none. A
    // list that is too short just leaves the caption with the size alone.
    if (c > 0 && c - 1 < in_.activations.size())
      caption += QStringLiteral(" · ") + activationLabel(in_.activations[c - 1]);
    p.setFont(captionFont);
    p.setPen(themeColor(Token::Muted));
    const QFontMetricsF captionMetrics(captionFont);
    p.drawText(QRectF(col.x - kHalfBox, l.height - 12 - captionMetrics.ascent(), 2 * kHalfBox,
                      captionMetrics.height()),
               Qt::AlignHCenter | Qt::AlignTop, caption);

    if (!col.showsNames) continue;
    const QStringList& names = c == 0 ? in_.inputNames : in_.outputNames;
    p.setPen(themeColor(Token::Text));
    // Names keep to the margin beside their column: cut further when a font draws them wider.
    const double room = c == 0 ? col.x - col.radius - kNameGap : l.width - (col.x + col.radius + kNameGap);
    const double h = captionMetrics.height();
    for (const NetworkCircle& circle : col.circles) {
      // The name is looked up by the circle's first neuron, so showsNames must be set only for a
      // column whose list covers those indices.
      const QString name =
          captionMetrics.elidedText(shortNetworkName(names[qsizetype(circle.start)]), Qt::ElideRight, room);
      if (c == 0)
        p.drawText(QRectF(0, circle.y - h / 2, room, h), Qt::AlignRight | Qt::AlignVCenter, name);
      else
        p.drawText(QRectF(col.x + col.radius + kNameGap, circle.y - h / 2, room, h),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
    }
  }
}

void NetworkView::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the event, which lets other buttons reach the parent widget.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPointF at = event->position();
  if (at.y() >= in_.height) return;
  // A click that hits nothing emits nothing, so it does not clear the current selection.
  if (const auto hit = selectionAt(layout(), at.x(), at.y())) emit select(*hit);
}

void NetworkView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // Uses the same test as a click, so the hand appears exactly where a left click would select
  // something.
  const bool hit = at.y() < in_.height && selectionAt(layout(), at.x(), at.y()).has_value();
  setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void NetworkView::resizeEvent(QResizeEvent*) {
  layout_.reset();
  // A new width can change the legend's height and so the height wanted; the parent is asked again
  // only when the two differ.
  if (height() != heightForWidth(width())) updateGeometry();
}

void NetworkView::changeEvent(QEvent* event) {
  // Colours are read from the theme at paint time; a theme change restyles the application.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) update();
  // The legend's height depends on the font, but the layout is computed from in_ and the width
  // alone and can stay.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace kelvora
