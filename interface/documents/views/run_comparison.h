// Two runs side by side: the fourteen lines that describe them (those that differ
// highlighted), their loss per epoch on one chart, and each one's encoding, folded.
#pragma once

#include <QWidget>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;

namespace kelvora {

class LineChart;
struct Run;

class RunComparison : public QWidget {
  Q_OBJECT

 public:
  explicit RunComparison(QWidget* parent = nullptr);

  // Also hides the test-rows warning until setTestRowsWarning says otherwise.
  void compare(const Run& a, const Run& b);
  // The project the runs belong to, named in the exported report.
  void setProjectName(const QString& name) { projectName_ = name; }
  // The warning above the figures that the two runs were tested on different rows; an empty
  // text hides it.
  void setTestRowsWarning(const QString& text);

 private:
  QWidget* foldable(const QString& objectName, QPushButton*& toggle, QLabel*& content);

  QLabel* heading_ = nullptr;
  QWidget* testRowsWarning_ = nullptr;
  QLabel* testRowsText_ = nullptr;
  QGridLayout* rows_ = nullptr;
  LineChart* chart_ = nullptr;
  QPushButton* encodingAToggle_ = nullptr;
  QPushButton* encodingBToggle_ = nullptr;
  QLabel* encodingA_ = nullptr;
  QLabel* encodingB_ = nullptr;
  QWidget* curves_ = nullptr;
  QString projectName_;
  std::shared_ptr<const Run> a_, b_;  // the runs compared, for the report
};

}  // namespace kelvora
