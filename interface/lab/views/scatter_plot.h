// Points on two axes, optionally over a coloured background of n x n cells (the decision
// map) and with the diagonal y = x: five grid lines with y labels, five x labels, both axis
// names. Sizes are logical pixels, so Qt scales the drawing for the screen's pixel density.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "interface/lab/evaluation_logic.h"

namespace kelvora {

class ScatterPlot : public QWidget {
  Q_OBJECT

 public:
  explicit ScatterPlot(QWidget* parent = nullptr);

  void setPoints(std::vector<ScatterPoint> points);
  void setBackground(std::optional<PlotBackground> background);
  void setBounds(std::optional<PlotBounds> bounds);
  void setDiagonal(bool diagonal);
  void setAxisLabels(QString xLabel, QString yLabel);
  void setPlotHeight(int pixels);  // default 300

  const std::vector<ScatterPoint>& points() const { return points_; }
  const std::optional<PlotBackground>& background() const { return background_; }
  // The plot area at the current size, inside the margins.
  QRectF plotArea() const;
  // Where a point goes, or nothing while there is nothing to draw.
  std::optional<QPointF> map(double x, double y) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont plotFont() const;
  void paintAxes(QPainter& p, const PlotBounds& r) const;

  std::vector<ScatterPoint> points_;
  std::optional<PlotBackground> background_;
  std::optional<PlotBounds> bounds_;
  bool diagonal_ = false;
  QString xLabel_;
  QString yLabel_;
  int height_ = 300;
};

}  // namespace kelvora
