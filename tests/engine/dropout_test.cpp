// Dropout: the masks, the scaling and the gradients, checked against a plain computation of
// the same example by hand; the same bits from every driver; nothing switched off outside the
// training; and the effect it exists for, a smaller gap between training and validation.
#include "engine/dropout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/elementary.h"
#include "engine/metrics.h"
#include "engine/network.h"
#include "engine/trainer.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::classificationData;
using testing::makeSpec;

ModelSpec withDropout(ModelSpec spec, size_t before, double rate) {
  spec.layers.insert(spec.layers.begin() + long(before), dropoutLayer(rate, "abandon"));
  return spec;
}

TrainingSettings sgd(double batchSize, double epochs, double seed = 42) {
  TrainingSettings config;
  config.optimizer = OptimizerKind::sgd;
  config.learningRate = 0.05;
  config.momentum = 0;
  config.batchSize = batchSize;
  config.epochs = epochs;
  config.seed = seed;
  return config;
}

struct Training {
  Training(const ModelSpec& spec, const EncodedData& encoded, const TrainingSettings& config)
      : data(encoded), model(make(spec, config)), trainer(model, data, config) {}
  static Network make(const ModelSpec& spec, const TrainingSettings& config) {
    Rng rng(config.seed);
    return Network::create(spec, rng);
  }
  EncodedData data;
  Network model;
  Trainer trainer;
};

// One dense layer written out: z = b + Σ W·x in input order, then the activation.
struct Layer {
  int in, units;
  std::vector<double> W, b;
};

// One example through the layers written out: each layer's input x (masked and scaled after a
// dropout), its sums z and its activations a.
struct ByHand {
  std::vector<std::vector<double>> x, z, a;
};

ByHand forwardByHand(const std::vector<Layer>& layers, const std::vector<double>& input,
                     const std::vector<std::vector<bool>>& kept, const double (&rates)[2]) {
  ByHand pass{std::vector<std::vector<double>>(3), std::vector<std::vector<double>>(3),
              std::vector<std::vector<double>>(3)};
  auto& x = pass.x;
  auto& z = pass.z;
  auto& a = pass.a;
  x[0] = input;
  for (int l = 0; l < 3; ++l) {
    const Layer& L = layers[size_t(l)];
    if (l > 0) {
      const double scale = 1.0 / (1.0 - rates[l - 1]);
      for (int i = 0; i < L.in; ++i)
        x[size_t(l)].push_back(kept[size_t(l - 1)][size_t(i)] ? a[size_t(l - 1)][size_t(i)] * scale : 0.0);
    }
    for (int j = 0; j < L.units; ++j) {
      double sum = L.b[size_t(j)];
      for (int i = 0; i < L.in; ++i) sum += L.W[size_t(j * L.in + i)] * x[size_t(l)][size_t(i)];
      z[size_t(l)].push_back(sum);
    }
    if (l == 0)
      for (double v : z[0]) a[0].push_back(v > 0 ? v : 0.0);
    if (l == 1)
      for (double v : z[1]) a[1].push_back(v > 0 ? v : 0.01 * v);
    if (l == 2) {
      double m = -INFINITY, s = 0;
      for (double v : z[2]) m = std::max(m, v);
      for (double v : z[2]) a[2].push_back(elementary::exp(v - m));
      for (double v : a[2]) s += v;
      for (double& v : a[2]) v = v / s;
    }
  }
  return pass;
}

// The example's gradients, added to gW and gb.
template <typename Target>
void backwardByHand(const std::vector<Layer>& layers, const ByHand& pass,
                    const std::vector<std::vector<bool>>& kept, const double (&rates)[2], const Target& y,
                    std::vector<std::vector<double>>& gW, std::vector<std::vector<double>>& gb) {
  // Backward: softmax with cross-entropy gives dz = a - y on the output layer.
  const auto& x = pass.x;
  const auto& z = pass.z;
  const auto& a = pass.a;
  std::vector<double> dz(3);
  for (int j = 0; j < 3; ++j) dz[size_t(j)] = a[2][size_t(j)] - y[size_t(j)];
  for (int l = 2; l >= 0; --l) {
    const Layer& L = layers[size_t(l)];
    for (int j = 0; j < L.units; ++j) {
      gb[size_t(l)][size_t(j)] += dz[size_t(j)];
      if (dz[size_t(j)] == 0) continue;
      for (int i = 0; i < L.in; ++i)
        gW[size_t(l)][size_t(j * L.in + i)] += dz[size_t(j)] * x[size_t(l)][size_t(i)];
    }
    if (l == 0) break;
    std::vector<double> g(size_t(L.in), 0.0);
    for (int j = 0; j < L.units; ++j)
      if (dz[size_t(j)] != 0)
        for (int i = 0; i < L.in; ++i) g[size_t(i)] += L.W[size_t(j * L.in + i)] * dz[size_t(j)];
    // Through the dropout in front of this layer, then the previous layer's activation.
    const double scale = 1.0 / (1.0 - rates[l - 1]);
    for (int i = 0; i < L.in; ++i) g[size_t(i)] = kept[size_t(l - 1)][size_t(i)] ? g[size_t(i)] * scale : 0.0;
    dz.assign(size_t(L.in), 0.0);
    for (int i = 0; i < L.in; ++i) {
      const double zi = z[size_t(l - 1)][size_t(i)];
      dz[size_t(i)] =
          l - 1 == 0 ? (zi > 0 ? g[size_t(i)] : 0.0) : (zi > 0 ? g[size_t(i)] : 0.01 * g[size_t(i)]);
    }
  }
}

// The first batch of a 4 → 6 relu → dropout → 5 leaky relu → dropout → 3 softmax network
// computed by hand, example by example, and the gradients the trainer has accumulated when
// it is about to apply its first update.
TEST(Dropout, FirstBatchEqualsAComputationByHandBitForBit) {
  const ModelSpec plain = makeSpec(4, {{6, "relu"}, {5, "leakyRelu"}, {3, "softmax"}}, "crossEntropy");
  const ModelSpec spec = withDropout(withDropout(plain, 2, 0.25), 1, 0.4);
  const TrainingSettings config = sgd(4, 1, 7);
  Training t(spec, classificationData(30, 4, 3, 20, 5), config);
  std::vector<Layer> layers;
  for (const DenseLayer& l : t.model.layers) layers.push_back({l.inSize, l.units, l.W, l.b});
  while (t.trainer.phase.kind != PhaseKind::update) t.trainer.step();

  const double rates[] = {0.4, 0.25};
  Rng masks(double(seedToState(config.seed) ^ 0xD0D0u));
  std::vector<std::vector<double>> gW, gb;
  for (const Layer& l : layers) {
    gW.emplace_back(l.W.size(), 0.0);
    gb.emplace_back(l.b.size(), 0.0);
  }
  for (int e = 0; e < 4; ++e) {
    const int row = t.trainer.order[size_t(e)];
    // The masks of both stages, drawn when the example is chosen.
    std::vector<std::vector<bool>> kept(2);
    for (int s = 0; s < 2; ++s)
      for (int u = 0; u < layers[size_t(s)].units; ++u) kept[size_t(s)].push_back(masks.next() >= rates[s]);
    const auto input = t.data.inputRow(size_t(row));
    const ByHand pass = forwardByHand(layers, std::vector<double>(input.begin(), input.end()), kept, rates);
    const std::vector<std::vector<double>>& x = pass.x;
    backwardByHand(layers, pass, kept, rates, t.data.targetRow(size_t(row)), gW, gb);
    if (e == 3) {
      // The live network shows the last example as it went through: masked inputs, its masks.
      EXPECT_EQ(std::vector<double>(t.model.layers[1].x.begin(), t.model.layers[1].x.end()), x[1]);
      const std::vector<uint8_t> off = t.model.dropout.switchedOff(1, 6);
      for (int u = 0; u < 6; ++u) EXPECT_EQ(off[size_t(u)] == 1, !kept[0][size_t(u)]) << u;
    }
  }
  for (size_t l = 0; l < 3; ++l) {
    EXPECT_EQ(t.model.layers[l].gW, gW[l]) << "layer " << l;
    EXPECT_EQ(t.model.layers[l].gb, gb[l]) << "layer " << l;
  }
}

TEST(Dropout, EveryDriverGivesTheSameBitsAndTheSeedDecides) {
  const ModelSpec spec =
      withDropout(makeSpec(5, {{12, "tanh"}, {7, "sigmoid"}, {3, "softmax"}}, "crossEntropy"), 1, 0.5);
  const EncodedData data = classificationData(80, 5, 3, 60, 10);
  Training phases(spec, data, sgd(6, 2)), batches(spec, data, sgd(6, 2)), epochs(spec, data, sgd(6, 2));
  while (!phases.trainer.finished()) phases.trainer.step();
  while (!batches.trainer.finished()) batches.trainer.trainBatch();
  while (!epochs.trainer.finished()) epochs.trainer.trainEpoch();
  EXPECT_EQ(phases.model.flatten(), batches.model.flatten());
  EXPECT_EQ(phases.model.flatten(), epochs.model.flatten());
  EXPECT_EQ(phases.trainer.lossCurve, epochs.trainer.lossCurve);

  Training other(spec, data, sgd(6, 2, 43));
  while (!other.trainer.finished()) other.trainer.trainEpoch();
  EXPECT_NE(other.model.flatten(), epochs.model.flatten());
}

// Only the trainer's phases switch units off: a prediction on the trained network, on its
// clone and on a network loaded with its parameters gives the same bits, masks drawn or not.
TEST(Dropout, NothingIsSwitchedOffOutsideTheTraining) {
  const ModelSpec spec = withDropout(makeSpec(3, {{16, "relu"}, {3, "softmax"}}, "crossEntropy"), 1, 0.9);
  const EncodedData data = classificationData(40, 3, 3, 30, 5);
  Training t(spec, data, sgd(4, 1));
  t.trainer.trainBatch();
  t.trainer.step();
  t.trainer.step();  // the masks of a new example are drawn
  ASSERT_TRUE(t.model.dropout.drawn());
  Network loaded(spec);
  loaded.loadFlat(t.model.flatten());
  Network copy = t.model.clone();
  const auto row = data.inputRow(3);
  const std::vector<double> expected = loaded.forward(row);
  EXPECT_EQ(copy.forward(row), expected);
  EXPECT_EQ(t.model.forward(row), expected);
  RowBatch batch(t.model, 2);
  std::copy(row.begin(), row.end(), batch.input.begin());
  t.model.forwardRows(batch, 1);
  EXPECT_EQ(std::vector<double>(batch.output(0).begin(), batch.output(0).end()), expected);
}

// Thirty noisy examples, twenty inputs of which one matters, and a wide network: without
// dropout it learns the training rows by heart.
TEST(Dropout, NarrowsTheGapBetweenTrainingAndValidationWhenANetworkOverfits) {
  EncodedData data = testing::regressionData(230, 20, 30, 200, 3);
  Rng noise(17);
  for (int r = 0; r < data.count; ++r) data.Y[size_t(r)] = data.X[size_t(r) * 20] + noise.normal() * 0.5;
  const ModelSpec plain = makeSpec(20, {{128, "relu"}, {128, "relu"}, {1, "linear"}}, "mse");
  const ModelSpec dropped = withDropout(withDropout(plain, 2, 0.5), 1, 0.5);
  TrainingSettings config;
  config.learningRate = 0.005;
  config.batchSize = 10;
  config.epochs = 150;
  auto gap = [&](const ModelSpec& spec) {
    Training t(spec, data, config);
    while (!t.trainer.finished()) t.trainer.trainEpoch();
    const auto loss = [&](const std::vector<int32_t>& rows) {
      return std::get<RegressionMetrics>(evaluateSplit(t.model, data, rows, false).metrics).loss;
    };
    return loss(data.split.validation) - loss(data.split.train);
  };
  const double without = gap(plain), with = gap(dropped);
  EXPECT_GT(without, 0.5) << "the case overfits";
  EXPECT_LT(with, 0.8 * without) << "without " << without << ", with " << with;
}

}  // namespace
}  // namespace kelvora
