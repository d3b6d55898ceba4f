// The six activations as the network computes them, element by element. The network's
// layers and scalarActivation (which the inspection view uses to re-check the engine's
// values) share these definitions so that both give the same bits.
#pragma once

#include <cmath>
#include <optional>
#include <string_view>

#include "engine/elementary.h"

namespace kelvora {

enum class Activation { linear, relu, leakyRelu, sigmoid, tanh, softmax };

inline constexpr double kLeakySlope = 0.01;

std::optional<Activation> activationFromName(std::string_view name);

inline double reluOf(double z) { return z > 0 ? z : 0.0; }
inline double leakyReluOf(double z) { return z > 0 ? z : kLeakySlope * z; }

// Never overflows: for z >= 0, 1 / (1 + e^(-z)); for z < 0, with t = e^z, t / (1 + t).
// Both exponentials are e^(-|z|), which the layer computes for all its neurons at once.
inline double sigmoidFromExp(double z, double expMinusAbsZ) {
  return z >= 0 ? 1.0 / (1.0 + expMinusAbsZ) : expMinusAbsZ / (1.0 + expMinusAbsZ);
}
inline double sigmoidOf(double z) { return sigmoidFromExp(z, elementary::exp(-std::fabs(z))); }
inline double tanhOf(double z) { return elementary::tanh(z); }

}  // namespace kelvora
