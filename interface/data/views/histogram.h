// A histogram of numbers: bars on a (bins x 10) x 100 drawing area stretched to the widget
// (centred and narrower when there are fewer bins than a full histogram has), with the
// minimum and the maximum written under it.
#pragma once

#include <QWidget>
#include <vector>

namespace kelvora {

// Counts per bin of the finite values: one bin when they are all equal; empty when none.
struct HistogramBins {
  std::vector<int> counts;
  double min = 0;
  double max = 0;
};
HistogramBins histogramBins(const std::vector<double>& values, int bins = 24);

class Histogram : public QWidget {
  Q_OBJECT

 public:
  explicit Histogram(QWidget* parent = nullptr);

  void setValues(std::vector<double> values, int bins = 24);
  // Forgets the bars while new values are being read: the chart keeps its height and draws
  // nothing until setValues.
  void setPending();
  bool isPending() const { return pending_; }
  void setChartHeight(int pixels);  // default 120
  const HistogramBins& bins() const { return bins_; }
  // The bar under a point of the widget, or -1.
  int binAt(const QPoint& point) const;
  // The rectangle of bar k in widget coordinates.
  QRectF barRect(int k) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  QRectF chartArea() const;

  HistogramBins bins_;
  int chartHeight_ = 120;
  bool pending_ = false;
};

}  // namespace kelvora
