// The six activations as the network computes them, element by element. The network's
// layers and scalarActivation (which the inspection view uses to re-check the engine's
// values) share these definitions so that both give the same bits.
#pragma once

#include <cmath>
#include <optional>
#include <string_view>

namespace kelvora {

enum class Activation { linear, relu, leakyRelu, sigmoid, tanh, softmax };

inline constexpr double kLeakySlope = 0.01;

std::optional<Activation> activationFromName(std::string_view name);

inline double reluOf(double z) { return z > 0 ? z : 0.0; }
inline double leakyReluOf(double z) { return z > 0 ? z : kLeakySlope * z; }

// Never overflows: e^(-z) is only taken for z >= 0 and e^z only for z < 0.
inline double sigmoidOf(double z) {
  if (z >= 0) return 1.0 / (1.0 + std::exp(-z));
  const double t = std::exp(z);
  return t / (1.0 + t);
}

}  // namespace kelvora
