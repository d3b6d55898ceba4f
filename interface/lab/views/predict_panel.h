// "Essayer « {name} » sur une saisie": one field per input column of a fitted encoding, filled
// by hand or from a row of the table; "Prédire" encodes the typed row exactly as the training
// rows were (custom steps through the sandbox), runs the network and shows what it says for
// the task: the class and every probability, the values in the target's unit, or the
// reconstruction and its error. Shows nothing until it is given a model.
#pragma once

#include <QFrame>
#include <QStringList>
#include <memory>

#include "interface/lab/prediction.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kelvora {

class DocumentStore;
class FilePredictPanel;
class SandboxClient;
class UiState;

class PredictPanel : public QFrame {
  Q_OBJECT

 public:
  // The sandbox runs the learners' transforms; without one, a custom step cannot encode.
  explicit PredictPanel(SandboxClient* sandbox, QWidget* parent = nullptr);

  // The model to try. Rebuilds the fields (filled from the chosen row when the table has all
  // of their columns) and forgets the previous result; a prediction still running for the
  // previous model is ignored when it ends.
  void setModel(std::shared_ptr<const PredictModel> model);
  const std::shared_ptr<const PredictModel>& model() const { return model_; }
  // The loaded table, if any, offered for "Remplir avec la ligne".
  void setTable(std::shared_ptr<const Table> table);

  bool busy() const { return busy_; }
  // Where "Prédire un fichier…" exports its CSV.
  void setExports(UiState* ui, DocumentStore* store);

 signals:
  // A prediction ended, with a result or an error.
  void predictionShown();

 private:
  void rebuildFields();
  void refreshFill();
  void fillFromRow();
  void runPrediction();
  void showOutcome(const PredictOutcome& outcome);
  void showError(const QString& text);
  void setBusy(bool busy);

  SandboxClient* sandbox_;
  std::shared_ptr<const PredictModel> model_;
  std::shared_ptr<const Table> table_;
  QStringList columns_;
  QList<QLineEdit*> fields_;
  quint64 generation_ = 0;  // which setModel a running prediction belongs to
  bool busy_ = false;

  QLabel* title_ = nullptr;
  QWidget* fill_ = nullptr;
  QSpinBox* rowNumber_ = nullptr;
  QWidget* fieldBox_ = nullptr;
  QPushButton* predict_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* result_ = nullptr;
  QVBoxLayout* resultLayout_ = nullptr;
  FilePredictPanel* file_ = nullptr;
};

}  // namespace kelvora
