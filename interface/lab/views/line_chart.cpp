/*
 * Paints series of points as a themed line chart with a grid, ticks and a legend. The setters
 * store what they are given and ask for a repaint; those that can change the height also call
 * updateGeometry. Each paint computes the frame afresh from the series and the fixed bounds, and
 * grid, ticks and lines all map through that one frame, so they agree. The legend sits below
 * chartHeight_, and its height depends on the width, which is why the widget reports a height for
 * each width.
 */
#include "interface/lab/views/line_chart.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "interface/lab/views/chart_legend.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {

constexpr int kFontPx = 11;
constexpr double kLegendGap = 6;
constexpr double kLabelGap = 6;  // between a y label and the plot
constexpr double kDotRadius = 3;

struct NamedToken {
  QLatin1StringView name;
  Token token;
};

// The theme's names of its colours, as series name them.
constexpr NamedToken kNamedTokens[] = {
    {QLatin1StringView("bg"), Token::Bg},
    {QLatin1StringView("bg-2"), Token::Bg2},
    {QLatin1StringView("panel"), Token::Panel},
    {QLatin1StringView("panel-2"), Token::Panel2},
    {QLatin1StringView("panel-3"), Token::Panel3},
    {QLatin1StringView("line"), Token::Line},
    {QLatin1StringView("line-soft"), Token::LineSoft},
    {QLatin1StringView("text"), Token::Text},
    {QLatin1StringView("muted"), Token::Muted},
    {QLatin1StringView("faint"), Token::Faint},
    {QLatin1StringView("accent"), Token::Accent},
    {QLatin1StringView("accent-2"), Token::Accent2},
    {QLatin1StringView("teal"), Token::Teal},
    {QLatin1StringView("positive"), Token::Positive},
    {QLatin1StringView("negative"), Token::Negative},
    {QLatin1StringView("active"), Token::Active},
    {QLatin1StringView("grad-up"), Token::GradUp},
    {QLatin1StringView("grad-down"), Token::GradDown},
    {QLatin1StringView("ok"), Token::Ok},
    {QLatin1StringView("warn"), Token::Warn},
    {QLatin1StringView("bad"), Token::Bad},
};

// Measuring and painting both use this list, so the room reserved matches the legend drawn. It
// carries names, resolved colours and dashes but no points, which lets setSeries tell a new legend
// from new data.
QList<LegendEntry> legendOf(const QList<ChartSeries>& series) {
  QList<LegendEntry> entries;
  for (const ChartSeries& s : series)
    entries.append(
        {s.name, chartColor(s.color), s.dashed ? LegendEntry::Mark::DashedLine : LegendEntry::Mark::Line});
  return entries;
}

}  // namespace

// Theme names are tried before literal colours, with exact case: "teal" is also a standard colour
// name, but here it gives the theme's teal. Text that is neither falls back to the accent colour.
QColor chartColor(const QString& name) {
  for (const NamedToken& t : kNamedTokens)
    if (name == t.name) return themeColor(t.token);
  const QColor literal = QColor::fromString(name);
  return literal.isValid() ? literal : themeColor(Token::Accent);
}

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth, and the legend could be cut
  // off.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LineChart::setSeries(QList<ChartSeries> series) {
  // Only the legend takes room: new points alone leave the page's layout as it is.
  const bool legendChanged = legendOf(series) != legendOf(series_);
  // The comparison above has to come before this move, which replaces the old series and empties
  // the argument.
  series_ = std::move(series);
  if (legendChanged) updateGeometry();
  update();
}

// The height given covers the plot and its margins, not the legend, which heightForWidth adds.
void LineChart::setChartHeight(int pixels) {
  chartHeight_ = pixels;
  updateGeometry();
  update();
}

// The bounds change the scale but not the height, so a repaint is enough.
void LineChart::setYBounds(std::optional<double> yMin, std::optional<double> yMax) {
  yMin_ = yMin;
  yMax_ = yMax;
  update();
}

void LineChart::setXLabel(QString label) {
  xLabel_ = std::move(label);
  update();
}

void LineChart::setYFormat(std::function<QString(double)> format) {
  yFormat_ = std::move(format);
  update();
}

// The family follows the widget's font while the size stays fixed in pixels, to suit the margins,
// which are pixels too.
QFont LineChart::chartFont() const {
  QFont f = font();
  f.setPixelSize(kFontPx);
  return f;
}

std::optional<ChartFrame> LineChart::frame() const {
  const auto ranges = chartRanges(series_, yMin_, yMax_);
  if (!ranges) return std::nullopt;
  // Uses chartHeight_ and not height(), since the widget's full height also holds the legend.
  return ChartFrame{plotArea(width(), chartHeight_), *ranges};
}

int LineChart::heightForWidth(int w) const {
  const double legend = legendHeight(legendOf(series_), chartFont(), w);
  // Rounded up so that the last legend row is not clipped: a chart of 200 with a legend 14.5 high
  // needs 200 + ceil(20.5) = 221. Without a legend the gap goes too.
  return chartHeight_ + (legend > 0 ? int(std::ceil(kLegendGap + legend)) : 0);
}

QSize LineChart::sizeHint() const { return {480, heightForWidth(480)}; }
QSize LineChart::minimumSizeHint() const { return {160, heightForWidth(160)}; }

void LineChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(chartFont());
  const auto f = frame();
  // With no finite point there is no scale, so the plot area holds only this sentence.
  if (!f) {
    const QRectF plot = plotArea(width(), chartHeight_);
    p.setPen(themeColor(Token::Muted));
    p.drawText(QRectF(plot.left(), plot.top(), plot.width(), plot.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Pas encore de données"));
    return;
  }
  // The grid is painted first so that the series lie over it.
  paintGrid(p, *f);
  paintXTicks(p, *f);
  paintSeries(p, *f);
  paintLegend(p, legendOf(series_), chartFont(), QPointF(0, chartHeight_ + kLegendGap), width(),
              themeColor(Token::Muted));
}

void LineChart::paintGrid(QPainter& p, const ChartFrame& f) const {
  const QFontMetricsF fm(chartFont());
  for (double y : yGridValues(f.ranges)) {
    // Any x would do here, as only the height of the mapped point is used.
    const double py = f.map(f.ranges.xMin, y).y();
    p.setPen(QPen(themeColor(Token::LineSoft), 1));
    p.drawLine(QPointF(f.plot.left(), py), QPointF(f.plot.right(), py));
    p.setPen(themeColor(Token::Muted));
    const QString label = yFormat_ ? yFormat_(y) : formatNumber(y, 3);
    // The label is centred on its line and right-aligned in the left margin: with a plot starting
    // at 48 and a gap of 6, it has 42 pixels.
    p.drawText(QRectF(0, py - fm.height() / 2, f.plot.left() - kLabelGap, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
  }
}

void LineChart::paintXTicks(QPainter& p, const ChartFrame& f) const {
  const QFontMetricsF fm(chartFont());
  p.setPen(themeColor(Token::Muted));
  const double top = f.plot.bottom() + 2;
  for (double x : xTicks(f.ranges)) {
    const double px = f.map(x, f.ranges.yMin).x();
    // An 80-pixel box centred on the tick lets the text spread evenly to both sides.
    p.drawText(QRectF(px - 40, top, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, xTickText(x));
  }
  if (!xLabel_.isEmpty())
    p.drawText(QRectF(0, top + fm.height() - 2, f.plot.right(), fm.height()), Qt::AlignRight | Qt::AlignTop,
               xLabel_);
}

// Draws each series from its finite points only, so a NaN leaves no hole: its two neighbours are
// joined directly. The save and restore keep the clip from reaching the legend, which is painted
// next.
void LineChart::paintSeries(QPainter& p, const ChartFrame& f) const {
  p.save();
  // Points beyond fixed bounds are cut at the edge of the plot (leaving room for the dots).
  p.setClipRect(f.plot.adjusted(-kDotRadius - 1, -kDotRadius - 1, kDotRadius + 1, kDotRadius + 1));
  for (const ChartSeries& s : series_) {
    const std::vector<ChartPoint> points = finitePoints(s);
    if (points.empty()) continue;
    const QColor color = chartColor(s.color);
    QPainterPath path;
    path.moveTo(f.map(points.front().x, points.front().y));
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(f.map(points[i].x, points[i].y));
    QPen pen(color, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    // Dash lengths are in pen widths: 6 on, 4 off.
    if (s.dashed) pen.setDashPattern({3, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A single point has no line to draw; its dot alone shows it, since a short series gets dots.
    if (points.size() > 1) p.drawPath(path);
    if (!showsDots(s)) continue;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const ChartPoint& pt : points) p.drawEllipse(f.map(pt.x, pt.y), kDotRadius, kDotRadius);
  }
  p.restore();
}

void LineChart::resizeEvent(QResizeEvent*) {
  // A new width can wrap the legend differently. The test avoids asking for another layout when
  // the height already fits.
  if (height() != heightForWidth(width())) updateGeometry();
}

void LineChart::changeEvent(QEvent* event) {
  // Colours are read from the theme at paint time; a theme change restyles the application.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) update();
  // Another font family can change the legend's wrapping, and with it the height.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace kelvora
