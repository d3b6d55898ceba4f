// "Pas à pas": the elementary steps of one example through the network, the next one
// highlighted, what it will do, the four step buttons, and the current example with its
// output against its target.
#pragma once

#include "engine/task.h"

#include <QFrame>
#include <string>
#include <vector>

#include "engine/thread/engine_messages.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvora {

// The names of the steps of one example for a network of `layers` layers, in order.
QStringList stepNames(int layers);
// The entry of `phase` in that list; -1 for "done".
int stepIndex(const TrainingPhase& phase, int layers);
// What the next step will do.
QString phaseExplanation(PhaseKind kind);

class StepPanel : public QFrame {
  Q_OBJECT

 public:
  explicit StepPanel(QWidget* parent = nullptr);

  // `snapshot` is the live one, or nullptr; `classes` are the class names of a classification.
  void show(int layers, const EngineSnapshot* snapshot, Task task,
            const std::vector<std::string>& classes);

 signals:
  void stepRequested(kelvora::StepKind kind);

 private:
  void showExample(const EngineSnapshot& snapshot, Task task, const std::vector<std::string>& classes);

  QVBoxLayout* steps_ = nullptr;
  QList<QLabel*> stepLabels_;
  QLabel* explanation_ = nullptr;
  QList<QPushButton*> buttons_;
  QFrame* example_ = nullptr;
  QLabel* exampleTitle_ = nullptr;
  QVBoxLayout* exampleRows_ = nullptr;
};

}  // namespace kelvora
