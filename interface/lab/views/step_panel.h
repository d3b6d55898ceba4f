// "Pas à pas": the elementary steps of one example through the network, the next one
// highlighted, what it will do, the four step buttons, and the current example with its
// output against its target.
#pragma once

#include <QFrame>
#include <optional>
#include <string>
#include <vector>

#include "engine/task.h"
#include "engine/thread/engine_messages.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kelvora {

// The names of the steps of one example for a network of `layers` layers, in order.
QStringList stepNames(int layers);
// The entry of `phase` in that list; -1 for "done".
int stepIndex(const TrainingPhase& phase, int layers);
// What the next step will do.
QString phaseExplanation(PhaseKind kind);
// Why no step can be done after a training failed: a divergence, or another error.
QString failureExplanation(const std::optional<std::string>& error);

class StepPanel : public QFrame {
  Q_OBJECT

 public:
  explicit StepPanel(QWidget* parent = nullptr);

  // `snapshot` is the live one, or nullptr; `classes` are the class names of a classification.
  void show(int layers, const EngineSnapshot* snapshot, Task task, const std::vector<std::string>& classes);

 signals:
  void stepRequested(kelvora::StepKind kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The explanation keeps the height of the tallest of the texts it shows between two steps,
  // so that the step buttons under it never move: a learner clicks "Étape" again and again at
  // one spot.
  void reserveExplanationHeight();
  void showExample(const EngineSnapshot& snapshot, Task task, const std::vector<std::string>& classes);
  // One row per class (name, bar, percentage) for a classification, or -1 for the output and
  // target values of the other tasks.
  void buildExampleRows(qsizetype classRows);

  struct ClassRow {
    QLabel* name = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* share = nullptr;
  };

  QVBoxLayout* steps_ = nullptr;
  QList<QLabel*> stepLabels_;
  QLabel* explanation_ = nullptr;
  QList<QPushButton*> buttons_;
  QFrame* example_ = nullptr;
  QLabel* exampleTitle_ = nullptr;
  QVBoxLayout* exampleRows_ = nullptr;
  QList<ClassRow> classRows_;
  QLabel* outputValues_ = nullptr;
  QLabel* targetValues_ = nullptr;
  qsizetype builtRows_ = -2;  // what buildExampleRows last made; nothing yet
};

}  // namespace kelvora
