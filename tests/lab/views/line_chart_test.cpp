/*
 * Draws charts into images and reads the pixels back, with pure red as the series colour so that
 * the line can be told from the rest. The chart's own frame maps data to pixels, which spares the
 * tests fixed coordinates. Size and bounds must therefore be set before the frame is read, and the
 * frame is empty when no point is finite. Other tests resolve series colours in both themes and
 * paint at extreme widths.
 */
#include "interface/lab/views/line_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/theme.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// The fonts are installed once for the suite. The theme is shared by the whole application, so it
// is put back after each test, whichever theme the test ended on.
class LineChartTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { installApplicationFonts(); }
  void TearDown() override { applyTheme(Theme::sombre); }
};

// One image pixel for each widget unit, so positions from the chart's frame can be used directly
// as pixel positions.
QImage render(LineChart& chart) {
  QImage image(chart.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  chart.render(&image);
  return image;
}

// White fails on green and blue. A red pixel half blended with white, about (255, 128, 128), still
// passes, so antialiased edges count as red.
bool isRed(const QColor& c) { return c.red() > 200 && c.green() < 160 && c.blue() < 160; }

// A horizontal red line at y = 0 through 40 points, in a chart from -1 to 1.
ChartSeries flatRed(bool dashed, bool dots) {
  ChartSeries s{QStringLiteral("s"), QStringLiteral("#ff0000"), {}, dashed, dots};
  for (int i = 0; i < 40; ++i) s.points.push_back({double(i), 0});
  return s;
}

// With bounds of -1 and 1, the line at y = 0 runs through the middle of the plot, away from its
// edges.
LineChart& sized(LineChart& chart) {
  chart.setYBounds(-1, 1);
  chart.resize(400, chart.heightForWidth(400));
  return chart;
}

}  // namespace

TEST_F(LineChartTest, DashedSeriesLeaveGapsAndSolidOnesDoNot) {
  for (bool dashed : {false, true}) {
    SCOPED_TRACE(dashed ? "dashed" : "solid");
    LineChart chart;
    chart.setSeries({flatRed(dashed, false)});
    sized(chart);
    const ChartFrame f = *chart.frame();
    const QImage image = render(chart);
    const int row = int(f.map(0, 0).y()) - 1;  // the 2 px line covers this row and the next
    int red = 0, total = 0;
    // Four pixels are left out at each end, where the line starts and stops.
    for (int x = int(f.plot.left()) + 4; x < int(f.plot.right()) - 4; ++x, ++total)
      red += isRed(image.pixelColor(x, row));
    if (dashed) {
      // Six on and four off cover 60 % of the row; the limits leave room for blended pixels at the
      // ends of the dashes.
      EXPECT_GT(red, total * 0.45);  // 6 on, 4 off
      EXPECT_LT(red, total * 0.75);
    } else {
      EXPECT_EQ(red, total);
    }
  }
}

TEST_F(LineChartTest, DotsAppearWhenAskedOrForShortSeries) {
  struct Case {
    const char* name;
    size_t points;
    bool dots;
    bool expected;
  };
  // A series of 29 points gets dots unasked and one of 40 does not, so the limit lies between the
  // two. With a single point there is no line to draw, and the dot is all there is to see.
  for (const Case& c : {Case{"long, no dots", 40, false, false}, Case{"long, dots", 40, true, true},
                        Case{"short", 29, false, true}, Case{"one point", 1, false, true}}) {
    SCOPED_TRACE(c.name);
    ChartSeries s = flatRed(false, c.dots);
    // Keeps the first points, so the last one left moves with the count; the dot is looked for
    // there.
    s.points.resize(c.points);
    LineChart chart;
    chart.setSeries({s});
    sized(chart);
    const QImage image = render(chart);
    // The line is 2 px wide and reaches about 1 px above its centre. Red at 2.5 px above it can
    // thus come from a dot, not from the line.
    const QPointF dot = chart.frame()->map(s.points.back().x, 0);
    // Above the line but inside a dot of radius 3.
    EXPECT_EQ(isRed(image.pixelColor(int(dot.x()), int(dot.y() - 2.5))), c.expected);
  }
}

TEST_F(LineChartTest, FixedBoundsCutThePointsBeyondThem) {
  LineChart chart;
  chart.setSeries(
      {ChartSeries{QStringLiteral("s"), QStringLiteral("#ff0000"), {{0, 0.5}, {1, 5}, {2, 0.5}}}});
  chart.setYBounds(0, 1);
  chart.resize(400, chart.heightForWidth(400));
  const ChartFrame f = *chart.frame();
  EXPECT_EQ(f.ranges.yMin, 0);
  EXPECT_EQ(f.ranges.yMax, 1);
  const QImage image = render(chart);
  // The middle point, at 5, would lie far above a plot that ends at 1. Red in the rows over the
  // plot would mean that the line was not cut; the 4 px leave room for its width at the edge.
  for (int y = 0; y < int(f.plot.top()) - 4; ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_FALSE(isRed(image.pixelColor(x, y))) << x << "," << y;
}

TEST_F(LineChartTest, WithoutFinitePointsNothingIsDrawnButTheMessage) {
  LineChart chart;
  chart.setSeries(
      {ChartSeries{QStringLiteral("s"), QStringLiteral("#ff0000"), {{std::nan(""), 1}, {1, INFINITY}}}});
  chart.resize(400, chart.heightForWidth(400));
  // One point has no x and the other an infinite y, so no range can be computed and there is no
  // frame to map with.
  EXPECT_FALSE(chart.frame());
  const QImage image = render(chart);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_FALSE(isRed(image.pixelColor(x, y))) << x << "," << y;
}

TEST_F(LineChartTest, SeriesColoursAreThemeNamesOrLiterals) {
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    applyTheme(theme);
    EXPECT_EQ(chartColor(QStringLiteral("teal")), tokenColor(theme, Token::Teal));
    EXPECT_EQ(chartColor(QStringLiteral("grad-down")), tokenColor(theme, Token::GradDown));
    EXPECT_EQ(chartColor(QStringLiteral("#123456")), QColor(0x12, 0x34, 0x56));
    // Text that is neither a theme name nor a colour falls back to the accent.
    EXPECT_EQ(chartColor(QStringLiteral("pas une couleur")), tokenColor(theme, Token::Accent));
  }
}

TEST_F(LineChartTest, RendersInBothThemes) {
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    applyTheme(theme);
    LineChart chart;
    chart.setSeries(
        {ChartSeries{QStringLiteral("entraînement"), QStringLiteral("accent"), {{1, 0.9}, {2, 0.5}}},
         ChartSeries{QStringLiteral("validation"), QStringLiteral("teal"), {{1, 1}, {2, 0.7}}, true}});
    chart.setXLabel(QStringLiteral("époques"));
    chart.setYFormat([](double v) { return QString::number(v * 100) + QStringLiteral(" %"); });
    chart.resize(60, chart.heightForWidth(60));  // narrower than its margins
    // What counts here is that painting completes at this width; the picture itself is not
    // compared.
    EXPECT_FALSE(render(chart).isNull());
    chart.resize(500, chart.heightForWidth(500));
    EXPECT_FALSE(render(chart).isNull());
  }
}
