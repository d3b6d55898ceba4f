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

  // One update from the gradients accumulated over n examples (averaged over n).
  void apply(int n);
  // The gradient an update over n examples would use for one element: grad / n + λ·w for
  // an element of W (tensor 0), grad / n for an element of b (tensor 1).
  double effectiveGradient(size_t layer, size_t tensor, size_t element, int n) const;

  Network& model;
  TrainingSettings config;
  // One zero-initialised vector per parameter tensor of every layer (layer l's W at 2l, its
  // b at 2l + 1): s1 holds the SGD velocity or Adam's first moment, s2 Adam's second moment.
  std::vector<std::vector<double>> s1;
  std::vector<std::vector<double>> s2;
  int step = 0;  // updates applied

 private:
  bool sgd_;
};

}  // namespace kelvora
