/*
 * Builds the shell's buttons, labels and icons, and changes widgets already shown with as little
 * repainting as possible. The setters first compare with the current state and return when nothing
 * changes, since views call them repeatedly. A button remembers its icon in dynamic properties:
 * setButtonIcon writes them, and refreshButtonIcons reads them back to colour the icons again
 * after a theme change.
 */
#include "interface/shell/widgets/widgets.h"

#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

#include "interface/shell/core/text.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/measured_label.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  // Changing a dynamic property does not make Qt evaluate the stylesheet's selectors again;
  // unpolishing and polishing does.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

void setProgressValue(QProgressBar* bar, int value) {
  if (bar->value() == value) return;
  // The earlier state is restored rather than plain true, so a bar whose updates the caller had
  // switched off stays that way.
  const bool enabled = bar->updatesEnabled();
  bar->setUpdatesEnabled(false);
  bar->setValue(value);
  bar->setUpdatesEnabled(enabled);
  bar->update();
}

QPushButton* makeButton(const QString& text, ButtonKind kind, QWidget* parent) {
  // Texts may quote the learner's file (a column name of megabytes): only a prefix is measured.
  auto* button = new QPushButton(shownText(text, 4 * kShownTextUnits), parent);
  styleAs(button, kind);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLabel* makeLabel(const QString& text, LabelRole role, QWidget* parent) {
  auto* label = new MeasuredLabel(shownText(text, 4 * kShownTextUnits), parent);
  styleAs(label, role);
  return label;
}

namespace {
// Reads the kind from the button's property, so the button must be styled before its icon is set.
// The plain argument only selects the property name.
QColor iconColorFor(QPushButton* button) {
  const QString kind = button->property(styleProperty(ButtonKind::plain)).toString();
  if (kind == QLatin1String(styleText(ButtonKind::primary))) return themeColor(Token::AccentInk);
  if (kind == QLatin1String(styleText(ButtonKind::danger))) return themeColor(Token::Bad);
  return themeColor(Token::Text);
}
}  // namespace

void setButtonIcon(QPushButton* button, const QString& iconName) {
  const QColor color = iconColorFor(button), faintColor = themeColor(Token::Faint);
  // Views set their icons at every refresh: the same icon in the same colours is kept, since a
  // new one renders its image again and makes the window lay itself out again.
  const QString key = iconName + color.name(QColor::HexArgb) + faintColor.name(QColor::HexArgb);
  // Both colours are part of the key, so a theme that changes either one gets past this test and
  // the icon is made again.
  if (button->property("iconKey").toString() == key) return;
  button->setProperty("iconKey", key);
  button->setProperty("iconName", iconName);
  QIcon icon = makeIcon(iconName, color, 18);
  // Disabled buttons show the faint colour.
  const QIcon faint = makeIcon(iconName, faintColor, 18);
  // Copies the faint image in each available size into the Disabled mode of the same icon, so Qt
  // switches by itself when the button is disabled.
  for (const QSize& s : faint.availableSizes()) icon.addPixmap(faint.pixmap(s), QIcon::Disabled);
  button->setIcon(icon);
  button->setIconSize(QSize(18, 18));
}

void refreshButtonIcons(QWidget* root) {
  // Searches all descendants but not root itself; buttons that never received an icon have no name
  // and are skipped.
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    const QString name = b->property("iconName").toString();
    if (!name.isEmpty()) setButtonIcon(b, name);
  }
}

QPixmap logoPixmap(int size, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  // Set before the painter opens, so that it draws in logical units: size 32 at ratio 2 allocates
  // 64 by 64 pixels, and the 32 by 32 rectangle below fills them.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/icon.svg"));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(0, 0, size, size));
  return pixmap;
}

}  // namespace kelvora
