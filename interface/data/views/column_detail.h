// The card of the selected column: its counts, what is wrong in it, and its distribution
// (a histogram and summary figures for numbers, the most frequent values otherwise).
#pragma once

#include <QFrame>

class QLabel;
class QTimer;

namespace kelvora {

class BarList;
class ElidedLabel;
class Histogram;
class TileLayout;
class Workspace;

class ColumnDetail : public QFrame {
  Q_OBJECT

 public:
  explicit ColumnDetail(const Workspace& workspace, QWidget* parent = nullptr);

  // Shows that column of the workspace's table; an index out of range shows nothing new.
  void showColumn(int column);

 private:
  void showFigures(int column);
  void showErrors(int column);
  void showDistribution(int column);
  // Reads the column's numbers for the histogram.
  void fillHistogram();

  const Workspace& workspace_;
  ElidedLabel* heading_ = nullptr;
  QLabel* kind_ = nullptr;
  TileLayout* figures_ = nullptr;
  QLabel* error_ = nullptr;
  Histogram* histogram_ = nullptr;
  QWidget* statsRow_ = nullptr;
  TileLayout* stats_ = nullptr;
  QLabel* vectorNote_ = nullptr;
  QLabel* topHeading_ = nullptr;
  BarList* topValues_ = nullptr;
  QLabel* textNote_ = nullptr;
  // The histogram of a new column is read on the next turn of the event loop: over a large
  // table, reading and binning every value would hold the window still together with the rest
  // of the page being drawn.
  QTimer* histogramTimer_ = nullptr;
  int histogramColumn_ = -1;
};

}  // namespace kelvora
