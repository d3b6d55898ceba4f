// Labelled horizontal bars: one row per item with its label, a track with a fill and the
// value. Signed lists put zero in the middle of the track.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace kelvora {

struct BarItem {
  QString label;
  double value = 0;
  QString note;   // the row's tooltip
  QColor color;   // invalid: the accent colour
};

// Where a fill lies on a track of width 1: start and width, both fractions of the track.
struct BarFill {
  double start = 0;
  double width = 0;
};
BarFill barFill(double value, double scale, bool isSigned);
// The scale: max when given, else the largest absolute value (at least 1e-12).
double barScale(const QList<BarItem>& items, std::optional<double> max);

class BarList : public QWidget {
  Q_OBJECT

 public:
  explicit BarList(QWidget* parent = nullptr);

  void setItems(QList<BarItem> items, std::optional<double> max = std::nullopt, bool isSigned = false);
  // Number to text for the value column; plain number text when unset.
  void setFormat(std::function<QString(double)> format);

  const QList<BarItem>& items() const { return items_; }
  // The track and the fill of row i, in widget coordinates.
  QRectF trackRect(int row) const;
  QRectF fillRect(int row) const;
  int rowAt(const QPoint& point) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  QString valueText(double v) const;

  QList<BarItem> items_;
  std::optional<double> max_;
  bool signed_ = false;
  std::function<QString(double)> format_;
};

}  // namespace kelvora
