/*
 * Counts numbers into bins of equal width between their smallest and largest finite values, then
 * paints the counts as bars with the two bounds written below. The widget is pending (blank, at
 * full height), empty (one line of text) or filled. Painting and tooltips both rest on chartArea,
 * and binAt undoes the slot arithmetic of barRect, so the two must change together. Only the bins
 * are kept, not the values.
 */
#include "interface/data/views/histogram.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "interface/shell/core/format.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {
constexpr int kLabelHeight = 20;
// Bars are never wider than those of a full histogram: fewer bins (a column of one value)
// are drawn as narrow bars in the middle rather than as one slab across the chart.
constexpr int kWidestBarsOf = 24;
}  // namespace

// NaN and infinities are skipped in both passes, as one of them would spoil the bounds. Without
// any finite value, counts stays empty, which the widget takes as nothing to draw.
HistogramBins histogramBins(const std::vector<double>& values, int bins) {
  HistogramBins h;
  bool any = false;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (!any) {
      h.min = h.max = v;
      any = true;
    } else {
      h.min = std::min(h.min, v);
      h.max = std::max(h.max, v);
    }
  }
  if (!any) return h;
  // Equal values share one bin, which also avoids dividing by a zero range below; a request for
  // zero or fewer bins is raised to one.
  const int n = h.min == h.max ? 1 : std::max(1, bins);
  h.counts.assign(size_t(n), 0);
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    int k = 0;
    // The largest value lands one past the end and is brought back into the last bin. From 0 to 10
    // in 5 bins, 3 gives 1.5 and goes to bin 1, while 10 gives 5 and goes to bin 4.
    if (h.min != h.max) k = std::min(n - 1, int(std::floor((v - h.min) / (h.max - h.min) * n)));
    ++h.counts[size_t(k)];
  }
  return h;
}

Histogram::Histogram(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
}

void Histogram::setValues(std::vector<double> values, int bins) {
  bins_ = histogramBins(values, bins);
  pending_ = false;
  updateGeometry();
  update();
}

void Histogram::setPending() {
  bins_ = {};
  pending_ = true;
  updateGeometry();
  update();
}

void Histogram::setChartHeight(int pixels) {
  chartHeight_ = pixels;
  updateGeometry();
  update();
}

QSize Histogram::sizeHint() const {
  // Pending keeps the full height, so the page does not jump when the values arrive.
  return {320, bins_.counts.empty() && !pending_ ? 24 : chartHeight_ + kLabelHeight};
}
QSize Histogram::minimumSizeHint() const { return {120, sizeHint().height()}; }

QRectF Histogram::chartArea() const {
  const int n = std::max<int>(1, int(bins_.counts.size()));
  const double full = width();
  // One bin in a width of 480 gets 480 * 1 / 24 = 20 pixels, centred; from 24 bins on, the whole
  // width is used.
  const double used = full * n / std::max(n, kWidestBarsOf);
  return QRectF((full - used) / 2, 0, used, chartHeight_);
}

// Each bin has a slot of 10 units, 8 for the bar and 1 of gap on either side. Heights are relative
// to the largest count: 5 against 20 fills a quarter of the chart.
QRectF Histogram::barRect(int k) const {
  const int n = int(bins_.counts.size());
  if (k < 0 || k >= n) return {};
  const int largest = *std::max_element(bins_.counts.begin(), bins_.counts.end());
  const QRectF area = chartArea();
  const double sx = area.width() / (n * 10.0);
  const double sy = area.height() / 100.0;
  const double h = largest > 0 ? 100.0 * bins_.counts[size_t(k)] / largest : 0;
  return QRectF(area.left() + (10.0 * k + 1) * sx, (100 - h) * sy, 8 * sx, h * sy);
}

int Histogram::binAt(const QPoint& point) const {
  const int n = int(bins_.counts.size());
  const QRectF area = chartArea();
  // The left edge is tested here because int() rounds toward zero: a point just outside would
  // otherwise fall in bin 0.
  if (n == 0 || point.y() > chartHeight_ || area.width() <= 0 || point.x() < area.left()) return -1;
  const int k = int((point.x() - area.left()) / (area.width() / (n * 10.0)) / 10.0);
  return k >= 0 && k < n ? k : -1;
}

void Histogram::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (pending_) return;
  if (bins_.counts.empty()) {
    p.setPen(themeColor(Token::Muted));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Aucune valeur numérique."));
    return;
  }
  const QRectF area = chartArea();
  p.setPen(QPen(themeColor(Token::LineSoft), 1));
  p.drawLine(QPointF(0, area.bottom() - 0.5), QPointF(width(), area.bottom() - 0.5));
  const double sx = area.width() / (bins_.counts.size() * 10.0);
  const double sy = area.height() / 100.0;
  p.setPen(Qt::NoPen);
  p.setBrush(themeColor(Token::Accent));
  for (int k = 0; k < int(bins_.counts.size()); ++k) {
    const QRectF r = barRect(k);
    if (r.height() <= 0) continue;
    QPainterPath path;
    path.addRoundedRect(r, 1.5 * sx, 1.5 * sy);
    p.drawPath(path);
  }
  p.setPen(themeColor(Token::Muted));
  QFont f = font();
  f.setPixelSize(12);
  p.setFont(f);
  const QRectF labels(0, chartHeight_ + 2, width(), kLabelHeight - 2);
  p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, formatNumber(bins_.min));
  p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, formatNumber(bins_.max));
}

bool Histogram::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int k = binAt(help->pos());
    if (k >= 0)
      QToolTip::showText(help->globalPos(), QStringLiteral("%1 valeur(s)").arg(bins_.counts[size_t(k)]),
                         this);
    else
      QToolTip::hideText();
    // The tooltip is fully handled here, so QWidget's own handling is not run.
    return true;
  }
  return QWidget::event(event);
}

}  // namespace kelvora
