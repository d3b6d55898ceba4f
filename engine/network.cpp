// One example through the network, in the order the trainer performs it:
//   forward:   for each layer, z = b + W·x (each neuron's sum in input order), a = f(z);
//   loss:      L(a of the last layer, y);
//   backward:  dL/da of the output (or, for softmax + cross-entropy, dz = a - y directly),
//              then for each layer from the last: dz = dL/da · f'(z), gW += dz·xᵀ, gb += dz,
//              and dL/dx = Wᵀ·dz, which is the previous layer's dL/da.
#include "engine/network.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

#include "base/parallel.h"
#include "engine/engine_error.h"
#include "engine/engine_text.h"
#include "engine/kernels.h"
#include "engine/rng.h"

namespace kelvora {

namespace {

// Both limits are checked in the Network constructor before any layer allocates its buffers. The
// message for a bad unit count spells out 1024 as text, so the two must change together.
constexpr int kMaxUnits = 1024;
constexpr double kMaxParameters = 2'000'000;

// --- Activations --------------------------------------------------------------------------

// The element-by-element passes choose without a branch (a ReLU unit is on or off about
// half the time, which a branch would guess wrong as often): z > 0 ? onValue : offValue,
// the chosen value's own bits (NaN and -0 included).
inline double pick(bool on, double onValue, double offValue) {
  const uint64_t keep = uint64_t(0) - uint64_t(on);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(onValue) & keep) |
                               (std::bit_cast<uint64_t>(offValue) & ~keep));
}

// sigmoidFromExp with its numerator chosen first: the same division.
inline double sigmoidOfExp(double z, double expMinusAbsZ) {
  return pick(z >= 0, 1.0, expMinusAbsZ) / (1.0 + expMinusAbsZ);
}

void activate(Activation activation, const double* z, double* a, size_t n) {
  switch (activation) {
    case Activation::linear:
      std::copy(z, z + n, a);
      return;
    case Activation::relu:
      for (size_t j = 0; j < n; ++j) a[j] = pick(z[j] > 0, z[j], 0.0);
      return;
    case Activation::leakyRelu:
      for (size_t j = 0; j < n; ++j) a[j] = pick(z[j] > 0, z[j], kLeakySlope * z[j]);
      return;
    case Activation::sigmoid:
      // The same values as sigmoidOf, the exponentials of the whole layer at once.
      for (size_t j = 0; j < n; ++j) a[j] = -std::fabs(z[j]);
      elementary::expArray(a, a, n);
      for (size_t j = 0; j < n; ++j) a[j] = sigmoidOfExp(z[j], a[j]);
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

// activate for `rows` rows at once, z's rows `stride` apart, a's `n` apart: the same values,
// the exponentials of all the rows in one call.
void activateRows(Activation activation, const double* z, size_t stride, double* a, size_t n, size_t rows) {
  switch (activation) {
    case Activation::linear:
    case Activation::relu:
    case Activation::leakyRelu:
    case Activation::tanh:  // row by row: a row beyond the fast range slows only itself
      for (size_t r = 0; r < rows; ++r) activate(activation, z + r * stride, a + r * n, n);
      return;
    case Activation::sigmoid:
      for (size_t r = 0; r < rows; ++r)
        for (size_t j = 0; j < n; ++j) a[r * n + j] = -std::fabs(z[r * stride + j]);
      elementary::expArray(a, a, rows * n);
      for (size_t r = 0; r < rows; ++r)
        for (size_t j = 0; j < n; ++j) a[r * n + j] = sigmoidOfExp(z[r * stride + j], a[r * n + j]);
      return;
    case Activation::softmax:
      for (size_t r = 0; r < rows; ++r) {
        const double* zr = z + r * stride;
        double* ar = a + r * n;
        double m = -std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < n; ++j)
          if (zr[j] > m) m = zr[j];
        for (size_t j = 0; j < n; ++j) ar[j] = zr[j] - m;
      }
      elementary::expArray(a, a, rows * n);
      for (size_t r = 0; r < rows; ++r) {
        double* ar = a + r * n;
        double s = 0;
        for (size_t j = 0; j < n; ++j) s += ar[j];  // in index order
        for (size_t j = 0; j < n; ++j) ar[j] = ar[j] / s;
      }
      return;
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
      for (size_t j = 0; j < n; ++j) dz[j] = pick(z[j] > 0, g[j], 0.0);
      return;
    case Activation::leakyRelu:
      for (size_t j = 0; j < n; ++j) dz[j] = pick(z[j] > 0, g[j], kLeakySlope * g[j]);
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

// NaN fails the first comparison because it equals nothing, and an infinity passes it but fails a
// bound. That makes the later cast of units to int well defined.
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
      zeroInput_(inSize, 0.0) {
  x = zeroInput_;
}

// The spans point into the layer's vectors, so writing through them changes the layer. Optimizer
// counts on W coming before b for the positions of its moment vectors, and on the name "W" to
// choose which tensor decays.
std::array<ParamTensor, 2> DenseLayer::params() {
  return {ParamTensor{"W", {units, inSize}, 2, W, gW}, ParamTensor{"b", {units, 0}, 1, b, gb}};
}

void DenseLayer::initialize(Rng& rng) {
  // The spread shrinks as the layer gets wider, to keep signals at a similar scale from layer to
  // layer. With 8 inputs and 24 units, a rectifier gets sqrt(2/8) = 0.5 and any other activation
  // sqrt(2/32) = 0.25.
  const bool rectifier = activation == Activation::relu || activation == Activation::leakyRelu;
  const double scale = rectifier ? std::sqrt(2.0 / inSize) : std::sqrt(2.0 / (inSize + units));
  for (double& w : W) w = rng.normal() * scale;  // neuron by neuron, each in input order
  std::fill(b.begin(), b.end(), 0.0);
  weightsChanged();
}

void DenseLayer::weightsChanged() {}

const std::vector<double>& DenseLayer::forward(std::span<const double> input) {
  x = input;
  kernels::active().weightedSums(W.data(), b.data(), units, inSize, x.data(), z.data());
  activate(activation, z.data(), a.data(), size_t(units));
  return a;
}

void DenseLayer::backward(std::span<const double> gradOut, std::span<double> gradIn) {
  // Reads z and a as the last forward left them, so another forward in between would give the
  // gradient of the wrong example.
  activationGradient(activation, gradOut.data(), z.data(), a.data(), dz.data(), size_t(units));
  backwardFromDz(gradIn);
}

void DenseLayer::backwardFromDz(std::span<double> gradIn) {
  const kernels::KernelSet& k = kernels::active();
  gradientsZero_ = false;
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
  // x moves on to each layer's own a, so after the pass every layer past the first has its x
  // pointing at its predecessor's buffer. The backward pass reads its inputs through these views.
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
      // For p = [1, 3] and y = [0, 1] the squares are 1 and 4, and the loss is 5 / 2 = 2.5.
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
  // backwardLayer makes the same choice on fused_: it takes the last layer's dz as already set, or
  // else reads dOut. The two must stay in agreement.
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
      // Uses the same floor as the loss, which keeps the quotient finite: y = 1 with p = 0 gives
      // -1e12. A zero target contributes nothing, as in lossOf.
      for (size_t i = 0; i < k; ++i)
        gradient[i] = y[i] == 0 ? 0.0 : -y[i] / std::max(p[i], kProbabilityFloor);
      return;
    case Loss::mse:
      // For p = [1, 3] and y = [0, 1] this gives [1, 2]. The division by k matches the mean taken
      // in lossOf.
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
  // The test reads l before the decrement, so the unsigned index runs from the last layer down to
  // 0 and stops without wrapping.
  for (size_t l = layers.size(); l-- > 0;) backwardLayer(l, wantInputGradient);
}

void Network::zeroGrad() {
  for (auto& layer : layers) {
    if (layer.gradientsZero_) continue;
    std::fill(layer.gW.begin(), layer.gW.end(), 0.0);
    std::fill(layer.gb.begin(), layer.gb.end(), 0.0);
    layer.gradientsZero_ = true;
  }
}

std::vector<double> Network::flatten() const {
  std::vector<double> values;
  values.reserve(parameterCount());
  // loadFlat walks the same order, and saved parameters depend on it. For 2 inputs and layers of 3
  // and 1 units the runs are 6, 3, 3 and 1 values, 13 in all.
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
    // Without this the forward pass would go on using the old weights from the padded copies.
    layer.weightsChanged();
  }
}

// --- Several rows at once -------------------------------------------------------------------

RowBatch::RowBatch(const Network& network, int rowCapacity)
    : capacity(std::max(rowCapacity, 1)),
      inputSize(network.spec.inputSize),
      lanes((capacity + 7) / 8 * 8),
      input(size_t(capacity) * size_t(inputSize), 0.0),
      dOut(size_t(capacity) * size_t(network.outputSize()), 0.0) {
  int widest = inputSize;
  for (const DenseLayer& layer : network.layers) {
    Layer& l = layers.emplace_back();
    l.units = layer.units;
    l.stride = (layer.units + 7) / 8 * 8;
    l.z.assign(size_t(capacity) * size_t(l.stride), 0.0);
    l.a.assign(size_t(capacity) * size_t(l.units), 0.0);
    l.dz.assign(size_t(capacity) * size_t(l.units), 0.0);
    l.gradIn.assign(size_t(capacity) * size_t(layer.inSize), 0.0);
    widest = std::max(widest, layer.units);
  }
  for (auto& buffer : featureMajor) buffer.assign(size_t(widest) * size_t(lanes), 0.0);
  gradientBlock.assign(size_t(kSinkBlock) * size_t(widest), 0.0);
}

namespace {

// to[i·lanes + r] = from[r·fromStride + i] for r < rows and i < count, 0 in the lanes from
// rows on: a block of rows at a time, so that both sides are read and written in lines.
void toFeatureMajor(const double* from, int fromStride, int rows, int count, int lanes, double* to) {
  constexpr int kBlock = 8;
  for (int r0 = 0; r0 < lanes; r0 += kBlock) {
    const int r1 = std::min(rows, r0 + kBlock);
    for (int i = 0; i < count; ++i) {
      double* out = to + size_t(i) * lanes + r0;
      int r = r0;
      for (; r < r1; ++r) out[r - r0] = from[size_t(r) * fromStride + i];
      for (; r < r0 + kBlock; ++r) out[r - r0] = 0.0;
    }
  }
}

// The other way: to[r·toStride + j] = from[j·lanes + r] for r < rows and j < count.
void toRowMajor(const double* from, int lanes, int rows, int count, double* to, int toStride) {
  for (int r = 0; r < rows; ++r) {
    double* out = to + size_t(r) * toStride;
    for (int j = 0; j < count; ++j) out[j] = from[size_t(j) * lanes + r];
  }
}

}  // namespace

// The start of part p of `parts` over n outputs, on a multiple of `align`.
static int partStart(int n, int parts, int p, int align) {
  if (p >= parts) return n;
  return std::min(n, int(int64_t(n) * p / parts / align * align));
}

void DenseLayer::forwardRows(const double* Xt, int lanes, int rows, double* sumsT, double* sums,
                             double* out) const {
  const kernels::KernelSet& k = kernels::active();
  // With several threads, each takes a range of neurons: a neuron's sums are one thread's.
  const int parts = parallel::partsFor(double(units) * inSize * lanes, units, 48);
  if (parts == 1) {
    k.weightedSumsRows(W.data(), b.data(), units, inSize, Xt, lanes, sumsT);
  } else {
    parallel::forEach(parts, [&](int p) {
      const int j0 = partStart(units, parts, p, 6), j1 = partStart(units, parts, p + 1, 6);
      if (j1 > j0)
        k.weightedSumsRows(W.data() + size_t(j0) * inSize, b.data() + j0, j1 - j0, inSize, Xt, lanes,
                           sumsT + size_t(j0) * lanes);
    });
  }
  const int stride = (units + 7) / 8 * 8;
  toRowMajor(sumsT, lanes, rows, units, sums, stride);
  activateRows(activation, sums, size_t(stride), out, size_t(units), size_t(rows));
}

void Network::forwardRows(RowBatch& batch, int rows) const {
  const int lanes = (rows + 7) / 8 * 8;
  double* in = batch.featureMajor[0].data();
  double* sums = batch.featureMajor[1].data();
  toFeatureMajor(batch.input.data(), spec.inputSize, rows, spec.inputSize, lanes, in);
  for (size_t l = 0; l < layers.size(); ++l) {
    RowBatch::Layer& b = batch.layers[l];
    layers[l].forwardRows(in, lanes, rows, sums, b.z.data(), b.a.data());
    if (l + 1 < layers.size()) {
      // This layer's activations are the next one's input; its sums are no longer needed.
      toFeatureMajor(b.a.data(), b.units, rows, b.units, lanes, sums);
      std::swap(in, sums);
    }
  }
}

void Network::outputGradientRow(RowBatch& batch, int r, std::span<const double> y) const {
  RowBatch::Layer& last = batch.layers.back();
  // Must have run for each row that backwardRows will take, after forwardRows has filled the
  // outputs. A skipped row would contribute whatever its slot held before.
  outputGradientOf(
      batch.output(r), y,
      fused_ ? last.dz.data() + size_t(r) * last.units : batch.dOut.data() + size_t(r) * last.units);
}

void Network::deltaRows(RowBatch& batch, size_t l, int rows) const {
  const DenseLayer& layer = layers[l];
  RowBatch::Layer& b = batch.layers[l];
  const bool last = l + 1 == layers.size();
  if (last && fused_) return;  // set directly by outputGradientRow
  const double* g = last ? batch.dOut.data() : batch.layers[l + 1].gradIn.data();
  for (int r = 0; r < rows; ++r) {
    const size_t at = size_t(r) * size_t(b.units);
    activationGradient(layer.activation, g + at, b.z.data() + size_t(r) * b.stride, b.a.data() + at,
                       b.dz.data() + at, size_t(b.units));
  }
}

void Network::accumulateRows(RowBatch& batch, size_t l, int rows) {
  const kernels::KernelSet& k = kernels::active();
  DenseLayer& layer = layers[l];
  const bool cleared = layer.gradientsZero_;
  layer.gradientsZero_ = false;
  RowBatch::Layer& b = batch.layers[l];
  const double* x = l == 0 ? batch.input.data() : batch.layers[l - 1].a.data();
  const double work = double(rows) * layer.units * layer.inSize;
  // With several threads, each takes a range of neurons (their gradient rows), then a range
  // of rows (their input gradients): every sum stays one thread's.
  const int neuronParts = parallel::partsFor(work, layer.units, 8);
  parallel::forEach(neuronParts, [&](int p) {
    const int j0 = partStart(layer.units, neuronParts, p, 1), j1 = partStart(layer.units, neuronParts, p + 1, 1);
    if (j1 > j0)
      k.accumulateParameterGradientsRows(b.dz.data() + j0, b.units, x, layer.inSize, rows, j1 - j0, layer.inSize,
                                         layer.gW.data() + size_t(j0) * layer.inSize, layer.gb.data() + j0,
                                         cleared);
  });
  if (l > 0) {
    const int rowParts = parallel::partsFor(work, rows, 4);
    parallel::forEach(rowParts, [&](int p) {
      const int r0 = partStart(rows, rowParts, p, 4), r1 = partStart(rows, rowParts, p + 1, 4);
      if (r1 > r0)
        k.inputGradientSumsRows(layer.W.data(), b.dz.data() + size_t(r0) * b.units, b.units, r1 - r0, layer.units,
                                layer.inSize, b.gradIn.data() + size_t(r0) * layer.inSize, layer.inSize, false);
    });
  }
}

// A block of neurons at a time: their weight gradients (into the block buffer, +0 as the sink
// leaves it), their share of the input gradients (in neuron order, each block going on from
// the sums the blocks before left), then the sink, while their weights are still in the caches.
void Network::sinkRows(RowBatch& batch, size_t l, int rows, GradientSink& sink) {
  const kernels::KernelSet& k = kernels::active();
  DenseLayer& layer = layers[l];
  RowBatch::Layer& b = batch.layers[l];
  const double* x = l == 0 ? batch.input.data() : batch.layers[l - 1].a.data();
  double* gW = batch.gradientBlock.data();
  const size_t inSize = size_t(layer.inSize);
  for (int j0 = 0; j0 < layer.units; j0 += RowBatch::kSinkBlock) {
    const int n = std::min(RowBatch::kSinkBlock, layer.units - j0);
    k.accumulateParameterGradientsRows(b.dz.data() + j0, b.units, x, layer.inSize, rows, n, layer.inSize, gW,
                                       layer.gb.data() + j0, true);
    if (l > 0)
      k.inputGradientSumsRows(layer.W.data() + size_t(j0) * inSize, b.dz.data() + j0, b.units, rows, n,
                              layer.inSize, b.gradIn.data(), layer.inSize, j0 > 0);
    sink.take(l, j0, j0 + n, gW, layer.gb.data() + j0);
  }
}

bool Network::backwardRows(RowBatch& batch, int rows, GradientSink* sink) {
  bool sinking = sink != nullptr && parallel::threads() == 1;
  for (const DenseLayer& layer : layers) sinking = sinking && layer.gradientsZero_;
  for (size_t l = layers.size(); l-- > 0;) {
    deltaRows(batch, l, rows);
    if (sinking)
      sinkRows(batch, l, rows, *sink);
    else
      accumulateRows(batch, l, rows);
  }
  return sinking;
}

void Network::adoptRow(const RowBatch& batch, int r, std::span<const double> input) {
  for (size_t l = 0; l < layers.size(); ++l) {
    DenseLayer& layer = layers[l];
    const RowBatch::Layer& b = batch.layers[l];
    const size_t at = size_t(r) * size_t(b.units);
    std::copy_n(b.z.begin() + long(size_t(r) * b.stride), b.units, layer.z.begin());
    std::copy_n(b.a.begin() + long(at), b.units, layer.a.begin());
    std::copy_n(b.dz.begin() + long(at), b.units, layer.dz.begin());
    // Deeper layers view the network's own a, copied from row r, and not the batch, so the batch
    // can be refilled without disturbing them.
    layer.x = l == 0 ? input : std::span<const double>(layers[l - 1].a);
    if (l > 0) std::copy_n(b.gradIn.begin() + long(size_t(r) * layer.inSize), layer.inSize, dIn[l].begin());
  }
  // In the fused case outputGradient leaves dOut alone too, so there is nothing to carry over.
  if (!fused_) std::copy_n(batch.dOut.begin() + long(size_t(r) * dOut.size()), dOut.size(), dOut.begin());
}

Network Network::clone() const {
  // Building from spec gives the copy its own buffers and views; loadFlat then fills the
  // parameters and refreshes the padded copies.
  Network copy(spec);
  copy.loadFlat(flatten());
  return copy;
}

}  // namespace kelvora
