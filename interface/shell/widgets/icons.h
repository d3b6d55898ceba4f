// Named icons: one stroked path on a 24 x 24 grid, no fill, drawn in the current text
// colour with a 1.8 stroke and round caps and joins. An unknown name draws "info".
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kelvora {

// Every icon name, in catalogue order.
const QStringList& iconNames();
// The SVG path data of an icon ("info" for an unknown name).
QString iconPath(const QString& name);
// The icon in a colour, sharp at every device pixel ratio.
QIcon makeIcon(const QString& name, const QColor& color, int size = 18);
// Paints an icon into a rectangle.
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// A small widget that shows one icon in a theme colour (the text colour unless set).
class IconLabel : public QWidget {
  Q_OBJECT
 public:
  explicit IconLabel(const QString& name, int size = 18, QWidget* parent = nullptr);
  void setName(const QString& name);
  void setColor(const QColor& color);  // an invalid colour follows the text colour
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  int size_;
  QColor color_;
};

}  // namespace kelvora
