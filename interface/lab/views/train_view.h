// The training stage: start, pause, stop, reset or step the engine, and watch it learn:
// counters, the network with the values of the latest example, the step list, the settings
// and four curves. Everything shown comes from the engine's snapshots.
#pragma once

#include <QWidget>

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kelvora {

class EngineClient;
class NetworkView;
class StepPanel;
class TrainingCounters;
class TrainingCurves;
class TrainingSettingsPanel;
class UiState;
class Workspace;
struct EngineSnapshot;

class TrainView : public QWidget {
  Q_OBJECT

 public:
  TrainView(Workspace& workspace, UiState& ui, EngineClient& engine, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildReadiness();
  QWidget* buildContent();
  QHBoxLayout* buildActions();
  QFrame* buildNetworkCard();
  void refresh();
  void refreshWhenSeen();
  void refreshHeader(const EngineSnapshot* live);
  void refreshNetwork(const EngineSnapshot* live);
  // The snapshot when one exists and the engine is not stale, else nullptr.
  const EngineSnapshot* liveSnapshot() const;

  Workspace& workspace_;
  UiState& ui_;
  EngineClient& engine_;
  QWidget* readiness_ = nullptr;
  QWidget* content_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* stale_ = nullptr;
  QLabel* loaded_ = nullptr;
  TrainingCounters* counters_ = nullptr;
  NetworkView* network_ = nullptr;
  QLabel* networkCaption_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  StepPanel* steps_ = nullptr;
  TrainingSettingsPanel* settings_ = nullptr;
  TrainingCurves* curves_ = nullptr;
  bool refreshPending_ = false;  // changes came while another page was in front
};

}  // namespace kelvora
