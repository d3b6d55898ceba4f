// "Dernière mise à jour de ce neurone": the weights of the selected neuron just before and
// just after the engine's last update, with the gradient that moved them, so that a learner
// can check the optimizer's rule line by line.
#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>

#include "engine/trainer.h"
#include "engine/training_settings.h"

class QLabel;
class QTableView;

namespace kelvora {

class CellTableModel;

// The sentence under the table: what the step was made of, for these settings.
QString updateRuleNote(const TrainingSettings& settings);

class LastUpdatePanel : public QFrame {
  Q_OBJECT

 public:
  explicit LastUpdatePanel(QWidget* parent = nullptr);

  // `update` is the snapshot's last update when it is for the selected neuron, else none.
  // `inputNames` name the neuron's inputs.
  void show(const std::optional<UpdateRecord>& update, const TrainingSettings& settings,
            const QStringList& inputNames);

 private:
  QLabel* intro_ = nullptr;
  QTableView* table_ = nullptr;
  CellTableModel* model_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* none_ = nullptr;
};

}  // namespace kelvora
