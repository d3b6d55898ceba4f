// One example through the network, in the order the trainer performs it:
//   forward:   for each layer, z = b + W·x (each neuron's sum in input order), a = f(z);
//   loss:      L(a of the last layer, y);
//   backward:  dL/da of the output (or, for softmax + cross-entropy, dz = a - y directly),
//              then for each layer from the last: dz = dL/da · f'(z), gW += dz·xᵀ, gb += dz,
//              and dL/dx = Wᵀ·dz, which is the previous layer's dL/da.
#include "engine/network.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine_error.h"
#include "engine/engine_text.h"
#include "engine/kernels.h"
#include "engine/rng.h"

namespace kelvora {

namespace {

constexpr int kMaxUnits = 1024;
constexpr double kMaxParameters = 2'000'000;

// --- Activations --------------------------------------------------------------------------

void activate(Activation activation, const double* z, double* a, size_t n) {
  switch (activation) {
    case Activation::linear:
      std::copy(z, z + n, a);
      return;
    case Activation::relu:
      for (size_t j = 0; j < n; ++j) a[j] = reluOf(z[j]);
      return;
    case Activation::leakyRelu:
      for (size_t j = 0; j < n; ++j) a[j] = leakyReluOf(z[j]);
      return;
    case Activation::sigmoid:
      // The same values as sigmoidOf, the exponentials of the whole layer at once.
      for (size_t j = 0; j < n; ++j) a[j] = -std::fabs(z[j]);
      elementary::expArray(a, a, n);
      for (size_t j = 0; j < n; ++j) a[j] = sigmoidFromExp(z[j], a[j]);
      return;
    case Activation::tanh:
      elementary::tanhArray(z, a, n);
      return;
    case Activation::softmax: {
      // Shifted by the largest score so that no exponential overflows.
      double m = -std::numeric_limits<double>::infinity();
      for (size_t j = 0; j < n; ++j)
        if (z[j] > m) m = z[j];
      for (size_t j = 0; j < n; ++j) a[j] = z[j] - m;
      elementary::expArray(a, a, n);
      double s = 0;
      for (size_t j = 0; j < n; ++j) s += a[j];  // in index order
      for (size_t j = 0; j < n; ++j) a[j] = a[j] / s;
      return;
    }
  }
}

// dz = dL/dz from g = dL/da, the layer's z and a.
void activationGradient(Activation activation, const double* g, const double* z, const double* a, double* dz,
                        size_t n) {
  switch (activation) {
    case Activation::linear:
      std::copy(g, g + n, dz);
      return;
    case Activation::relu:
      for (size_t j = 0; j < n; ++j) dz[j] = z[j] > 0 ? g[j] : 0.0;
      return;
    case Activation::leakyRelu:
      for (size_t j = 0; j < n; ++j) dz[j] = z[j] > 0 ? g[j] : kLeakySlope * g[j];
      return;
    case Activation::sigmoid:
      for (size_t j = 0; j < n; ++j) dz[j] = g[j] * a[j] * (1 - a[j]);
      return;
    case Activation::tanh:
      for (size_t j = 0; j < n; ++j) dz[j] = g[j] * (1 - a[j] * a[j]);
      return;
    case Activation::softmax: {
      // The full Jacobian product: dzⱼ = aⱼ·(gⱼ - Σₖ aₖ·gₖ).
      double d = 0;
      for (size_t k = 0; k < n; ++k) d += a[k] * g[k];
      for (size_t j = 0; j < n; ++j) dz[j] = a[j] * (g[j] - d);
      return;
    }
  }
}

bool isWholeCount(double v, double lo, double hi) { return v == std::trunc(v) && v >= lo && v <= hi; }

}  // namespace

// --- DenseLayer ---------------------------------------------------------------------------

DenseLayer::DenseLayer(LayerSpec layerSpec, int inputCount)
    : spec(std::move(layerSpec)),
      inSize(inputCount),
      units(int(spec.units)),
      activation(activationFromName(spec.activation).value_or(Activation::linear)),
      W(size_t(units) * inSize, 0.0),
      b(units, 0.0),
      gW(W.size(), 0.0),
      gb(units, 0.0),
      z(units, 0.0),
      a(units, 0.0),
      dz(units, 0.0),
      stride_((units + 7) / 8 * 8),
      inputMajorW_(size_t(inSize) * size_t(stride_), 0.0),
      paddedBias_(size_t(stride_), 0.0),
      paddedSums_(size_t(stride_), 0.0),
      zeroInput_(inSize, 0.0) {
  x = zeroInput_;
}

std::array<ParamTensor, 2> DenseLayer::params() {
  return {ParamTensor{"W", {units, inSize}, 2, W, gW}, ParamTensor{"b", {units, 0}, 1, b, gb}};
}

void DenseLayer::initialize(Rng& rng) {
  const bool rectifier = activation == Activation::relu || activation == Activation::leakyRelu;
  const double scale = rectifier ? std::sqrt(2.0 / inSize) : std::sqrt(2.0 / (inSize + units));
  for (double& w : W) w = rng.normal() * scale;  // neuron by neuron, each in input order
  std::fill(b.begin(), b.end(), 0.0);
  weightsChanged();
}

void DenseLayer::weightsChanged() {
  for (int j = 0; j < units; ++j)
    for (int i = 0; i < inSize; ++i) inputMajorW_[size_t(i) * stride_ + j] = W[size_t(j) * inSize + i];
  std::copy(b.begin(), b.end(), paddedBias_.begin());
}

const std::vector<double>& DenseLayer::forward(std::span<const double> input) {
  x = input;
  kernels::active().weightedSums(inputMajorW_.data(), stride_, inSize, x.data(), paddedBias_.data(),
                                 paddedSums_.data());
  std::copy(paddedSums_.begin(), paddedSums_.begin() + units, z.begin());
  activate(activation, z.data(), a.data(), size_t(units));
  return a;
}

void DenseLayer::backward(std::span<const double> gradOut, std::span<double> gradIn) {
  activationGradient(activation, gradOut.data(), z.data(), a.data(), dz.data(), size_t(units));
  backwardFromDz(gradIn);
}

void DenseLayer::backwardFromDz(std::span<double> gradIn) {
  const kernels::KernelSet& k = kernels::active();
  k.accumulateParameterGradients(dz.data(), x.data(), units, inSize, gW.data(), gb.data());
  if (!gradIn.empty()) k.inputGradientSums(W.data(), dz.data(), units, inSize, gradIn.data());
}

// --- Network ------------------------------------------------------------------------------

Network::Network(const ModelSpec& modelSpec) : spec(modelSpec) {
  if (spec.inputSize < 1)
    throw EngineError("Le réseau attend " + plainNumber(spec.inputSize) +
                      " entrée : il lui en faut au moins une.");
  if (spec.layers.empty()) throw EngineError("Le réseau n’a aucune couche.");
  for (size_t l = 0; l < spec.layers.size(); ++l) {
    const LayerSpec& layer = spec.layers[l];
    if (isDropout(layer)) {
      if (!validDropoutRate(layer.rate))
        throw EngineError("Couche " + std::to_string(l + 1) + " : " + dropoutRateProblem(layer.rate) + ".");
      if (l + 1 == spec.layers.size())
        throw EngineError("Couche " + std::to_string(l + 1) +
                          " : un dropout ne peut pas être la couche de sortie.");
      continue;
    }
    if (layer.kind != "dense")
      throw EngineError("Type de couche « " + layer.kind + " » non pris en charge par le moteur.");
    if (!isWholeCount(layer.units, 1, kMaxUnits))
      throw EngineError("Couche " + std::to_string(l + 1) + " : " + plainNumber(layer.units) +
                        " neurones, il en faut un nombre entier entre 1 et 1024.");
    if (!activationFromName(layer.activation))
      throw EngineError("Activation inconnue : " + layer.activation + ".");
  }
  if (spec.loss == "crossEntropy")
    loss_ = Loss::crossEntropy;
  else if (spec.loss == "mse")
    loss_ = Loss::mse;
  else if (spec.loss == "mae")
    loss_ = Loss::mae;
  else
    throw EngineError("Perte inconnue : " + spec.loss + ".");
  const double count = specParameterCount(spec);
  if (count > kMaxParameters)
    throw EngineError(groupedNumber(count) + " paramètres : la limite du moteur CPU est " +
                      groupedNumber(kMaxParameters) + ".");

  int inSize = spec.inputSize;
  layers.reserve(spec.layers.size());
  std::vector<int> widths;
  for (const LayerSpec& layer : spec.layers) {
    if (isDropout(layer)) continue;
    layers.emplace_back(layer, inSize);
    dIn.emplace_back(size_t(inSize), 0.0);
    widths.push_back(inSize);
    inSize = layers.back().units;
  }
  dOut.assign(size_t(inSize), 0.0);
  dropout.build(spec, widths);
  fused_ = loss_ == Loss::crossEntropy && layers.back().activation == Activation::softmax;
}

Network Network::create(const ModelSpec& spec, Rng& rng) {
  Network network(spec);
  for (auto& layer : network.layers) layer.initialize(rng);  // the spare normal carries over
  return network;
}

size_t Network::parameterCount() const {
  size_t count = 0;
  for (const auto& layer : layers) count += layer.W.size() + layer.b.size();
  return count;
}

const std::vector<double>& Network::forwardLayer(size_t l, std::span<const double> input) {
  return layers[l].forward(dropout.apply(l, input));
}

const std::vector<double>& Network::forward(std::span<const double> input) {
  std::span<const double> x = input;
  for (auto& layer : layers) x = layer.forward(x);
  return output();
}

double Network::loss(std::span<const double> y) const { return lossOf(output(), y); }

double Network::lossOf(std::span<const double> p, std::span<const double> y) const {
  const size_t k = p.size();
  double sum = 0;
  switch (loss_) {
    case Loss::crossEntropy:
      // Not divided by k: with a one-hot target it is -ln(probability of the true class),
      // at most -ln(1e-12) thanks to the floor.
      for (size_t i = 0; i < k; ++i)
        if (y[i] != 0) sum -= y[i] * elementary::log(std::max(p[i], kProbabilityFloor));
      return sum;
    case Loss::mse:
      for (size_t i = 0; i < k; ++i) {
        const double d = p[i] - y[i];
        sum += d * d;
      }
      return sum / double(k);
    case Loss::mae:
      for (size_t i = 0; i < k; ++i) sum += std::fabs(p[i] - y[i]);
      return sum / double(k);
  }
  return sum;
}

void Network::outputGradient(std::span<const double> y) {
  DenseLayer& last = layers.back();
  outputGradientOf(last.a, y, fused_ ? last.dz.data() : dOut.data());
}

void Network::outputGradientOf(std::span<const double> p, std::span<const double> y, double* gradient) const {
  const size_t k = p.size();
  if (fused_) {
    // Softmax followed by cross-entropy: the product of the two derivatives is simply a - y.
    for (size_t j = 0; j < k; ++j) gradient[j] = p[j] - y[j];
    return;
  }
  switch (loss_) {
    case Loss::crossEntropy:
      for (size_t i = 0; i < k; ++i)
        gradient[i] = y[i] == 0 ? 0.0 : -y[i] / std::max(p[i], kProbabilityFloor);
      return;
    case Loss::mse:
      for (size_t i = 0; i < k; ++i) gradient[i] = 2 * (p[i] - y[i]) / double(k);
      return;
    case Loss::mae:
      for (size_t i = 0; i < k; ++i) {
        const double d = p[i] - y[i];
        const double sign = d > 0 ? 1.0 : d < 0 ? -1.0 : d == 0 ? 0.0 : d;  // NaN stays NaN
        gradient[i] = sign / double(k);
      }
      return;
  }
}

void Network::backwardLayer(size_t l, bool wantInputGradient) {
  DenseLayer& layer = layers[l];
  // Training never needs the gradient with respect to the data itself.
  std::span<double> gradIn;
  if (l > 0 || wantInputGradient) gradIn = dIn[l];
  const bool last = l + 1 == layers.size();
  if (last && fused_)
    layer.backwardFromDz(gradIn);  // dz was set by outputGradient
  else
    layer.backward(last ? std::span<const double>(dOut) : std::span<const double>(dIn[l + 1]), gradIn);
  if (!gradIn.empty()) dropout.applyToGradient(l, gradIn);
}

void Network::backward(std::span<const double> target, bool wantInputGradient) {
  outputGradient(target);
  for (size_t l = layers.size(); l-- > 0;) backwardLayer(l, wantInputGradient);
}

void Network::zeroGrad() {
  for (auto& layer : layers) {
    std::fill(layer.gW.begin(), layer.gW.end(), 0.0);
    std::fill(layer.gb.begin(), layer.gb.end(), 0.0);
  }
}

std::vector<double> Network::flatten() const {
  std::vector<double> values;
  values.reserve(parameterCount());
  for (const auto& layer : layers) {
    values.insert(values.end(), layer.W.begin(), layer.W.end());
    values.insert(values.end(), layer.b.begin(), layer.b.end());
  }
  return values;
}

void Network::loadFlat(std::span<const double> values) {
  if (values.size() != parameterCount()) throw EngineError("Nombre de paramètres incohérent");
  const double* from = values.data();
  for (auto& layer : layers) {
    std::copy(from, from + layer.W.size(), layer.W.begin());
    from += layer.W.size();
    std::copy(from, from + layer.b.size(), layer.b.begin());
    from += layer.b.size();
    layer.weightsChanged();
  }
}

// --- Several rows at once -------------------------------------------------------------------

RowBatch::RowBatch(const Network& network, int rowCapacity)
    : capacity(std::max(rowCapacity, 1)),
      inputSize(network.spec.inputSize),
      input(size_t(capacity) * size_t(inputSize), 0.0),
      dOut(size_t(capacity) * size_t(network.outputSize()), 0.0) {
  for (const DenseLayer& layer : network.layers) {
    Layer& l = layers.emplace_back();
    l.units = layer.units;
    l.stride = (layer.units + 7) / 8 * 8;
    l.z.assign(size_t(capacity) * size_t(l.stride), 0.0);
    l.a.assign(size_t(capacity) * size_t(l.units), 0.0);
    l.dz.assign(size_t(capacity) * size_t(l.units), 0.0);
    l.gradIn.assign(size_t(capacity) * size_t(layer.inSize), 0.0);
  }
}

void DenseLayer::forwardRows(const double* X, int xStride, int rows, double* sums, double* out) const {
  kernels::active().weightedSumsRows(inputMajorW_.data(), stride_, inSize, X, xStride, rows,
                                     paddedBias_.data(), sums);
  for (int r = 0; r < rows; ++r)
    activate(activation, sums + size_t(r) * stride_, out + size_t(r) * units, size_t(units));
}

void Network::forwardRows(RowBatch& batch, int rows) const {
  const double* x = batch.input.data();
  int xStride = spec.inputSize;
  for (size_t l = 0; l < layers.size(); ++l) {
    RowBatch::Layer& b = batch.layers[l];
    layers[l].forwardRows(x, xStride, rows, b.z.data(), b.a.data());
    x = b.a.data();
    xStride = b.units;
  }
}

void Network::outputGradientRow(RowBatch& batch, int r, std::span<const double> y) const {
  RowBatch::Layer& last = batch.layers.back();
  outputGradientOf(
      batch.output(r), y,
      fused_ ? last.dz.data() + size_t(r) * last.units : batch.dOut.data() + size_t(r) * last.units);
}

void Network::backwardRows(RowBatch& batch, int rows) {
  const kernels::KernelSet& k = kernels::active();
  for (size_t l = layers.size(); l-- > 0;) {
    DenseLayer& layer = layers[l];
    RowBatch::Layer& b = batch.layers[l];
    const bool last = l + 1 == layers.size();
    if (!(last && fused_)) {
      const double* g = last ? batch.dOut.data() : batch.layers[l + 1].gradIn.data();
      for (int r = 0; r < rows; ++r) {
        const size_t at = size_t(r) * size_t(b.units);
        activationGradient(layer.activation, g + at, b.z.data() + size_t(r) * b.stride, b.a.data() + at,
                           b.dz.data() + at, size_t(b.units));
      }
    }
    const double* x = l == 0 ? batch.input.data() : batch.layers[l - 1].a.data();
    k.accumulateParameterGradientsRows(b.dz.data(), b.units, x, layer.inSize, rows, layer.units, layer.inSize,
                                       layer.gW.data(), layer.gb.data());
    if (l > 0)
      k.inputGradientSumsRows(layer.W.data(), b.dz.data(), b.units, rows, layer.units, layer.inSize,
                              b.gradIn.data(), layer.inSize);
  }
}

void Network::adoptRow(const RowBatch& batch, int r, std::span<const double> input) {
  for (size_t l = 0; l < layers.size(); ++l) {
    DenseLayer& layer = layers[l];
    const RowBatch::Layer& b = batch.layers[l];
    const size_t at = size_t(r) * size_t(b.units);
    std::copy_n(b.z.begin() + long(size_t(r) * b.stride), b.units, layer.z.begin());
    std::copy_n(b.a.begin() + long(at), b.units, layer.a.begin());
    std::copy_n(b.dz.begin() + long(at), b.units, layer.dz.begin());
    layer.x = l == 0 ? input : std::span<const double>(layers[l - 1].a);
    if (l > 0) std::copy_n(b.gradIn.begin() + long(size_t(r) * layer.inSize), layer.inSize, dIn[l].begin());
  }
  if (!fused_) std::copy_n(batch.dOut.begin() + long(size_t(r) * dOut.size()), dOut.size(), dOut.begin());
}

Network Network::clone() const {
  Network copy(spec);
  copy.loadFlat(flatten());
  return copy;
}

}  // namespace kelvora
