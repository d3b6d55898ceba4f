#include "engine/optimizer.h"

#include <cmath>

#include "engine/network.h"
#include "engine/vector_clones.h"

namespace kelvora {

namespace {

// Each element on its own, so the loops run several elements per instruction with the same
// bits as one at a time.

KELVORA_VECTOR_CLONES
void sgdUpdate(double* w, const double* grad, double* v, size_t count, double inverseN, double lambda,
               double mu, double eta) {
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    v[e] = mu * v[e] - eta * g;
    w[e] = w[e] + v[e];
  }
}

KELVORA_VECTOR_CLONES
void adamUpdate(double* w, const double* grad, double* m, double* s, size_t count, double inverseN,
                double lambda, double eta, double c1, double c2) {
  const double beta1 = 0.9, beta2 = 0.999;
  const double oneMinusBeta1 = 1 - beta1, oneMinusBeta2 = 1 - beta2;
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    m[e] = beta1 * m[e] + oneMinusBeta1 * g;
    s[e] = beta2 * s[e] + oneMinusBeta2 * (g * g);
    const double delta = -eta * (m[e] / c1) / (std::sqrt(s[e] / c2) + 1e-8);
    w[e] = w[e] + delta;
  }
}

}  // namespace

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
  const double c1 = 1 - std::pow(0.9, step);
  const double c2 = 1 - std::pow(0.999, step);
  const double inverseN = 1.0 / n;
  const double eta = config.learningRate;
  size_t t = 0;
  for (auto& layer : model.layers) {
    for (const auto& tensor : layer.params()) {
      const double lambda = tensor.name == "W" ? config.weightDecay : 0.0;
      if (sgd_)
        sgdUpdate(tensor.data.data(), tensor.grad.data(), s1[t].data(), tensor.data.size(), inverseN, lambda,
                  config.momentum, eta);
      else
        adamUpdate(tensor.data.data(), tensor.grad.data(), s1[t].data(), s2[t].data(), tensor.data.size(),
                   inverseN, lambda, eta, c1, c2);
      ++t;
    }
    layer.weightsChanged();
  }
}

double Optimizer::effectiveGradient(size_t layer, size_t tensor, size_t element, int n) const {
  const DenseLayer& l = model.layers[layer];
  const double inverseN = 1.0 / n;
  if (tensor == 0) return l.gW[element] * inverseN + config.weightDecay * l.W[element];
  return l.gb[element] * inverseN + 0.0 * l.b[element];
}

}  // namespace kelvora
