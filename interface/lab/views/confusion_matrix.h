// The confusion matrix as a painted table: the corner "réel ↓ / prédit →", the class names
// as column and row headers, and one cell per (true, predicted) pair with its count, the
// diagonal in the good colour and the errors in the bad one, shaded by count. Each cell's
// tooltip says what it counts.
#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

namespace kelvora {

class ConfusionMatrix : public QWidget {
  Q_OBJECT

 public:
  explicit ConfusionMatrix(QWidget* parent = nullptr);

  void setMatrix(std::vector<std::vector<int>> matrix, QStringList classes);

  // The rectangle of a cell (row = true class), and the cell under a point (-1 outside).
  QRectF cellRect(int row, int column) const;
  std::pair<int, int> cellAt(const QPointF& point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  QFont cellFont() const;
  double headerWidth() const;
  double cellWidth() const;

  std::vector<std::vector<int>> matrix_;
  QStringList classes_;
};

}  // namespace kelvora
