#include "interface/shell/widgets/widgets.h"

#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/theme.h"

#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

namespace kelvora {

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

QPushButton* makeButton(const QString& text, const QString& kind, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  if (!kind.isEmpty()) button->setProperty("kind", kind);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLabel* makeLabel(const QString& text, const QString& role, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (!role.isEmpty()) label->setProperty("role", role);
  return label;
}

namespace {
QColor iconColorFor(QPushButton* button) {
  const QString kind = button->property("kind").toString();
  if (kind == QLatin1String("primary")) return themeColor(Token::AccentInk);
  if (kind == QLatin1String("danger")) return themeColor(Token::Bad);
  return themeColor(Token::Text);
}
}  // namespace

void setButtonIcon(QPushButton* button, const QString& iconName) {
  button->setProperty("iconName", iconName);
  QIcon icon = makeIcon(iconName, iconColorFor(button), 18);
  // Disabled buttons show the faint colour.
  const QIcon faint = makeIcon(iconName, themeColor(Token::Faint), 18);
  for (const QSize& s : faint.availableSizes()) icon.addPixmap(faint.pixmap(s), QIcon::Disabled);
  button->setIcon(icon);
  button->setIconSize(QSize(18, 18));
}

void refreshButtonIcons(QWidget* root) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    const QString name = b->property("iconName").toString();
    if (!name.isEmpty()) setButtonIcon(b, name);
  }
}

QPixmap logoPixmap(int size, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/icon.svg"));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(0, 0, size, size));
  return pixmap;
}

}  // namespace kelvora
