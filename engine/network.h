// The feed-forward network: dense layers, their forward and backward passes, and the flat
// parameter vector that every saved run and model carries.
//
// Every buffer is allocated once, when the network is built; forward, loss, outputGradient,
// backwardLayer, backward and zeroGrad allocate nothing. Matrices are flat row-major
// vectors of doubles. Sums are taken in a fixed order (written in network.cpp and, for the
// inner loops, in kernels.h), so the same inputs give the same bits wherever the network
// runs: on the engine thread while training, and on the interface thread to re-check a
// recorded run.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "engine/activation.h"
#include "engine/dropout.h"
#include "engine/model_spec.h"

namespace kelvora {

class Rng;

// One parameter tensor of a layer, as a view on the layer's own numbers.
struct ParamTensor {
  std::string_view name;     // "W" or "b"
  std::array<int, 2> shape;  // [units, inSize] for W; [units, 0] for b (rank 1)
  int rank;                  // 2 for W, 1 for b
  std::span<double> data;
  std::span<double> grad;
};

class DenseLayer {
 public:
  // Weights and biases zero. The LayerSpec must describe a valid dense layer (Network checks it).
  DenseLayer(LayerSpec spec, int inSize);
  DenseLayer(DenseLayer&&) noexcept = default;
  DenseLayer& operator=(DenseLayer&&) noexcept = default;
  DenseLayer(const DenseLayer&) = delete;
  DenseLayer& operator=(const DenseLayer&) = delete;

  LayerSpec spec;
  int inSize;
  int units;
  Activation activation;

  std::vector<double> W;   // units x inSize; weight (j, i) at j * inSize + i
  std::vector<double> b;   // units
  std::vector<double> gW;  // accumulated dL/dW until zeroGrad
  std::vector<double> gb;  // accumulated dL/db
  std::vector<double> z;   // pre-activations of the last forward pass
  std::vector<double> a;   // activations of the last forward pass: the layer's output
  std::vector<double> dz;  // dL/dz of the last backward pass
  // The input of the last forward pass, not a copy: the previous layer's a, or the row the
  // caller passed to the first layer (which must outlive the backward pass that follows).
  // Before any forward pass, a zero vector.
  std::span<const double> x;

  const std::vector<double>& output() const { return a; }
  std::array<ParamTensor, 2> params();

  // Weights drawn from rng.normal() scaled for the activation, in W's order; biases 0.
  void initialize(Rng& rng);
  const std::vector<double>& forward(std::span<const double> input);
  // dz from the upstream gradient dL/da, then backwardFromDz. An empty gradIn means none.
  void backward(std::span<const double> gradOut, std::span<double> gradIn = {});
  void backwardFromDz(std::span<double> gradIn = {});

  // The kernels read W and b where they are, so nothing needs rebuilding after they are
  // written directly; kept so that whoever writes them can say so.
  void weightsChanged();

  // forward for the examples of `lanes` lanes at once, read feature by feature (example r's
  // input i at Xt[i·lanes + r], lanes a multiple of 8): the pre-activations into sumsT
  // (units x lanes, the same way round), then for the first `rows` examples the
  // pre-activations into sums (rows x units rounded up to 8) and the activations into out
  // (rows x units). Each row gets the bits forward would give it; the layer's own buffers
  // are left as they are.
  void forwardRows(const double* Xt, int lanes, int rows, double* sumsT, double* sums, double* out) const;

  // Called when gW and gb are known to be all zero (the optimizer clears them as it
  // updates), so that zeroGrad need not clear them again.
  void gradientsCleared() { gradientsZero_ = true; }

 private:
  friend class Network;
  std::vector<double> zeroInput_;  // what x shows before the first forward pass
  bool gradientsZero_ = true;      // gW and gb hold nothing since the last clearing
};

class Network;

// Takes a layer's gradients block of neurons by block as backwardRows finishes them, to update
// those neurons while their numbers are still in the caches.
class GradientSink {
 public:
  // The gradients of neurons [j0, j1) of layer `layer`: gW holds their weight gradients
  // ((j1 - j0) x inSize, not the layer's own buffer), gb their bias gradients (the layer's gb
  // from j0). The sink must leave both all +0, as the optimizer's updates do; it may change
  // those neurons' weights and biases, which backwardRows no longer reads.
  virtual void take(size_t layer, int j0, int j1, double* gW, double* gb) = 0;

 protected:
  ~GradientSink() = default;
};

// Buffers for taking up to `capacity` examples through a network's layers together: the
// rows of a batch while training, or of a part being evaluated.
struct RowBatch {
  RowBatch(const Network& network, int capacity);

  struct Layer {
    int units = 0;
    int stride = 0;              // units rounded up to a multiple of 8
    std::vector<double> z;       // capacity x stride: pre-activations
    std::vector<double> a;       // capacity x units: activations
    std::vector<double> dz;      // capacity x units: dL/dz
    std::vector<double> gradIn;  // capacity x inSize: dL/d(input)
  };
  int capacity;
  int inputSize;
  int lanes;                  // capacity rounded up to a multiple of 8
  std::vector<double> input;  // capacity x inputSize: the rows to take through, filled by the caller
  // A layer's input and its sums feature by feature (lanes values per feature), for the
  // forward kernel; the two swap from layer to layer.
  std::vector<double> featureMajor[2];
  std::vector<double> dOut;   // capacity x outputs: dL/d(output), unless the last layer is fused
  std::vector<Layer> layers;
  // The neurons a GradientSink is given at a time, and their weight gradients (all +0 between
  // two blocks).
  static constexpr int kSinkBlock = 64;
  std::vector<double> gradientBlock;

  std::span<const double> output(int r) const {
    const Layer& last = layers.back();
    return {last.a.data() + size_t(r) * size_t(last.units), size_t(last.units)};
  }
};

class Network {
 public:
  // Builds the layers with zero weights. Fails with an EngineError (French message) for a
  // layer kind other than "dense" and "dropout", an unknown activation or loss, a unit count
  // that is not a whole number from 1 to 1024, a dropout rate outside 0 to 0.9, a dropout as
  // the last layer, no input or no layer, or more than 2 000 000 parameters. `layers` holds
  // the dense layers only; the dropout layers are the stages of `dropout`.
  explicit Network(const ModelSpec& spec);
  // Construction, then every layer initialised in order from the one generator.
  static Network create(const ModelSpec& spec, Rng& rng);

  Network(Network&&) noexcept = default;
  Network& operator=(Network&&) noexcept = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  ModelSpec spec;
  std::vector<DenseLayer> layers;
  // The masks of the current training example, drawn by the trainer. forwardLayer and
  // backwardLayer (the trainer's phases) apply them once drawn; forward, the several-rows
  // passes and a clone never do.
  Dropout dropout;
  std::vector<std::vector<double>> dIn;  // per layer: dL/d(its input), of its inSize
  std::vector<double> dOut;              // dL/d(network output)

  int outputSize() const { return layers.back().units; }
  const std::vector<double>& output() const { return layers.back().a; }
  // The loss is cross-entropy and the last layer a softmax: the output gradient is then
  // set directly on the last layer's dz as a - y.
  bool fusedSoftmaxCrossEntropy() const { return fused_; }
  size_t parameterCount() const;

  const std::vector<double>& forwardLayer(size_t l, std::span<const double> input);
  // The network as it predicts: no dropout.
  const std::vector<double>& forward(std::span<const double> input);
  double loss(std::span<const double> target) const;
  void outputGradient(std::span<const double> target);
  void backwardLayer(size_t l, bool wantInputGradient = false);
  void backward(std::span<const double> target, bool wantInputGradient = false);
  // dL/d(network input); meaningful after backward(..., true).
  const std::vector<double>& inputGradient() const { return dIn.front(); }
  void zeroGrad();

  // Several examples at once, each given exactly the bits the one-example passes give it:
  // forwardRows takes batch.input's first `rows` rows through every layer; outputGradientRow
  // is outputGradient for row r; backwardRows accumulates the rows' gradients in row order,
  // as backward called for each row in turn would. None of them touches the per-example
  // buffers (z, a, dz, x, dIn, dOut); adoptRow sets them to what the one-example passes
  // would have left for row r, whose input row is `input` (which must outlive them).
  void forwardRows(RowBatch& batch, int rows) const;
  double lossOf(std::span<const double> output, std::span<const double> target) const;
  void outputGradientRow(RowBatch& batch, int r, std::span<const double> target) const;
  // With a sink, and every layer's gradients cleared (as after an update) and one thread,
  // the rows' gradients are handed to the sink block by block instead of being accumulated
  // (each layer's input gradients taken before its neurons are handed over), and gW and gb
  // stay +0; returns whether it did so (otherwise they were accumulated as without a sink).
  bool backwardRows(RowBatch& batch, int rows, GradientSink* sink = nullptr);
  void adoptRow(const RowBatch& batch, int r, std::span<const double> input);

  // For each layer in order: W in row-major order, then b.
  std::vector<double> flatten() const;
  // Fails with "Nombre de paramètres incohérent" (and changes nothing) on a length other
  // than parameterCount().
  void loadFlat(std::span<const double> values);
  // Same spec and parameters, no buffer shared, gradients zero.
  Network clone() const;

 private:
  enum class Loss { crossEntropy, mse, mae };
  // dL/d(output) of the output p, or for the fused pair dz = p - y, into gradient.
  void outputGradientOf(std::span<const double> p, std::span<const double> y, double* gradient) const;
  // backwardRows for layer l: its rows' dz from the gradient flowing in, then its parameter
  // and input gradients, accumulated or handed to the sink.
  void deltaRows(RowBatch& batch, size_t l, int rows) const;
  void accumulateRows(RowBatch& batch, size_t l, int rows);
  void sinkRows(RowBatch& batch, size_t l, int rows, GradientSink& sink);

  Loss loss_;
  bool fused_;
};

// The smallest probability the cross-entropy takes the logarithm of.
inline constexpr double kProbabilityFloor = 1e-12;

}  // namespace kelvora
