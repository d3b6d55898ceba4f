// The numbers behind a line chart: the plot area inside the widget, the ranges of the axes,
// where the ticks go and how they read. Points that are not finite are left out everywhere.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace kelvora {

struct ChartPoint {
  double x = 0;
  double y = 0;
};

struct ChartSeries {
  QString name;
  QString color;  // a theme colour name ("accent", "teal", "grad-up"...) or a literal colour
  std::vector<ChartPoint> points;
  bool dashed = false;
  bool dots = false;
};

struct ChartRanges {
  double xMin = 0, xMax = 1;
  double yMin = 0, yMax = 1;
  bool integerX = false;  // every x is a whole number
};

// The ranges of the finite points; nothing when there is none. Fixed y bounds win over the
// points; a range that would be empty or reversed is widened so that it can be drawn.
std::optional<ChartRanges> chartRanges(const QList<ChartSeries>& series, std::optional<double> yMin,
                                       std::optional<double> yMax);

// The plot inside a chart of that size: margins 48 left, 12 right, 10 top, 26 bottom.
QRectF plotArea(double width, double height);

// Maps data to the plot.
struct ChartFrame {
  QRectF plot;
  ChartRanges ranges;
  QPointF map(double x, double y) const;
};

// The five y values of the grid: 0, 1/4, 1/2, 3/4 and all of the range.
std::vector<double> yGridValues(const ChartRanges& r);
// One tick per integer for integer x over at most 12; else five, rounded for integer x.
std::vector<double> xTicks(const ChartRanges& r);
// A whole tick plainly ("12"), another with one decimal and a comma ("2,5").
QString xTickText(double x);
// Dots when asked for, or when the series has fewer than 30 points.
bool showsDots(const ChartSeries& s);
// The finite points of a series, in order.
std::vector<ChartPoint> finitePoints(const ChartSeries& s);

}  // namespace kelvora
