/*
 * Computes the ranges, ticks and mapping that turn data into pixels, without painting anything.
 * chartRanges comes first: it yields ranges of non-zero width and height, which ChartFrame::map
 * relies on when it divides by them, and the grid and tick functions read the same ranges.
 */
#include "interface/lab/views/line_chart_scale.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

namespace {
constexpr double kLeft = 48, kRight = 12, kTop = 10, kBottom = 26;
constexpr double kMinPlotWidth = 10;
constexpr double kMaxTickSpan = 12;
constexpr size_t kDotsBelow = 30;

bool finite(const ChartPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool whole(double x) { return std::floor(x) == x; }
std::optional<double> finiteOrNone(std::optional<double> v) {
  return v && std::isfinite(*v) ? v : std::nullopt;
}
}  // namespace

std::optional<ChartRanges> chartRanges(const QList<ChartSeries>& series, std::optional<double> yMin,
                                       std::optional<double> yMax) {
  bool any = false;
  ChartRanges r;
  r.integerX = true;
  double lo = 0, hi = 0;
  for (const ChartSeries& s : series)
    for (const ChartPoint& p : s.points) {
      if (!finite(p)) continue;
      // The first finite point seeds both ranges, so the starting zeros never stretch them.
      if (!any) {
        r.xMin = r.xMax = p.x;
        lo = hi = p.y;
        any = true;
      }
      r.xMin = std::min(r.xMin, p.x);
      r.xMax = std::max(r.xMax, p.x);
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
      r.integerX = r.integerX && whole(p.x);
    }
  if (!any) return std::nullopt;
  // Points that share one x would give a zero width: x = 5 alone becomes 5 to 6.
  if (r.xMax == r.xMin) r.xMax += 1;
  // A NaN or infinite bound counts as not given.
  yMin = finiteOrNone(yMin);
  yMax = finiteOrNone(yMax);
  // A flat series gets half a unit on each side: all points at 2 give 1.5 to 2.5, with the line in
  // the middle.
  if (!yMin && !yMax && lo == hi) {
    lo -= 0.5;
    hi += 0.5;
  }
  r.yMin = yMin.value_or(lo);
  r.yMax = yMax.value_or(hi);
  // A fixed bound on the wrong side of every point (or two equal fixed bounds): one unit from
  // the bound that was given, so the scale never divides by zero or runs backwards.
  if (r.yMax <= r.yMin) {
    // With points from 3 to 5 and only a top of 0 given, the range becomes −1 to 0.
    if (yMax && !yMin)
      r.yMin = r.yMax - 1;
    else
      r.yMax = r.yMin + 1;
  }
  return r;
}

QRectF plotArea(double width, double height) {
  return QRectF(kLeft, kTop, std::max(kMinPlotWidth, width - kLeft - kRight),
                std::max(0.0, height - kTop - kBottom));
}

QPointF ChartFrame::map(double x, double y) const {
  const double u = (x - ranges.xMin) / (ranges.xMax - ranges.xMin);
  const double v = (y - ranges.yMin) / (ranges.yMax - ranges.yMin);
  // Pixels grow downwards, so yMin lands on the bottom edge and yMax on the top.
  return {plot.left() + u * plot.width(), plot.bottom() - v * plot.height()};
}

std::vector<double> yGridValues(const ChartRanges& r) {
  std::vector<double> v;
  for (int i = 0; i <= 4; ++i) v.push_back(r.yMin + (r.yMax - r.yMin) * i / 4.0);
  return v;
}

std::vector<double> xTicks(const ChartRanges& r) {
  std::vector<double> ticks;
  // A span of 12 gives 13 ticks, both ends included.
  if (r.integerX && r.xMax - r.xMin <= kMaxTickSpan) {
    for (double x = r.xMin; x <= r.xMax; x += 1) ticks.push_back(x);
    return ticks;
  }
  for (int i = 0; i <= 4; ++i) {
    const double x = r.xMin + (r.xMax - r.xMin) * i / 4.0;
    // Rounding can make the steps uneven: 0 to 30 gives 0, 8, 15, 23, 30.
    ticks.push_back(r.integerX ? std::round(x) : x);
  }
  return ticks;
}

QString xTickText(double x) {
  if (whole(x)) return QString::number(x, 'f', 0);
  return QString::number(x, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

bool showsDots(const ChartSeries& s) { return s.dots || s.points.size() < kDotsBelow; }

std::vector<ChartPoint> finitePoints(const ChartSeries& s) {
  std::vector<ChartPoint> out;
  std::copy_if(s.points.begin(), s.points.end(), std::back_inserter(out), finite);
  return out;
}

}  // namespace kelvora
