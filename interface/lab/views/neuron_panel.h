// The selected neuron's computation on one example, written out with the engine's numbers:
// the weighted sum with its recomputation checked against the engine's z, the activation with
// its check against the engine's a (softmax excepted, which needs the whole layer), and the
// error signal dL/dz that backpropagation gives the neuron.
#pragma once

#include <QFrame>
#include <optional>
#include <string>

#include "engine/thread/engine_messages.h"

class QLabel;
class QWidget;

namespace kelvora {

// What the panel shows: the selected layer and neuron, whether that layer is the output
// layer, its activation name, and the inspection (nullptr while none has arrived).
struct NeuronPanelInput {
  int layer = 0;
  int neuron = 0;
  bool outputLayer = false;
  std::string activation;
  const Inspection* inspection = nullptr;
};

// "✓ " or "✗ " and the sentence of the z check, for a recomputed z against the engine's.
QString zCheckText(double viewZ, double engineZ);

class NeuronPanel : public QFrame {
  Q_OBJECT

 public:
  explicit NeuronPanel(QWidget* parent = nullptr);

  void show(const NeuronPanelInput& input);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  NeuronPanelInput input_;
  std::optional<Inspection> inspection_;  // a copy, so a later re-render needs nothing else
  QLabel* title_ = nullptr;
  QLabel* badge_ = nullptr;
  QLabel* reading_ = nullptr;
  QWidget* body_ = nullptr;
  QLabel* sum_ = nullptr;
  QLabel* zCheck_ = nullptr;
  QLabel* activationHint_ = nullptr;
  QLabel* activationFormula_ = nullptr;
  QLabel* activationCheck_ = nullptr;
  QLabel* errorSign_ = nullptr;
  QLabel* errorFormula_ = nullptr;
};

}  // namespace kelvora
