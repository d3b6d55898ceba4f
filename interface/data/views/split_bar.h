// The proportional bar of the split: three segments whose widths follow the proportions,
// each reading its part's name and share ("Entraînement 70 %").
#pragma once

#include <QWidget>
#include <array>

namespace kelvora {

// Each proportion divided by their sum (zeros when the sum is not positive).
std::array<double, 3> splitShares(double train, double validation, double test);

class SplitBar : public QWidget {
  Q_OBJECT

 public:
  explicit SplitBar(QWidget* parent = nullptr);
  void setProportions(double train, double validation, double test);
  // The three texts, in order.
  QStringList segmentTexts() const;
  QSize sizeHint() const override { return {480, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<double, 3> shares_{0.7, 0.15, 0.15};
};

}  // namespace kelvora
