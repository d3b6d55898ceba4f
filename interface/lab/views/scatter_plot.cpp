/*
 * Draws a scatter chart straight from its stored members: each setter records its value and asks
 * for a repaint, or a resize for the height. The axis ranges are not stored: plotArea, map and
 * paintEvent each get them from scatterRanges with the same four members, so margins, points and
 * grid agree. Painting goes from back to front: background cells, grid and labels, diagonal, then
 * points.
 */
#include "interface/lab/views/scatter_plot.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "interface/lab/views/line_chart.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {

constexpr int kFontPx = 11;
constexpr double kLeft = 52, kRight = 12, kTop = 10, kBottom = 34;
constexpr double kLabelGap = 6;  // between a tick label and the plot

// A tick value with two decimals: rounding first keeps a value near zero from being written
// in the exponent form ("-1,51e-4" for a midpoint that is 0 to two decimals).
QString tickText(double v) {
  const double rounded = std::round(v * 100) / 100;
  // The test also catches negative zero: -0.00015 rounds to -0.0, which equals 0 and is replaced
  // by 0.0, so no minus sign is written.
  return formatNumber(rounded == 0 ? 0.0 : rounded, 2);
}

}  // namespace

ScatterPlot::ScatterPlot(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height_);
}

void ScatterPlot::setPoints(std::vector<ScatterPoint> points) {
  points_ = std::move(points);
  update();
}

void ScatterPlot::setBackground(std::optional<PlotBackground> background) {
  background_ = std::move(background);
  update();
}

void ScatterPlot::setBounds(std::optional<PlotBounds> bounds) {
  bounds_ = bounds;
  update();
}

void ScatterPlot::setDiagonal(bool diagonal) {
  diagonal_ = diagonal;
  update();
}

void ScatterPlot::setAxisLabels(QString xLabel, QString yLabel) {
  xLabel_ = std::move(xLabel);
  yLabel_ = std::move(yLabel);
  update();
}

void ScatterPlot::setPlotHeight(int pixels) {
  height_ = pixels;
  setFixedHeight(pixels);
}

QSize ScatterPlot::sizeHint() const { return {480, height_}; }
QSize ScatterPlot::minimumSizeHint() const { return {200, height_}; }

// Shared by plotArea, which measures the tick labels, and by the painting code; with two different
// fonts the computed left margin would no longer fit the text.
QFont ScatterPlot::plotFont() const {
  QFont f = font();
  f.setPixelSize(kFontPx);
  return f;
}

QRectF ScatterPlot::plotArea() const {
  // 52 pixels on the left, more when the y labels of large values need it, so that none is cut.
  double left = kLeft;
  // With no range there are no tick labels to measure, and the default margin stands.
  if (const auto r = scatterRanges(points_, background_, bounds_, diagonal_)) {
    const QFontMetricsF fm(plotFont());
    double widest = 0;
    for (int i = 0; i <= 4; ++i)
      widest = std::max(widest, fm.horizontalAdvance(tickText(r->y0 + (r->y1 - r->y0) * i / 4.0)));
    // With labels 40 pixels wide, a font height of 14 and a y name, 40 + 6 + 14 + 4 = 64 replaces
    // the 52. Without the name, 48 stays under it.
    left = std::max(left, widest + kLabelGap + (yLabel_.isEmpty() ? 2 : fm.height() + 4));
  }
  // The floor of one pixel keeps the rectangle from turning inside out in a very narrow or low
  // widget.
  return QRectF(left, kTop, std::max(1.0, width() - left - kRight), std::max(1.0, height() - kTop - kBottom));
}

std::optional<QPointF> ScatterPlot::map(double x, double y) const {
  const auto r = scatterRanges(points_, background_, bounds_, diagonal_);
  if (!r) return std::nullopt;
  const QRectF a = plotArea();
  // Screen y grows downwards, so y is measured up from the bottom edge: with a range of 0 to 10, y
  // = 2.5 lands a quarter of the height above it. Values outside the range give positions outside
  // the area; nothing is clamped here.
  return QPointF(a.left() + (x - r->x0) / (r->x1 - r->x0) * a.width(),
                 a.bottom() - (y - r->y0) / (r->y1 - r->y0) * a.height());
}

void ScatterPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(plotFont());
  const QRectF area = plotArea();
  const auto r = scatterRanges(points_, background_, bounds_, diagonal_);
  // A range alone is not enough: with bounds set but neither points nor background, the message is
  // still shown.
  if ((points_.empty() && !background_) || !r) {
    p.setPen(themeColor(Token::Muted));
    p.drawText(area, Qt::AlignCenter, QStringLiteral("Pas de données"));
    return;
  }
  if (background_ && background_->n > 0) {
    // The cells over the background's own bounds, from the top row down.
    const PlotBackground& bg = *background_;
    // map can be dereferenced because the range was found above from the same members. The top
    // left corner pairs the smallest x with the largest y.
    const QPointF topLeft = *map(bg.bounds.x0, bg.bounds.y1);
    const QPointF bottomRight = *map(bg.bounds.x1, bg.bounds.y0);
    // One image pixel per cell, scaled without smoothing: the translucent cells then meet
    // edge to edge, with neither seams nor darker overlaps.
    QImage cells(bg.n, bg.n, QImage::Format_ARGB32);
    for (int row = 0; row < bg.n; ++row)
      for (int column = 0; column < bg.n; ++column) {
        // Colours are stored row by row: with n = 20, row 2 and column 3 read entry 43. A list
        // that is too short leaves the remaining cells transparent.
        const size_t at = size_t(row) * size_t(bg.n) + size_t(column);
        cells.setPixelColor(column, row, at < bg.colors.size() ? bg.colors[at] : QColor(Qt::transparent));
      }
    p.save();
    // The background has its own bounds, which may reach past the axes; the clip keeps it off the
    // labels.
    p.setClipRect(area);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(topLeft, bottomRight), cells);
    p.restore();
  }
  paintAxes(p, *r);
  if (diagonal_) {
    QPen dashed(themeColor(Token::Faint), 1);
    dashed.setDashPattern({5, 5});
    p.setPen(dashed);
    // Corner to corner is the line y = x only while both axes cover the same range.
    p.drawLine(area.bottomLeft(), area.topRight());
  }
  // Dots shrink once there are more than 600, to limit overlap; exactly 600 keep the larger
  // radius.
  const double radius = points_.size() > 600 ? 2.2 : 3.4;
  p.save();
  // The clip is wider than the area by the radius and two pixels, so a point lying on the edge is
  // drawn whole, ring included.
  p.setClipRect(area.adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2));
  const QPen ring(themeColor(Token::Text), 1.5);
  for (const ScatterPoint& point : points_) {
    const QPointF at = *map(point.x, point.y);
    p.setPen(point.ring ? ring : QPen(Qt::NoPen));
    p.setBrush(withAlpha(chartColor(point.color), 0.85));
    p.drawEllipse(at, radius, radius);
  }
  p.restore();
}

void ScatterPlot::paintAxes(QPainter& p, const PlotBounds& r) const {
  const QRectF area = plotArea();
  const QFontMetricsF fm(plotFont());
  for (int i = 0; i <= 4; ++i) {
    const double y = r.y0 + (r.y1 - r.y0) * i / 4.0;
    const double py = area.bottom() - area.height() * i / 4.0;
    p.setPen(QPen(themeColor(Token::LineSoft), 1));
    p.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
    p.setPen(themeColor(Token::Muted));
    // The box ends 6 pixels before the plot and is centred on its grid line.
    p.drawText(QRectF(0, py - fm.height() / 2, area.left() - kLabelGap, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, tickText(y));
  }
  // The pen is still the muted one set for the last y label.
  for (int i = 0; i <= 4; ++i) {
    const double x = r.x0 + (r.x1 - r.x0) * i / 4.0;
    const double px = area.left() + area.width() * i / 4.0;
    // The end labels stay inside the widget.
    const Qt::Alignment align = i == 0 ? Qt::AlignLeft : i == 4 ? Qt::AlignRight : Qt::AlignHCenter;
    // Each box is 80 pixels wide. The last one runs from px - 76 to px + 4, within the 12 pixel
    // right margin.
    const double left = i == 0 ? px - 4 : i == 4 ? px - 76 : px - 40;
    p.drawText(QRectF(left, area.bottom() + 3, 80, fm.height()), align | Qt::AlignTop, tickText(x));
  }
  p.setPen(themeColor(Token::Text));
  if (!xLabel_.isEmpty())
    p.drawText(QRectF(area.left(), height() - fm.height() - 1, area.width(), fm.height()),
               Qt::AlignHCenter | Qt::AlignBottom, fm.elidedText(xLabel_, Qt::ElideRight, area.width()));
  if (!yLabel_.isEmpty()) {
    p.save();
    // After the move and the quarter turn, local x runs up the screen and local y to the right, so
    // the name reads upwards, centred on the plot height, in the strip plotArea reserved.
    p.translate(1, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, 0, area.height(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               fm.elidedText(yLabel_, Qt::ElideRight, area.height()));
    p.restore();
  }
}

void ScatterPlot::changeEvent(QEvent* event) {
  // Colours are read from the theme at paint time; a theme change restyles the application.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace kelvora
