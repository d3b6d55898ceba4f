// SGD with momentum and Adam, applied to every parameter of a network from its accumulated
// gradients. The L2 term (weight decay) is added to the gradient of the weights, never to
// the biases, for both.
#pragma once

#include <vector>

#include "engine/training_settings.h"

namespace kelvora {

class Network;

class Optimizer {
 public:
  Optimizer(Network& model, const TrainingSettings& config);

  // One update from the gradients accumulated over n examples (averaged over n): begin(n),
  // then every element of every layer.
  void apply(int n);
  // The same update in parts: begin counts it and fixes its corrections; updateRows then
  // updates neurons [j0, j1) of a layer, their weights from gW ((j1 - j0) x inSize) and their
  // biases from gb (j1 - j0), and sets both gradients to 0. Each element gets the bits apply
  // gives it.
  void begin(int n);
  void updateRows(size_t layer, int j0, int j1, double* gW, double* gb);
  // The gradient an update over n examples would use for one element: grad / n + λ·w for
  // an element of W (tensor 0), grad / n for an element of b (tensor 1).
  double effectiveGradient(size_t layer, size_t tensor, size_t element, int n) const;
  // The same from an element's gradient and value.
  double effectiveGradientOf(double grad, double value, size_t tensor, int n) const;

  Network& model;
  TrainingSettings config;
  // One zero-initialised vector per parameter tensor of every layer (layer l's W at 2l, its
  // b at 2l + 1): s1 holds the SGD velocity or Adam's first moment, s2 Adam's second moment.
  std::vector<std::vector<double>> s1;
  std::vector<std::vector<double>> s2;
  int step = 0;  // updates applied

 private:
  // Elements [e0, e0 + count) of tensor t (its values w and gradients grad from e0).
  void updateElements(size_t t, double lambda, double* w, double* grad, size_t e0, size_t count);

  bool sgd_;
  double c1_ = 0, c2_ = 0, inverseN_ = 1;  // the update begun last
};

}  // namespace kelvora
