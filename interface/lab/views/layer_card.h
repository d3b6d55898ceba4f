// One layer of the architecture as an editable card: its size and parameter count, the number
// of neurons (− and + buttons and a number field), the activation, the delete button, the
// activation's hint, and the layer's own diagnostics. The card is refreshed in place while the
// layer keeps its place, so an edit never takes the focus away from the field being used.
#pragma once

#include <QFrame>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/model_spec.h"

class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kelvora {

class Workspace;

class LayerCard : public QFrame {
  Q_OBJECT

 public:
  LayerCard(Workspace& workspace, QWidget* parent = nullptr);

  // Shows layer `index` of the model, fed by `inSize` values; `expert` adds the formula.
  void show(int index, const LayerSpec& layer, double inSize, bool isOutput, bool canDelete,
            const std::vector<Diagnostic>& diagnostics, bool expert);

 private:
  QHBoxLayout* buildTopRow();
  QWidget* buildUnitsGroup();
  QWidget* buildActivationGroup();
  QWidget* buildRateFields();
  void fillActivations(bool isOutput);

  Workspace& workspace_;
  int index_ = 0;
  double unitsShown_ = 1;  // the stored units of the layer shown, which − and + change by one
  bool activationsForOutput_ = false;
  QLabel* title_ = nullptr;
  QLabel* sizes_ = nullptr;
  QPushButton* fewer_ = nullptr;
  QPushButton* more_ = nullptr;
  QSpinBox* units_ = nullptr;
  QComboBox* activation_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* cap_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* formula_ = nullptr;
  QVBoxLayout* diagnostics_ = nullptr;
  QWidget* denseFields_ = nullptr;  // neurons and activation, for a dense layer
  QWidget* rateFields_ = nullptr;   // the rate, for a dropout layer
  QDoubleSpinBox* rate_ = nullptr;
};

// The diagnostics of a layer (or of the whole network) as text: the message, then the hint.
QString diagnosticText(const Diagnostic& diagnostic);

}  // namespace kelvora
