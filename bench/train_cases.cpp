/*
 * Builds synthetic training cases and measures how fast the engine trains them. Each makeCases
 * function draws its cases' data from one random generator, then splits the rows with that same
 * generator, so an extra draw anywhere changes the data or splits that follow. A finished case
 * then serves both trainingFlops, which counts its arithmetic from the layer sizes and split, and
 * trainOurs, which runs it against the clock.
 */
#include "bench/train_cases.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "engine/diagnostics.h"
#include "engine/rng.h"

namespace kelvora::bench {
namespace {

// The 70/15/15 split of the program, on shuffled rows, each part ascending.
void splitRows(EncodedData& data, Rng& rng) {
  std::vector<int32_t> rows(size_t(data.count));
  for (int32_t r = 0; r < data.count; ++r) rows[size_t(r)] = r;
  rng.shuffle(rows);
  // Adding 0.5 before the floor rounds to the nearest row. With 5620 rows the cuts are 3934 and
  // 4777, giving 3934 training, 843 validation and 843 test rows; the test part takes whatever is
  // left, so no row is lost or shared.
  const auto cut1 = size_t(std::floor(data.count * 0.7 + 0.5)),
             cut2 = size_t(std::floor(data.count * 0.85 + 0.5));
  data.split.train.assign(rows.begin(), rows.begin() + long(cut1));
  data.split.validation.assign(rows.begin() + long(cut1), rows.begin() + long(cut2));
  data.split.test.assign(rows.begin() + long(cut2), rows.end());
  for (auto* part : {&data.split.train, &data.split.validation, &data.split.test})
    std::sort(part->begin(), part->end());
}

// Appends one row's target: with three outputs, label 2 adds 0, 0, 1. The caller must already have
// set outputSize and created labels, and must add rows in the order of X.
void addOneHot(EncodedData& data, int label) {
  for (int c = 0; c < data.outputSize; ++c) data.Y.push_back(c == label ? 1.0 : 0.0);
  data.labels->push_back(label);
}

// Two standardised measures per juice, three fruits with overlapping clouds.
EncodedData fruitData(Rng& rng) {
  EncodedData data;
  data.task = Task::classification;
  data.count = 450;
  data.inputSize = 2;
  data.outputSize = 3;
  data.labels.emplace();
  // Row k is the centre of label k. The last two centres are about 1.24 apart with a spread of
  // 0.45 per axis, so those clouds overlap most.
  const double centres[3][2] = {{-1.2, -1.0}, {0.0, 0.6}, {1.2, 0.3}};
  for (int r = 0; r < data.count; ++r) {
    const int label = int(rng.integer(3));
    for (int i = 0; i < 2; ++i) data.X.push_back(centres[label][i] + 0.45 * rng.normal());
    addOneHot(data, label);
  }
  // The position of a name is its label, so this order must follow the rows of centres.
  data.classes = {"citron", "pomme", "raisin"};
  return data;
}

// 8 x 8 images in [0, 1]: one stroke template per digit plus noise; optionally three
// standardised features as the digits example computes them in JavaScript.
EncodedData digitData(Rng& rng, bool withFeatures) {
  EncodedData data;
  data.count = 5620;
  data.inputSize = withFeatures ? 67 : 64;
  // The templates are drawn before the rows, so that all images of a digit share one pattern and
  // differ by noise alone.
  std::vector<std::array<double, 64>> templates(10);
  for (auto& t : templates)
    for (double& p : t) p = rng.next() < 0.35 ? 0.6 + 0.4 * rng.next() : 0.1 * rng.next();
  // Labels wait here because only the classification variant stores them; the autoencoder's data
  // gets none.
  std::vector<int> labels;
  for (int r = 0; r < data.count; ++r) {
    const int label = int(rng.integer(10));
    labels.push_back(label);
    double ink = 0;
    for (int p = 0; p < 64; ++p) {
      const double v = std::clamp(templates[size_t(label)][size_t(p)] + 0.18 * rng.normal(), 0.0, 1.0);
      data.X.push_back(v);
      ink += v;
    }
    if (withFeatures) {
      // 20 is the expected ink of a template before noise and clamping: 64 x (0.35 x 0.8 + 0.65 x
      // 0.05).
      data.X.push_back((ink - 20) / 5);
      // Labels 0 to 9 average 4.5, and 0.2 x 4.5 = 0.9, so this feature is centred and leans
      // weakly on the digit. The next one is pure noise.
      data.X.push_back(rng.normal() + 0.2 * label - 0.9);
      data.X.push_back(rng.normal());
    }
  }
  if (withFeatures) {
    data.task = Task::classification;
    data.outputSize = 10;
    data.labels.emplace();
    for (int label : labels) addOneHot(data, label);
    for (int c = 0; c < 10; ++c) data.classes.push_back(std::to_string(c));
  } else {
    data.task = Task::autoencoder;
    data.outputSize = 64;
    // The target is the image itself, copied once X is complete; outputSize therefore has to equal
    // the 64 inputs.
    data.Y = data.X;
  }
  return data;
}

// 20 x 20 images of ten classes: one template per class plus noise, values in [0, 1].
EncodedData imageData(Rng& rng, int count) {
  EncodedData data;
  data.task = Task::classification;
  data.count = count;
  data.inputSize = 400;
  data.outputSize = 10;
  data.labels.emplace();
  std::vector<std::array<double, 400>> templates(10);
  for (auto& t : templates)
    for (double& p : t) p = rng.next() < 0.3 ? 0.5 + 0.5 * rng.next() : 0.1 * rng.next();
  for (int r = 0; r < data.count; ++r) {
    const int label = int(rng.integer(10));
    // Pixels are appended row after row, so pixel p of row r lies at r x 400 + p. The clamp is
    // needed because noise can push a dark pixel below 0 or a bright one above 1.
    for (int p = 0; p < 400; ++p)
      data.X.push_back(std::clamp(templates[size_t(label)][size_t(p)] + 0.25 * rng.normal(), 0.0, 1.0));
    addOneHot(data, label);
  }
  for (int c = 0; c < 10; ++c) data.classes.push_back(std::to_string(c));
  return data;
}

// Settings not listed here keep the defaults of TrainingSettings.
TrainingSettings settings(OptimizerKind optimizer, double learningRate, int batchSize, int epochs,
                          double seed) {
  TrainingSettings config;
  config.optimizer = optimizer;
  config.learningRate = learningRate;
  config.batchSize = batchSize;
  config.epochs = epochs;
  config.seed = seed;
  return config;
}

// Only widths of layers are given: each layer's input is the width of the one before, starting
// from `inputs`, which must match the data's inputSize.
ModelSpec spec(int inputs, std::vector<std::pair<int, const char*>> layers, const char* loss) {
  ModelSpec s;
  s.inputSize = inputs;
  for (const auto& [units, activation] : layers) s.layers.push_back(denseLayer(units, activation, "couche"));
  s.loss = loss;
  return s;
}

}  // namespace

std::vector<TrainCase> makeCases() {
  Rng rng(2024);
  std::vector<TrainCase> cases;
  cases.push_back({"a", spec(2, {{8, "relu"}, {3, "softmax"}}, "crossEntropy"),
                   settings(OptimizerKind::sgd, 0.1, 16, 40, 11), fruitData(rng)});
  cases.push_back({"b", spec(67, {{55, "relu"}, {28, "relu"}, {10, "softmax"}}, "crossEntropy"),
                   settings(OptimizerKind::adam, 0.003, 32, 15, 8), digitData(rng, true)});
  cases.push_back({"c", spec(64, {{32, "tanh"}, {2, "linear"}, {32, "tanh"}, {64, "sigmoid"}}, "mse"),
                   settings(OptimizerKind::adam, 0.005, 32, 30, 9), digitData(rng, false)});
  // Splitting comes after all the data is drawn, so a change to the split leaves the generated
  // examples as they were.
  for (auto& c : cases) splitRows(c.data, rng);
  return cases;
}

std::vector<TrainCase> makeLargeCases() {
  // A generator of its own keeps these cases independent of makeCases.
  Rng rng(2025);
  std::vector<TrainCase> cases;
  cases.push_back({"d", spec(400, {{256, "relu"}, {128, "relu"}, {10, "softmax"}}, "crossEntropy"),
                   settings(OptimizerKind::adam, 0.001, 32, 3, 12), imageData(rng, 10000)});
  cases.push_back({"e", spec(400, {{1024, "relu"}, {1024, "relu"}, {10, "softmax"}}, "crossEntropy"),
                   settings(OptimizerKind::adam, 0.001, 32, 2, 13), imageData(rng, 4000)});
  for (auto& c : cases) splitRows(c.data, rng);
  return cases;
}

// Counts weights only, leaving out biases and activations. For 2-8-3 the layers hold 16 and 24
// weights: forward is 32 + 48 = 80 per row, backward 32 + 96 = 128. The case must already be
// split, since the row counts come from there.
double trainingFlops(const TrainCase& c) {
  double forward = 0, backward = 0;
  int inputs = c.spec.inputSize;
  for (size_t l = 0; l < c.spec.layers.size(); ++l) {
    const double weights = double(inputs) * c.spec.layers[l].units;
    forward += 2 * weights;
    backward += 2 * weights + (l > 0 ? 2 * weights : 0);  // the first layer's input gradient is never needed
    inputs = int(c.spec.layers[l].units);
  }
  const double trained = double(c.data.split.train.size()) * c.config.epochs;
  // Evaluation covers training and validation rows at each epoch's end; test rows are not counted.
  const double evaluated = double(c.data.split.train.size() + c.data.split.validation.size()) * c.config.epochs;
  return trained * (forward + backward) + evaluated * forward;
}

OurRun trainOurs(const TrainCase& c) {
  Rng weights(c.config.seed);
  Network model = Network::create(c.spec, weights);
  Trainer trainer(model, c.data, c.config);
  // The clock starts once the network is drawn and the trainer built, as the peers' clocks
  // start after their models are made: what is timed is the batches and the epoch-end
  // evaluations, the very work that trainingFlops counts.
  const auto start = std::chrono::steady_clock::now();
  {
    // As the engine does: batches in a loop inside one measured stretch.
    Trainer::MeasuredStretch stretch(trainer);
    while (!trainer.finished()) trainer.trainBatch();
  }
  // Read after the inner block closes, so ending the measured stretch is part of the time.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  OurRun run;
  run.examplesPerSecond = double(c.data.split.train.size()) * c.config.epochs / seconds;
  // back() needs at least one completed epoch; a missing validation metric is reported as 0.
  run.lastValMetric = trainer.epochs.back().valMetric.value_or(0);
  return run;
}

}  // namespace kelvora::bench
