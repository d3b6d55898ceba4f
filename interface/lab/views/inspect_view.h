// The inspection stage: pick one example and one neuron, and read that neuron's computation
// written out with the engine's own numbers: its weighted sum, activation and error, every
// term wᵢ·xᵢ, its last weight update, the network's answer, the most influential inputs and
// the source row. The page follows the training: each applied update asks the engine again.
#pragma once

#include <QWidget>
#include <optional>

#include "engine/thread/engine_messages.h"
#include "interface/lab/views/network_layout.h"

class QBoxLayout;
class QLabel;
class QStackedLayout;

namespace kelvora {

class EngineClient;
class InfluencePanel;
class InspectHeader;
class InspectionResultPanel;
class LastUpdatePanel;
class NetworkView;
class NeuronPanel;
class SourceRowPanel;
class TermTable;
class UiState;
class Workspace;

class InspectView : public QWidget {
  Q_OBJECT

 public:
  InspectView(Workspace& workspace, UiState& ui, EngineClient& engine, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What an inspection was asked for; a new request goes out when it changes.
  struct InspectKey {
    int32_t row = -1;
    int layer = 0;
    int neuron = 0;
    int batch = 0;
    quint64 setup = 0;  // the engine revision: a new setup or loaded run has new weights
    bool operator==(const InspectKey&) const = default;
  };

  QWidget* buildReadiness();
  QWidget* buildContent();
  bool active() const;
  int layer() const;
  int neuron() const;
  void refresh();
  void keepSelectionInModel();
  void syncEngine();
  void requestInspection(const InspectKey& key);
  void render();
  void remeasure();
  void renderNetwork();
  void renderPanels();

  Workspace& workspace_;
  UiState& ui_;
  EngineClient& engine_;

  // View state.
  DataPart part_ = DataPart::test;
  int position_ = 0;
  NetworkSelection selection_{1, 0, 1, -1};
  std::optional<Inspection> inspection_;
  QString error_;
  // What was last sent, so that only changes reach the engine.
  std::optional<std::pair<int, int>> focused_;
  std::optional<InspectKey> inspected_;
  quint64 requestSerial_ = 0;
  bool remeasuring_ = false;  // only the latest request's answer is shown
  // The term list starts open or closed anew for each neuron and detail level.
  std::optional<std::tuple<int, int, bool>> termsFor_;

  QStackedLayout* stack_ = nullptr;
  InspectHeader* header_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  NetworkView* network_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  NeuronPanel* neuron_ = nullptr;
  TermTable* terms_ = nullptr;
  LastUpdatePanel* update_ = nullptr;
  InspectionResultPanel* result_ = nullptr;
  InfluencePanel* influence_ = nullptr;
  SourceRowPanel* source_ = nullptr;
};

}  // namespace kelvora
