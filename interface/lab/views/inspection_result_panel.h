// "Résultat pour cet exemple": what the network answers for the inspected example against
// what was expected, and the loss it costs. A classification shows its probabilities as bars
// and names the predicted and the expected class; other tasks list the outputs and targets.
#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>
#include <string>

#include "engine/task.h"
#include "engine/thread/engine_messages.h"

class QLabel;

namespace kelvora {

class BarList;

// "[" + the first 8 values (4 decimals) joined by " ; " + " ; …" when there are more + "]".
QString shortValueList(const std::vector<double>& values);

struct ResultPanelInput {
  Task task = Task::classification;
  QStringList classes;  // classification: the class names
  std::string loss;     // the loss name of the model
  bool detailed = false;
};

class InspectionResultPanel : public QFrame {
  Q_OBJECT

 public:
  explicit InspectionResultPanel(QWidget* parent = nullptr);

  void show(const Inspection& inspection, const ResultPanelInput& input);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  std::optional<Inspection> inspection_;
  ResultPanelInput input_;
  BarList* bars_ = nullptr;
  QLabel* prediction_ = nullptr;
  QLabel* output_ = nullptr;
  QLabel* target_ = nullptr;
  QLabel* regressionNote_ = nullptr;
  QLabel* loss_ = nullptr;
  QLabel* formula_ = nullptr;
};

}  // namespace kelvora
