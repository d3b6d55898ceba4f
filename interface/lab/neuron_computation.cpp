/*
 * Rebuilds one neuron's weighted sum from an inspection and ranks its terms, weight moves and
 * input gradients by magnitude. neuronSum gets its inputs through layerInput and keeps its own z
 * beside the engine's figures, so the two can be compared with valuesAgree. The rankings look at
 * absolute values, so a strong negative counts as much as a strong positive.
 */
#include "interface/lab/neuron_computation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvora {

namespace {

// Positions 0..n−1 ordered by a magnitude, largest first, ties in position order, cut to count.
template <class Magnitude>
std::vector<int> rankedPositions(std::size_t n, std::size_t count, Magnitude magnitude) {
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return magnitude(a) > magnitude(b); });
  if (order.size() > count) order.resize(count);
  return order;
}

}  // namespace

// `y` is the reference that sets the scale: near 1000 the tolerance is 1e-6, near 0.001 it is
// still 1e-9. A NaN on either side never agrees.
bool valuesAgree(double x, double y) { return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(y)); }

// The span points into the inspection, which must outlive it. A layer equal to the number of
// layers is accepted and gives the last layer's activations.
std::span<const double> layerInput(const Inspection& inspection, int layer) {
  if (layer == 0) return inspection.input;
  if (layer < 0 || std::size_t(layer) > inspection.layers.size()) return {};
  return inspection.layers[std::size_t(layer) - 1].a;
}

std::optional<NeuronSum> neuronSum(const Inspection& inspection) {
  const int l = inspection.layer;
  const int k = inspection.neuron;
  // z, a and dz are each checked against the neuron, as nothing here guarantees that they have the
  // same length.
  if (l < 0 || std::size_t(l) >= inspection.layers.size() || k < 0) return std::nullopt;
  const InspectedLayer& layer = inspection.layers[std::size_t(l)];
  if (std::size_t(k) >= layer.z.size() || std::size_t(k) >= layer.a.size() ||
      std::size_t(k) >= layer.dz.size())
    return std::nullopt;
  const std::span<const double> x = layerInput(inspection, l);
  if (x.size() != inspection.weights.size()) return std::nullopt;

  NeuronSum result;
  result.bias = inspection.bias;
  result.dz = layer.dz[std::size_t(k)];
  result.engineZ = layer.z[std::size_t(k)];
  result.engineA = layer.a[std::size_t(k)];
  result.terms.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = inspection.weights[i];
    const double product = w * x[i];
    // As z = Σ wᵢ·xᵢ + b, the derivative of z by wᵢ is xᵢ, hence dz × xᵢ. Inputs 2 and -1 with
    // weights 0.5 and 3 give products 1 and -3; with bias 1, z is -1, and dz = 0.2 gives gradients
    // 0.4 and -0.2.
    result.terms.push_back({int(i), x[i], w, product, result.dz * x[i]});
    result.sum += product;
  }
  result.z = result.sum + result.bias;
  return result;
}

std::vector<NeuronTerm> termsByImportance(std::vector<NeuronTerm> terms) {
  std::stable_sort(terms.begin(), terms.end(), [](const NeuronTerm& a, const NeuronTerm& b) {
    return std::fabs(a.product) > std::fabs(b.product);
  });
  return terms;
}

std::vector<int> largestMoves(const UpdateRecord& update, std::size_t count) {
  // Only positions present in both lists can be compared; a longer list's tail is ignored.
  const std::size_t n = std::min(update.before.size(), update.after.size());
  return rankedPositions(n, count, [&](int i) {
    return std::fabs(update.after[std::size_t(i)] - update.before[std::size_t(i)]);
  });
}

std::vector<int> mostInfluential(const std::vector<double>& inputGradient, std::size_t count) {
  return rankedPositions(inputGradient.size(), count,
                         [&](int i) { return std::fabs(inputGradient[std::size_t(i)]); });
}

QStringList layerInputNames(const std::vector<std::string>& dataInputNames, int layer, int count) {
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    QString name;
    if (layer == 0) {
      if (std::size_t(i) < dataInputNames.size())
        name = QString::fromStdString(dataInputNames[std::size_t(i)]);
    } else {
      // `layer` counts from 0, so it is also the previous layer's number counted from 1: for layer
      // 2, input 0 is neuron 1 of "couche 2".
      name = QStringLiteral("neurone %1 de la couche %2").arg(i + 1).arg(layer);
    }
    names << (name.isEmpty() ? QStringLiteral("entrée %1").arg(i + 1) : name);
  }
  return names;
}

int32_t exampleRowAt(const std::vector<int32_t>& rows, int position) {
  // Must come first: without rows the clamp's upper bound would be -1, below its lower bound,
  // which std::clamp does not allow. With three rows, position 7 gives the last and -4 the first.
  if (rows.empty()) return -1;
  return rows[std::size_t(std::clamp(position, 0, int(rows.size()) - 1))];
}

}  // namespace kelvora
