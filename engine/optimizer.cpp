/*
 * Turns the gradients accumulated in a network's layers into new weights and biases, through the
 * SGD or Adam kernel of the active set. The whole-network update and the block-by-block one end in
 * the same element routine, which reads the divisor and corrections set by begin, so begin must
 * come first. s1 and s2 carry state between updates, indexed in the order the constructor walks
 * the tensors.
 */
#include "engine/optimizer.h"

#include <cmath>

#include "base/parallel.h"
#include "engine/elementary.h"
#include "engine/kernels.h"
#include "engine/network.h"

namespace kelvora {

Optimizer::Optimizer(Network& network, const TrainingSettings& settings)
    : model(network), config(settings), sgd_(settings.optimizer == OptimizerKind::sgd) {
  for (auto& layer : model.layers) {
    for (const auto& tensor : layer.params()) {
      s1.emplace_back(tensor.data.size(), 0.0);
      s2.emplace_back(tensor.data.size(), 0.0);
    }
  }
}

void Optimizer::begin(int n) {
  // Counted before the corrections are computed: the first update has step 1 and c1_ = 1 - 0.9 =
  // 0.1, where step 0 would give 0.
  step += 1;
  // Adam's bias corrections (SGD has none).
  c1_ = sgd_ ? 0.0 : 1 - elementary::powInteger(0.9, step);
  c2_ = sgd_ ? 0.0 : 1 - elementary::powInteger(0.999, step);
  inverseN_ = 1.0 / n;
}

void Optimizer::updateElements(size_t t, double lambda, double* w, double* grad, size_t e0, size_t count) {
  const kernels::KernelSet& k = kernels::active();
  const double eta = config.learningRate;
  if (sgd_)
    k.sgdUpdate(w, grad, s1[t].data() + e0, count, inverseN_, lambda, config.momentum, eta);
  else
    k.adamUpdate(w, grad, s1[t].data() + e0, s2[t].data() + e0, count, inverseN_, lambda, eta, c1_, c2_);
}

void Optimizer::apply(int n) {
  begin(n);
  size_t t = 0;
  for (auto& layer : model.layers) {
    for (const auto& tensor : layer.params()) {
      const double lambda = tensor.name == "W" ? config.weightDecay : 0.0;
      // With several threads, each updates a range of elements.
      const size_t count = tensor.data.size();
      const int parts = parallel::partsFor(16.0 * double(count), int(count), 4096);
      parallel::forEach(parts, [&](int p) {
        // Neighbouring ranges share a boundary, so no element is skipped or updated twice:
        // 1,000,000 elements in 3 parts split at 333333 and 666666.
        const size_t e0 = count * size_t(p) / size_t(parts), e1 = count * size_t(p + 1) / size_t(parts);
        updateElements(t, lambda, tensor.data.data() + e0, tensor.grad.data() + e0, e0, e1 - e0);
      });
      ++t;
    }
    layer.gradientsCleared();  // the update has set every gradient to 0
  }
}

void Optimizer::updateRows(size_t layer, int j0, int j1, double* gW, double* gb) {
  DenseLayer& l = model.layers[layer];
  const size_t inSize = size_t(l.inSize), e0 = size_t(j0) * inSize;
  // W and its state are offset to the block, while gW already starts at neuron j0: with inSize 3,
  // neurons [2, 4) are elements 6 to 11 of W but 0 to 5 of gW.
  updateElements(2 * layer, config.weightDecay, l.W.data() + e0, gW, e0, size_t(j1 - j0) * inSize);
  updateElements(2 * layer + 1, 0.0, l.b.data() + j0, gb, size_t(j0), size_t(j1 - j0));
}

double Optimizer::effectiveGradient(size_t layer, size_t tensor, size_t element, int n) const {
  const DenseLayer& l = model.layers[layer];
  if (tensor == 0) return effectiveGradientOf(l.gW[element], l.W[element], 0, n);
  return effectiveGradientOf(l.gb[element], l.b[element], 1, n);
}

double Optimizer::effectiveGradientOf(double grad, double value, size_t tensor, int n) const {
  const double inverseN = 1.0 / n;
  if (tensor == 0) return grad * inverseN + config.weightDecay * value;
  // The zero term still carries an infinite or NaN bias into the result as NaN.
  return grad * inverseN + 0.0 * value;
}

}  // namespace kelvora
