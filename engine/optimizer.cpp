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

void Optimizer::apply(int n) {
  step += 1;
  // Adam's bias corrections (SGD has none).
  const double c1 = sgd_ ? 0.0 : 1 - elementary::powInteger(0.9, step);
  const double c2 = sgd_ ? 0.0 : 1 - elementary::powInteger(0.999, step);
  const double inverseN = 1.0 / n;
  const double eta = config.learningRate;
  const kernels::KernelSet& k = kernels::active();
  size_t t = 0;
  for (auto& layer : model.layers) {
    for (const auto& tensor : layer.params()) {
      const double lambda = tensor.name == "W" ? config.weightDecay : 0.0;
      // With several threads, each updates a range of elements.
      const size_t count = tensor.data.size();
      const int parts = parallel::partsFor(16.0 * double(count), int(count), 4096);
      parallel::forEach(parts, [&](int p) {
        const size_t e0 = count * size_t(p) / size_t(parts), e1 = count * size_t(p + 1) / size_t(parts);
        if (sgd_)
          k.sgdUpdate(tensor.data.data() + e0, tensor.grad.data() + e0, s1[t].data() + e0, e1 - e0, inverseN,
                      lambda, config.momentum, eta);
        else
          k.adamUpdate(tensor.data.data() + e0, tensor.grad.data() + e0, s1[t].data() + e0,
                       s2[t].data() + e0, e1 - e0, inverseN, lambda, eta, c1, c2);
      });
      ++t;
    }
    layer.gradientsCleared();  // the update has set every gradient to 0
  }
}

double Optimizer::effectiveGradient(size_t layer, size_t tensor, size_t element, int n) const {
  const DenseLayer& l = model.layers[layer];
  const double inverseN = 1.0 / n;
  if (tensor == 0) return l.gW[element] * inverseN + config.weightDecay * l.W[element];
  return l.gb[element] * inverseN + 0.0 * l.b[element];
}

}  // namespace kelvora
