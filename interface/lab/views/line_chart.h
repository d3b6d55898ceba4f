// A chart of one or more series of points joined by lines, with a five-line grid, x ticks,
// an optional x label and a legend underneath; colours follow the theme.
#pragma once

#include <QWidget>
#include <functional>

#include "interface/lab/views/line_chart_scale.h"

namespace kelvora {

class LineChart : public QWidget {
  Q_OBJECT

 public:
  explicit LineChart(QWidget* parent = nullptr);

  void setSeries(QList<ChartSeries> series);
  void setChartHeight(int pixels);  // default 200
  // Fixed bounds of the y axis; the points decide the missing ones.
  void setYBounds(std::optional<double> yMin, std::optional<double> yMax);
  void setXLabel(QString label);
  // Number to text for the y labels; formatNumber with 3 decimals when unset.
  void setYFormat(std::function<QString(double)> format);

  const QList<ChartSeries>& series() const { return series_; }
  // Where the points go at the current size; nothing when there is no finite point.
  std::optional<ChartFrame> frame() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont chartFont() const;
  void paintGrid(QPainter& p, const ChartFrame& f) const;
  void paintXTicks(QPainter& p, const ChartFrame& f) const;
  void paintSeries(QPainter& p, const ChartFrame& f) const;

  QList<ChartSeries> series_;
  int chartHeight_ = 200;
  std::optional<double> yMin_;
  std::optional<double> yMax_;
  QString xLabel_;
  std::function<QString(double)> yFormat_;
};

// The colour of a series: a theme token by its name, else the literal colour.
QColor chartColor(const QString& name);

}  // namespace kelvora
