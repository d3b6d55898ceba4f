// A vector whose length is a square, drawn as a square of cells: each value, clamped to
// [0, 1], is a cell of the text colour at opacity 0.08 + 0.92 × value, row after row.
#pragma once

#include <QWidget>
#include <vector>

namespace kelvora {

// The side of the grid when the length is a perfect square of at least 9, else 0: shorter
// vectors and other lengths are written as numbers instead.
int pixelGridSide(size_t length);
// The opacity of one cell.
double pixelOpacity(double value);

class PixelGrid : public QWidget {
  Q_OBJECT

 public:
  explicit PixelGrid(std::vector<double> values, int size = 72, QWidget* parent = nullptr);

  const std::vector<double>& values() const { return values_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  std::vector<double> values_;
};

}  // namespace kelvora
