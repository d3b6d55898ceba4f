#include "interface/lab/views/pixel_grid.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "interface/shell/widgets/theme.h"

namespace kelvora {

int pixelGridSide(size_t length) {
  const auto side = size_t(std::lround(std::sqrt(double(length))));
  return length >= 9 && side * side == length ? int(side) : 0;
}

double pixelOpacity(double value) {
  const double v = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
  return 0.08 + 0.92 * v;
}

PixelGrid::PixelGrid(std::vector<double> values, int size, QWidget* parent)
    : QWidget(parent), values_(std::move(values)) {
  // Logical pixels: Qt scales the square and its cells for the screen's pixel density.
  setFixedSize(size, size);
}

void PixelGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int side = std::max(1, int(std::lround(std::sqrt(double(values_.size())))));
  const double cell = double(width()) / side;
  p.setPen(Qt::NoPen);
  p.setBrush(themeColor(Token::Panel2));
  p.drawRect(rect());
  QColor ink = themeColor(Token::Text);
  for (size_t i = 0; i < values_.size(); ++i) {
    const int row = int(i) / side;
    const int column = int(i) % side;
    if (row >= side) break;
    ink.setAlphaF(float(pixelOpacity(values_[i])));
    // Each cell a little larger than its place, so that no seam shows between neighbours.
    p.fillRect(QRectF(column * cell, row * cell, cell + 0.5, cell + 0.5), ink);
  }
}

void PixelGrid::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace kelvora
