// Trains five small scenarios to the end (SGD and Adam, the three tasks) and prints one hash
// of every number they produced: the generated data, the initial weights, the loss curve,
// the epoch records, the final weights, and the predictions and metrics on the test rows.
// Built from the engine's sources alone, for Linux and for Windows, so that the tests can
// require the same hash from both, from either vector path and from any C library.
//   engine_scenario_runner   prints "<scenario> <hash>" per scenario, then "all <hash>"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine/elementary.h"
#include "engine/metrics.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "engine/trainer.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

// FNV-1a over the bytes of the numbers, in the order they are fed.
class BitHash {
 public:
  void add(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      state_ ^= (bits >> (8 * b)) & 0xffu;
      state_ *= 0x100000001b3u;
    }
  }
  void add(std::span<const double> values) {
    for (double v : values) add(v);
  }
  void add(std::initializer_list<double> values) {
    for (double v : values) add(v);
  }
  uint64_t value() const { return state_; }

 private:
  uint64_t state_ = 0xcbf29ce484222325u;
};

std::string hex(uint64_t v) {
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[size_t(i)] = "0123456789abcdef"[v & 0xf];
  return s;
}

struct Scenario {
  const char* name;
  ModelSpec spec;
  TrainingSettings config;
  EncodedData data;
};

void addMetrics(BitHash& hash, const Metrics& metrics) {
  if (const auto* c = std::get_if<ClassificationMetrics>(&metrics)) {
    hash.add({c->loss, c->accuracy, c->macroPrecision, c->macroRecall, c->macroF1});
    for (const auto& s : c->perClass) hash.add({s.precision, s.recall, s.f1, double(s.support)});
  } else if (const auto* r = std::get_if<RegressionMetrics>(&metrics)) {
    hash.add({r->loss, r->mse, r->rmse, r->mae, r->r2});
  } else if (const auto* a = std::get_if<AutoencoderMetrics>(&metrics)) {
    hash.add({a->loss, a->mse, a->mae});
    hash.add(a->perDimension);
  }
}

uint64_t run(Scenario& s) {
  BitHash hash;
  hash.add(s.data.X);
  hash.add(s.data.Y);
  Rng rng(s.config.seed);
  Network network = Network::create(s.spec, rng);
  hash.add(network.flatten());
  Trainer trainer(network, s.data, s.config);
  while (!trainer.finished()) trainer.trainEpoch();
  for (const LossPoint& p : trainer.lossCurve) hash.add(p.loss);
  for (const EpochRecord& e : trainer.epochs)  // not the durations, which are the clock's
    hash.add({e.trainLoss, e.valLoss.value_or(-1), e.valMetric.value_or(-1), e.trainMetric});
  hash.add(network.flatten());
  Network copy = network.clone();
  const Evaluation test = evaluateSplit(copy, s.data, s.data.split.test);
  addMetrics(hash, test.metrics);
  for (const Prediction& p : *test.predictions) {
    hash.add(p.loss);
    hash.add(p.output);
    hash.add(p.actual);
  }
  return hash.value();
}

TrainingSettings settings(const char* optimizer, double learningRate, double batchSize, double epochs,
                          double seed, double weightDecay = 0) {
  TrainingSettings t;
  t.optimizer = parseOptimizer(optimizer).value();
  t.learningRate = learningRate;
  t.batchSize = batchSize;
  t.epochs = epochs;
  t.seed = seed;
  t.weightDecay = weightDecay;
  return t;
}

// A positive target taken through ln(1 + y), as the encoding does, so that the metrics
// undo it with e^v - 1.
EncodedData logTargetData() {
  EncodedData data = testing::regressionData(160, 3, 112, 24, 21);
  for (double& y : data.Y) y = elementary::log1p(y * y);
  data.targetSteps = std::vector<std::vector<TargetStep>>{{TargetStep{TargetStepType::log1p}}};
  return data;
}

EncodedData autoencoderData() {
  EncodedData data = testing::regressionData(120, 6, 84, 18, 31);
  data.task = Task::autoencoder;
  data.outputSize = data.inputSize;
  data.Y = data.X;
  return data;
}

std::vector<Scenario> scenarios() {
  using testing::makeSpec;
  std::vector<Scenario> list;
  list.push_back({"classification-sgd", makeSpec(4, {{9, "relu"}, {3, "softmax"}}, "crossEntropy"),
                  settings("sgd", 0.05, 8, 12, 7), testing::classificationData(150, 4, 3, 105, 22, 3)});
  list.push_back(
      {"classification-adam", makeSpec(5, {{12, "tanh"}, {7, "sigmoid"}, {4, "softmax"}}, "crossEntropy"),
       settings("adam", 0.01, 16, 15, 1234, 1e-4), testing::classificationData(200, 5, 4, 140, 30, 4)});
  list.push_back({"regression-adam", makeSpec(3, {{17, "sigmoid"}, {1, "linear"}}, "mse"),
                  settings("adam", 0.02, 10, 20, 99), logTargetData()});
  list.push_back({"regression-sgd", makeSpec(3, {{6, "leakyRelu"}, {1, "linear"}}, "mae"),
                  settings("sgd", 0.01, 4, 10, 2024, 1e-3), testing::regressionData(100, 3, 70, 15, 17)});
  ModelSpec dropout = makeSpec(4, {{10, "relu"}, {6, "tanh"}, {3, "softmax"}}, "crossEntropy");
  dropout.layers.insert(dropout.layers.begin() + 2, dropoutLayer(0.3, "abandon-2"));
  dropout.layers.insert(dropout.layers.begin() + 1, dropoutLayer(0.5, "abandon-1"));
  list.push_back({"classification-dropout", dropout, settings("adam", 0.01, 8, 10, 77),
                  testing::classificationData(150, 4, 3, 105, 22, 8)});
  list.push_back({"autoencoder-adam", makeSpec(6, {{3, "tanh"}, {6, "linear"}}, "mse"),
                  settings("adam", 0.005, 12, 15, 5), autoencoderData()});
  return list;
}

}  // namespace
}  // namespace kelvora

int main() {
  kelvora::BitHash all;
  for (kelvora::Scenario& s : kelvora::scenarios()) {
    const uint64_t h = kelvora::run(s);
    std::printf("%s %s\n", s.name, kelvora::hex(h).c_str());
    all.add(double(h >> 32));
    all.add(double(h & 0xffffffffu));
  }
  std::printf("all %s\n", kelvora::hex(all.value()).c_str());
  return 0;
}
