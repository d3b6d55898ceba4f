// The architecture stage: the learner builds the network layer by layer while the engine's
// checks run on every change; the drawing shows every connection. The page assembles its
// panels: the header with the proposal and the way to training, the drawing, the layer cards,
// the loss, and the side column of checks.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QFrame;

namespace kelvora {

class ArchitectureSidePanel;
class LayerCard;
class NetworkView;
class UiState;
class Workspace;

class ArchitectureView : public QWidget {
  Q_OBJECT

 public:
  ArchitectureView(Workspace& workspace, UiState& ui, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildEmptyState();
  QWidget* buildContent();
  QWidget* buildLossCard();
  void refresh();
  void refreshLayers();
  void refreshLoss();
  void refreshDrawing();
  // The engine's current weights when they are those of this architecture, else none.
  std::optional<std::vector<double>> shownWeights() const;

  Workspace& workspace_;
  UiState& ui_;
  bool refreshPending_ = false;  // something it shows changed while the page was hidden
  QStackedLayout* stack_ = nullptr;

  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QPushButton* emptyToEncoding_ = nullptr;
  QPushButton* emptyPropose_ = nullptr;

  QLabel* summary_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* propose_ = nullptr;
  QPushButton* train_ = nullptr;
  QLabel* staleWarning_ = nullptr;
  NetworkView* network_ = nullptr;
  QLabel* drawingCaption_ = nullptr;
  QLabel* inputsBadge_ = nullptr;
  QVBoxLayout* layers_ = nullptr;
  std::vector<LayerCard*> cards_;
  QComboBox* loss_ = nullptr;
  QLabel* lossHint_ = nullptr;
  QLabel* lossFormula_ = nullptr;
  ArchitectureSidePanel* side_ = nullptr;
};

}  // namespace kelvora
