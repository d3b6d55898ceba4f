/*
 * Checks the arithmetic behind the line chart without opening a widget. Points first give the x
 * and y ranges, the ranges give ticks and grid values, and a frame made of plot area and ranges
 * maps data to pixels. The tests follow that path with tables of small inputs and exact results,
 * including non-finite points, fixed bounds and degenerate ranges.
 */
#include "interface/lab/views/line_chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qt_printers.h"

using namespace kelvora;

namespace {

const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

// The name is a filler and the colour is left empty, since the ranges are computed from the
// points.
ChartSeries series(std::vector<ChartPoint> points) {
  return ChartSeries{QStringLiteral("s"), {}, std::move(points)};
}

}  // namespace

TEST(LineChartScale, RangesComeFromThePointsUnlessBoundsAreFixed) {
  struct Case {
    const char* name;
    QList<ChartSeries> series;
    std::optional<double> yMin, yMax;
    ChartRanges expected;
  };
  const QList<ChartSeries> two = {series({{1, 0.5}, {3, 2}}), series({{2, -1}, {5, 0}})};
  // The two series span x 1..5 and y -1..2, and a fixed bound replaces its own side. A range
  // without extent is widened: one point at (4, 7) gives x 4..5 and y 6.5..7.5, and equal bounds 1
  // and 1 give 1..2. A maximum of -5 under the lowest point pulls the minimum to -6. A point with
  // one non-finite coordinate is dropped whole, so (1, inf) does not stretch x down to 1.
  for (const Case& c : {
           Case{"auto over all series", two, {}, {}, {1, 5, -1, 2, true}},
           Case{"both fixed", two, 0.0, 1.0, {1, 5, 0, 1, true}},
           Case{"minimum fixed", two, 0.0, {}, {1, 5, 0, 2, true}},
           Case{"maximum fixed", two, {}, 10.0, {1, 5, -1, 10, true}},
           Case{"one point", {series({{4, 7}})}, {}, {}, {4, 5, 6.5, 7.5, true}},
           Case{"equal y", {series({{0.5, 2}, {1.5, 2}})}, {}, {}, {0.5, 1.5, 1.5, 2.5, false}},
           Case{"non-finite skipped",
                {series({{kNaN, 9}, {1, kInf}, {2, 1}, {3, -kInf}, {4, 3}, {kInf, 0}})},
                {},
                {},
                {2, 4, 1, 3, true}},
           Case{"non-finite bound ignored", two, kNaN, kInf, {1, 5, -1, 2, true}},
           Case{"equal fixed bounds", two, 1.0, 1.0, {1, 5, 1, 2, true}},
           Case{"maximum below every point", two, {}, -5.0, {1, 5, -6, -5, true}},
       }) {
    SCOPED_TRACE(c.name);
    const auto r = chartRanges(c.series, c.yMin, c.yMax);
    // Stops here when there are no ranges, because the next lines dereference the optional.
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->xMin, c.expected.xMin);
    EXPECT_DOUBLE_EQ(r->xMax, c.expected.xMax);
    EXPECT_DOUBLE_EQ(r->yMin, c.expected.yMin);
    EXPECT_DOUBLE_EQ(r->yMax, c.expected.yMax);
    EXPECT_EQ(r->integerX, c.expected.integerX);
  }
}

TEST(LineChartScale, NoFinitePointMeansNoRanges) {
  // Fixed y bounds are not enough by themselves: without a finite point there is still no x range.
  EXPECT_FALSE(chartRanges({}, 0.0, 1.0));
  EXPECT_FALSE(chartRanges({series({}), series({})}, {}, {}));
  EXPECT_FALSE(chartRanges({series({{kNaN, 1}, {1, kNaN}, {kInf, 2}})}, {}, {}));
}

TEST(LineChartScale, TicksPerIntegerUpToTwelveElseFive) {
  struct Case {
    ChartRanges r;
    std::vector<double> ticks;
  };
  // Whole x values get one tick per integer up to a span of 12. A span of 13 falls back to five
  // ticks at the quarters, rounded: 0, 3.25, 6.5, 9.75, 13 become 0, 3, 7, 10, 13. When x is not
  // whole the quarters stay as they are, as in 0.5 and 1.5.
  for (const Case& c :
       {Case{{1, 4, 0, 1, true}, {1, 2, 3, 4}},
        Case{{0, 12, 0, 1, true}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        Case{{0, 13, 0, 1, true}, {0, 3, 7, 10, 13}}, Case{{1, 600, 0, 1, true}, {1, 151, 301, 450, 600}},
        Case{{0, 2, 0, 1, false}, {0, 0.5, 1, 1.5, 2}}}) {
    SCOPED_TRACE(testing::Message() << c.r.xMin << ".." << c.r.xMax);
    EXPECT_EQ(xTicks(c.r), c.ticks);
  }
  EXPECT_EQ(xTickText(12), QStringLiteral("12"));
  EXPECT_EQ(xTickText(1500), QStringLiteral("1500"));
  // Fractions take a decimal comma and one rounded decimal.
  EXPECT_EQ(xTickText(2.5), QStringLiteral("2,5"));
  EXPECT_EQ(xTickText(-1.26), QStringLiteral("-1,3"));
}

TEST(LineChartScale, GridAtQuartersAndPointsMappedIntoThePlot) {
  const ChartRanges r{0, 10, -1, 1, true};
  EXPECT_EQ(yGridValues(r), (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
  const QRectF plot = plotArea(400, 200);
  // The margins are 48 left, 12 right, 10 above and 26 below.
  EXPECT_EQ(plot, QRectF(48, 10, 340, 164));
  EXPECT_EQ(plotArea(30, 200).width(), 10);  // never narrower than 10
  // Pixel y grows downwards, so the smallest data y lands on the bottom edge; (5, 0) maps to (218,
  // 92), the centre.
  const ChartFrame f{plot, r};
  EXPECT_EQ(f.map(0, -1), plot.bottomLeft());
  EXPECT_EQ(f.map(10, 1), plot.topRight());
  EXPECT_EQ(f.map(5, 0), plot.center());
}

TEST(LineChartScale, DotsWhenAskedOrWhenFewPoints) {
  // 29 is the last length that gets dots unasked; the resize to 30 crosses the limit.
  ChartSeries s = series(std::vector<ChartPoint>(29));
  EXPECT_TRUE(showsDots(s));
  s.points.resize(30);
  EXPECT_FALSE(showsDots(s));
  s.dots = true;
  EXPECT_TRUE(showsDots(s));
  EXPECT_EQ(finitePoints(series({{0, 1}, {kNaN, 2}, {2, kInf}, {3, 4}})).size(), 2u);
}
