// The evaluation stage: measures the trained network on the test part (or the validation
// part) and explains the result with the displays of its task, then lets the learner try the
// current model on a typed row. Evaluations come from the engine and live in the workspace;
// the decision map, the latent space and the try model are this page's own state.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "engine/thread/engine_messages.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace kelvora {

class DocumentStore;

class AutoencoderSection;
class ClassificationSection;
class EngineClient;
class PredictPanel;
class RegressionSection;
class SandboxClient;
class UiState;
class Workspace;
struct Evaluation;

class EvaluationView : public QWidget {
  Q_OBJECT

 public:
  EvaluationView(Workspace& workspace, UiState& ui, EngineClient& engine, SandboxClient* sandbox,
                 QWidget* parent = nullptr);

  // Shows the test part or the validation part.
  void showPart(DataPart part);
  // Where the prediction panel exports a predicted file.
  void setExports(DocumentStore& store);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildReadiness();
  QWidget* buildContent();
  QWidget* buildTrySection();
  bool active() const;
  void refresh();
  void refreshSections();
  void evaluate();
  void maybeEvaluateAtOnce();
  void requestDecisionMap();
  void requestLatent();
  void tryModel();
  void dropTryModel();

  Workspace& workspace_;
  UiState& ui_;
  EngineClient& engine_;
  SandboxClient* sandbox_;

  // Page state.
  DataPart part_ = DataPart::test;
  bool busy_ = false;
  QString error_;
  quint64 evaluatedAtOnceFor_ = ~quint64(0);     // the engine revision last evaluated on arrival
  std::shared_ptr<const Evaluation> mapFor_;     // the test evaluation the decision map belongs to
  std::shared_ptr<const Evaluation> latentFor_;  // and the one the latent space belongs to
  DataPart latentPart_ = DataPart::test;
  quint64 requests_ = 0;  // later replies replace earlier ones; stale ones are ignored
  int tryBatch_ = -1;     // the batch whose weights the try model holds
  QString shownKey_;      // what the sections last showed

  QStackedLayout* stack_ = nullptr;
  QLabel* sentence_ = nullptr;
  QPushButton* testButton_ = nullptr;
  QPushButton* validationButton_ = nullptr;
  QPushButton* reevaluate_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* pending_ = nullptr;
  ClassificationSection* classification_ = nullptr;
  RegressionSection* regression_ = nullptr;
  AutoencoderSection* autoencoder_ = nullptr;
  QPushButton* try_ = nullptr;
  QLabel* tryError_ = nullptr;
  PredictPanel* predict_ = nullptr;
};

}  // namespace kelvora
