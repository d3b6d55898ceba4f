/*
 * Trains small networks on generated data and checks the trainer's bookkeeping, its arithmetic and
 * its failures. A run can be driven by step, trainSample, trainBatch or trainEpoch, and the
 * comparisons between drivers demand identical bits, not close values. Construction already
 * shuffles the row order and draws the tracked parameters, so the seed fixes them before the first
 * step. The trainer changes the network it was given in place, which is why results are read from
 * the model as well as from the trainer. Divergence also makes a trainer finished, and that ends
 * the driving loops.
 */
#include "engine/trainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <tuple>

#include "base/parallel.h"
#include "engine/engine_error.h"
#include "engine/network.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::classificationData;
using testing::makeSpec;
using testing::regressionData;

// The seed is not a parameter, so it keeps the default of TrainingSettings and equal arguments
// repeat the same training. Tests that check an SGD step by hand pass momentum 0, which leaves
// just the rate times the gradient.
TrainingSettings settings(OptimizerKind optimizer, double learningRate, double batchSize, double epochs,
                          double momentum = 0.9) {
  TrainingSettings config;
  config.optimizer = optimizer;
  config.learningRate = learningRate;
  config.batchSize = batchSize;
  config.epochs = epochs;
  config.momentum = momentum;
  return config;
}

// A network and its trainer, built the way the engine builds them.
struct Training {
  Training(const ModelSpec& spec, const EncodedData& encoded, const TrainingSettings& config)
      : data(encoded), model(makeNetwork(spec, config)), trainer(model, data, config) {}
  // The weights come from a generator of their own, dropped afterwards, so the size of a network
  // cannot shift the trainer's shuffles and draws.
  static Network makeNetwork(const ModelSpec& spec, const TrainingSettings& config) {
    Rng rng(config.seed);
    return Network::create(spec, rng);
  }
  // Declaration order is construction order. The trainer is built from the two members before it
  // and goes on updating this same model, so it has to stay last.
  EncodedData data;
  Network model;
  Trainer trainer;
};

const ModelSpec kClassifier = makeSpec(3, {{6, "relu"}, {3, "softmax"}}, "crossEntropy");

TEST(Trainer, TenRowsInBatchesOfFourGiveUpdatesOfFourFourAndTwo) {
  // Ten rows by four give ceil(10 / 4) = 3 updates per epoch, six over two epochs. A batch does
  // not run on into the next epoch, hence the 2 in the middle of the expected sizes.
  Training s(kClassifier, classificationData(14, 3, 3, 10, 2), settings(OptimizerKind::sgd, 0.1, 4, 2, 0));
  EXPECT_EQ(s.trainer.batchesPerEpoch(), 3);
  EXPECT_EQ(s.trainer.totalSamples(), 20);
  std::vector<int> sizes;
  while (!s.trainer.finished()) {
    s.trainer.trainBatch();
    sizes.push_back(s.trainer.lastUpdate->batchSize);
    // The third update averages over its own two examples.
    const auto& u = *s.trainer.lastUpdate;
    const auto& layer = s.model.layers[0];
    EXPECT_EQ(u.gradient.size(), size_t(layer.inSize));
    for (size_t i = 0; i < u.before.size(); ++i) EXPECT_EQ(u.after[i], u.before[i] - 0.1 * u.gradient[i]);
    EXPECT_EQ(u.biasAfter, u.biasBefore - 0.1 * u.biasGradient);
  }
  EXPECT_EQ(sizes, (std::vector<int>{4, 4, 2, 4, 4, 2}));
  EXPECT_EQ(s.trainer.lossCurve.size(), 6u);
  // One more than the updates, because the history opens with the starting values at step 0.
  EXPECT_EQ(s.trainer.trackedHistory.size(), 7u);
  EXPECT_EQ(s.trainer.trackedHistory.front().step, 0);
  EXPECT_EQ(s.trainer.trackedHistory.back().step, 6);
  EXPECT_EQ(s.trainer.samplesSeen, 20);
  EXPECT_EQ(s.trainer.epochs.size(), 2u);
}

TEST(Trainer, BatchLargerThanTheTrainingPartIsOneUpdatePerEpoch) {
  Training s(kClassifier, classificationData(12, 3, 3, 7, 3), settings(OptimizerKind::adam, 0.01, 50, 3));
  // 50 exceeds the 7 training rows, so the count rounds up to 1 instead of down to 0, and the
  // batch shrinks to 7.
  EXPECT_EQ(s.trainer.batchesPerEpoch(), 1);
  s.trainer.trainEpoch();
  EXPECT_EQ(s.trainer.lossCurve.size(), 1u);
  EXPECT_EQ(s.trainer.lastUpdate->batchSize, 7);
}

TEST(Trainer, SeedFortyTwoSeedsTheTrainersGeneratorWith24263) {
  const EncodedData data = classificationData(40, 3, 3, 30, 5);
  Training s(kClassifier, data, settings(OptimizerKind::adam, 0.01, 8, 1));
  // Replays the constructor's draws on a bare generator. The shuffle comes first and the tracked
  // parameters after it; any extra or missing draw would shift the ones that follow.
  Rng expected(24263);
  std::vector<int32_t> order = data.split.train;
  expected.shuffle(order);
  EXPECT_EQ(s.trainer.order, order);
  // Then the six tracked parameters, alternating over the layers, the last one a bias.
  for (int i = 0; i < 6; ++i) {
    const auto& p = s.trainer.tracked[size_t(i)];
    const auto& layer = s.model.layers[size_t(i % 2)];
    EXPECT_EQ(p.layer, i % 2);
    EXPECT_EQ(p.neuron, int(expected.integer(layer.units)));
    // The neuron is drawn before the input. A bias has no input, so it draws none and is marked
    // with -1.
    EXPECT_EQ(p.input, i < 5 ? int(expected.integer(layer.inSize)) : -1);
  }
}

TEST(Trainer, SameInputsGiveBitIdenticalTrainings) {
  // The three setups below are identical and differ only in their driver: batches, epochs, then
  // single phases. 40 rows in batches of 6 close each epoch with a batch of 4, so a short batch is
  // covered too.
  const EncodedData data = classificationData(60, 3, 3, 40, 10);
  const ModelSpec spec = makeSpec(3, {{7, "tanh"}, {5, "leakyRelu"}, {3, "softmax"}}, "crossEntropy");
  for (const OptimizerKind optimizer : kOptimizerKinds) {
    Training a(spec, data, settings(optimizer, 0.05, 6, 3));
    Training b(spec, data, settings(optimizer, 0.05, 6, 3));
    while (!a.trainer.finished()) a.trainer.trainBatch();
    while (!b.trainer.finished()) b.trainer.trainEpoch();
    EXPECT_EQ(a.trainer.order, b.trainer.order);
    EXPECT_EQ(a.trainer.tracked, b.trainer.tracked);
    EXPECT_EQ(a.trainer.lossCurve, b.trainer.lossCurve);
    EXPECT_EQ(a.trainer.trackedHistory, b.trainer.trackedHistory);
    EXPECT_EQ(a.model.flatten(), b.model.flatten());
    ASSERT_EQ(a.trainer.epochs.size(), 3u);
    for (size_t e = 0; e < 3; ++e) {
      EXPECT_EQ(a.trainer.epochs[e].trainLoss, b.trainer.epochs[e].trainLoss);
      EXPECT_EQ(a.trainer.epochs[e].valLoss, b.trainer.epochs[e].valLoss);
    }
    // The phases one at a time reach the same bits as the fast drivers.
    Training c(spec, data, settings(optimizer, 0.05, 6, 3));
    while (!c.trainer.finished()) c.trainer.step();
    EXPECT_EQ(c.model.flatten(), a.model.flatten());
  }
}

// Runs the trainer to its end (or its divergence) and returns the message it failed with.
template <typename Drive>
std::string runToTheEnd(Trainer& trainer, Drive drive) {
  try {
    while (!trainer.finished()) drive(trainer);
  } catch (const EngineError& e) {
    return e.what();
  }
  // Empty means the training reached its end, which is how callers tell success from divergence.
  return {};
}

// The fast drivers take a batch's examples through the network together; every number they
// leave must be the one the phases taken one by one leave, down to the last example's buffers.
TEST(Trainer, ExamplesTakenTogetherLeaveTheBitsOfThePhasesOneByOne) {
  struct Case {
    const char* what;
    ModelSpec spec;
    EncodedData data;
    TrainingSettings config;
    FocusedNeuron focus{};  // whose update is recorded
  };
  const EncodedData classes = classificationData(90, 5, 3, 70, 12);
  const EncodedData values = regressionData(90, 4, 70, 12);
  EncodedData reconstruction = values;
  reconstruction.task = Task::autoencoder;
  reconstruction.outputSize = 4;
  reconstruction.Y = reconstruction.X;
  // Wider than the kernels' blocks of inputs, neurons and rows, and not a multiple of them.
  const EncodedData wide = classificationData(80, 131, 7, 60, 10);
  EncodedData oneHugeRow = values;  // whose squared error alone overflows
  // First of the four inputs of row 5, as rows are stored one after another. An error of that
  // order squares to about 1e400, beyond the largest double, near 1.8e308.
  oneHugeRow.X[5 * 4] = 1e200;
  // The batch sizes cover single examples, an even split (70 rows by 7), short last batches (45
  // then 25; 33, 33 then 4; 37 then 23) and one larger than the training part, 1000, which gives a
  // single update per epoch.
  const Case cases[] = {
      {"relu, softmax, one at a time", makeSpec(5, {{9, "relu"}, {3, "softmax"}}, "crossEntropy"), classes,
       settings(OptimizerKind::sgd, 0.1, 1, 2)},
      {"leaky relu, tanh, batches of 7",
       makeSpec(5, {{11, "leakyRelu"}, {6, "tanh"}, {3, "softmax"}}, "crossEntropy"), classes,
       settings(OptimizerKind::adam, 0.01, 7, 2)},
      {"sigmoid outputs with cross-entropy", makeSpec(5, {{10, "tanh"}, {3, "sigmoid"}}, "crossEntropy"),
       classes, settings(OptimizerKind::adam, 0.02, 45, 3)},
      {"softmax with squared error", makeSpec(5, {{17, "relu"}, {3, "softmax"}}, "mse"), classes,
       settings(OptimizerKind::sgd, 0.2, 33, 2)},
      {"regression, absolute error, one batch", makeSpec(4, {{8, "sigmoid"}, {1, "linear"}}, "mae"), values,
       settings(OptimizerKind::adam, 0.05, 1000, 3)},
      {"autoencoder", makeSpec(4, {{12, "tanh"}, {2, "linear"}, {12, "relu"}, {4, "linear"}}, "mse"),
       reconstruction, settings(OptimizerKind::adam, 0.01, 16, 2)},
      {"wide layers, batches of 37", makeSpec(131, {{70, "relu"}, {45, "relu"}, {7, "softmax"}}, "crossEntropy"),
       wide, settings(OptimizerKind::adam, 0.01, 37, 2)},
      {"wide layers, batches of 32, a focus past the first block",
       makeSpec(131, {{70, "relu"}, {45, "relu"}, {7, "softmax"}}, "crossEntropy"), wide,
       settings(OptimizerKind::adam, 0.01, 32, 2), FocusedNeuron{1, 40}},
      {"divergence in the middle of a batch", makeSpec(4, {{4, "linear"}, {1, "linear"}}, "mse"), oneHugeRow,
       settings(OptimizerKind::sgd, 0.01, 10, 3)},
  };
  for (const Case& c : cases) {
    Training together(c.spec, c.data, c.config), oneByOne(c.spec, c.data, c.config);
    together.trainer.focus = oneByOne.trainer.focus = c.focus;
    const std::string failure = runToTheEnd(together.trainer, [](Trainer& t) { t.trainBatch(); });
    // Only a case whose name starts with this word is expected to fail, so the prefix is part of
    // the test and must survive a renaming.
    const bool diverges = std::string_view(c.what).starts_with("divergence");
    EXPECT_EQ(failure.empty(), !diverges) << c.what;
    // Examples must precede the failing one for the case to prove anything: the fast driver has to
    // stop with the same counters and buffers as the run that took them singly.
    if (diverges) EXPECT_GT(together.trainer.inBatch, 0) << "examples of the batch taken before it";
    EXPECT_EQ(failure, runToTheEnd(oneByOne.trainer, [](Trainer& t) { t.step(); })) << c.what;
    const Trainer &a = together.trainer, &b = oneByOne.trainer;
    EXPECT_EQ(a.model.flatten(), b.model.flatten()) << c.what;
    EXPECT_EQ(a.lossCurve, b.lossCurve) << c.what;
    EXPECT_EQ(a.trackedHistory, b.trackedHistory) << c.what;
    EXPECT_EQ(a.current, b.current) << c.what;
    EXPECT_EQ(a.target, b.target) << c.what;
    EXPECT_EQ(a.lastUpdate, b.lastUpdate) << c.what;
    EXPECT_EQ(std::tie(a.cursor, a.inBatch, a.batch, a.samplesSeen, a.epochSeen),
              std::tie(b.cursor, b.inBatch, b.batch, b.samplesSeen, b.epochSeen))
        << c.what;
    EXPECT_EQ(a.epochLoss, b.epochLoss) << c.what;
    ASSERT_EQ(a.epochs.size(), b.epochs.size()) << c.what;
    for (size_t e = 0; e < a.epochs.size(); ++e) {
      // Durations come from the clock and differ between runs, so one is copied over before the
      // whole records are compared.
      EpochRecord timed = b.epochs[e];
      timed.durationMs = a.epochs[e].durationMs;
      EXPECT_EQ(a.epochs[e], timed) << c.what << ", epoch " << e;
    }
    for (size_t l = 0; l < a.model.layers.size(); ++l) {
      const DenseLayer &x = a.model.layers[l], &y = b.model.layers[l];
      EXPECT_EQ(std::tie(x.z, x.a, x.dz, x.gW, x.gb), std::tie(y.z, y.a, y.dz, y.gW, y.gb))
          << c.what << ", layer " << l;
      // Each training holds its own copy of the data, so the views point to different addresses
      // and only their contents can be compared.
      EXPECT_EQ(std::vector<double>(x.x.begin(), x.x.end()), std::vector<double>(y.x.begin(), y.x.end()))
          << c.what << ", layer " << l;
    }
    EXPECT_EQ(a.model.dIn, b.model.dIn) << c.what;
    EXPECT_EQ(a.model.dOut, b.model.dOut) << c.what;
  }
}

// A network large enough for every kernel call and the update to be split: the same bits
// whatever the number of threads, and one of them with no worker at all.
TEST(Trainer, ThreadsSplitTheWorkWithoutChangingABit) {
#ifndef __linux__
  GTEST_SKIP() << "the engine splits its work across threads only on Linux";
#endif
  // 308224 + 1049600 + 7175 = 1364999 parameters, still under the engine's limit of 2000000.
  const ModelSpec spec = makeSpec(300, {{1024, "relu"}, {1024, "relu"}, {7, "softmax"}}, "crossEntropy");
  const EncodedData data = classificationData(48, 300, 7, 40, 8);
  std::vector<std::vector<double>> results;
  // One thread comes first and provides the reference, results[0]. Three cannot share 1024 neurons
  // equally, since 3 * 341 leaves 1.
  for (const int threads : {1, 3, 4}) {
    parallel::setThreads(threads);
    EXPECT_EQ(parallel::threads(), threads);
    Training s(spec, data, settings(OptimizerKind::adam, 0.001, 32, 2));
    runToTheEnd(s.trainer, [](Trainer& t) { t.trainBatch(); });
    results.push_back(s.model.flatten());
    results.back().push_back(s.trainer.epochs.back().trainMetric);
  }
  // The thread count outlives this test, so it is set to 1 for the tests that follow.
  parallel::setThreads(1);
  EXPECT_EQ(results[1], results[0]) << "3 threads";
  EXPECT_EQ(results[2], results[0]) << "4 threads";
}

// On Adam's first step the bias-corrected averages are g and g squared, so a parameter moves by
// about rate * g / |g|: 0.01 against the sign of its gradient, whatever its size.
TEST(Trainer, FirstAdamUpdateMovesEachParameterByAboutTheLearningRate) {
  Training s(kClassifier, classificationData(30, 3, 3, 20, 5), settings(OptimizerKind::adam, 0.01, 20, 1));
  const std::vector<double> before = s.model.flatten();
  // The batch holds all 20 training rows, so one sample brings no update. The loop then stops just
  // before it, while the gradient sums can still be read and divided by 20.
  s.trainer.trainSample();
  while (s.trainer.phase.kind != PhaseKind::update) s.trainer.step();
  std::vector<double> gradient;
  for (const auto& layer : s.model.layers) {
    for (double g : layer.gW) gradient.push_back(g / 20);
    for (double g : layer.gb) gradient.push_back(g / 20);
  }
  s.trainer.step();
  const std::vector<double> after = s.model.flatten();
  int checked = 0;
  for (size_t k = 0; k < before.size(); ++k) {
    // Adam adds a small constant to its denominator, which shortens the step for tiny gradients,
    // so those parameters are left out.
    if (std::fabs(gradient[k]) < 1e-3) continue;
    EXPECT_NEAR(after[k] - before[k], gradient[k] > 0 ? -0.01 : 0.01, 1e-6) << k;
    ++checked;
  }
  // Keeps the test from passing with almost nothing checked if most gradients fell under the
  // threshold.
  EXPECT_GT(checked, 5);
}

TEST(Trainer, WeightDecayShrinksWeightsWithoutGradientButNeverBiases) {
  // The second hidden neuron is dead (its bias keeps z below 0): no gradient reaches it.
  const ModelSpec spec = makeSpec(2, {{2, "relu"}, {1, "linear"}}, "mse");
  Training s(spec, regressionData(20, 2, 16, 2), settings(OptimizerKind::sgd, 0.1, 4, 1, 0));
  s.model.layers[0].b[1] = -100;
  // The bias was written directly and not through loadFlat, so the layer is told before the next
  // forward pass.
  s.model.layers[0].weightsChanged();
  TrainingSettings decayed = settings(OptimizerKind::sgd, 0.1, 4, 1, 0);
  decayed.weightDecay = 0.5;
  Trainer trainer(s.model, s.data, decayed);
  trainer.focus = {0, 1};
  // With two inputs per neuron, neuron 1 owns W[2] and W[3].
  const double w0 = s.model.layers[0].W[2], w1 = s.model.layers[0].W[3];
  trainer.trainBatch();
  const auto& u = *trainer.lastUpdate;
  EXPECT_EQ(u.gradient[0], 0.5 * w0);  // λ·w only
  // For a weight of 0.4 the decay gradient is 0.2 and the step 0.02, which leaves 0.38.
  EXPECT_EQ(s.model.layers[0].W[2], w0 - 0.1 * (0.5 * w0));
  EXPECT_EQ(s.model.layers[0].W[3], w1 - 0.1 * (0.5 * w1));
  EXPECT_EQ(u.biasGradient, 0.0);
  // Decay applied to biases would have given a gradient of 0.5 * -100 = -50 and moved this one to
  // -95.
  EXPECT_EQ(s.model.layers[0].b[1], -100);
}

TEST(Trainer, ZeroEpochsStillTrainsOneFullEpoch) {
  Training s(kClassifier, classificationData(20, 3, 3, 12, 4), settings(OptimizerKind::sgd, 0.1, 5, 0));
  // The planned total is 0, yet trainEpoch still takes the 12 training rows, in batches of 5, 5
  // and 2.
  EXPECT_EQ(s.trainer.totalSamples(), 0);
  s.trainer.trainEpoch();
  EXPECT_TRUE(s.trainer.finished());
  EXPECT_EQ(s.trainer.samplesSeen, 12);
  EXPECT_EQ(s.trainer.epochs.size(), 1u);
  s.trainer.trainBatch();  // a finished trainer does nothing
  EXPECT_EQ(s.trainer.samplesSeen, 12);
}

TEST(Trainer, TrainSampleFinishesTheExampleAndItsBatch) {
  Training s(kClassifier, classificationData(10, 3, 3, 4, 2), settings(OptimizerKind::sgd, 0.1, 2, 1));
  s.trainer.step();  // select
  s.trainer.step();  // forward 0
  // phase names the step to be taken next, so after forward 0 it already reads layer 1.
  EXPECT_EQ(s.trainer.phase, (TrainingPhase{PhaseKind::forward, 1}));
  s.trainer.trainSample();  // the first example of a batch of two: no update
  EXPECT_EQ(s.trainer.phase.kind, PhaseKind::select);
  EXPECT_EQ(s.trainer.samplesSeen, 1);
  EXPECT_EQ(s.trainer.batch, 0);
  s.trainer.trainSample();  // the second one closes the batch: the update comes with it
  EXPECT_EQ(s.trainer.batch, 1);
  EXPECT_EQ(s.trainer.phase.kind, PhaseKind::select);

  // Called with the update as the next phase, it only applies the update.
  for (int k = 0; k < 2 * 6; ++k) s.trainer.step();
  // The twelve steps were six phases for each of the batch's two examples. The update is a phase
  // of its own after them.
  EXPECT_EQ(s.trainer.phase.kind, PhaseKind::update);
  s.trainer.trainSample();
  EXPECT_EQ(s.trainer.batch, 2);
  EXPECT_EQ(s.trainer.samplesSeen, 4);
}

TEST(Trainer, DivergenceStopsTheTrainingWithItsMessage) {
  const ModelSpec spec = makeSpec(2, {{4, "linear"}, {1, "linear"}}, "mse");
  Training s(spec, regressionData(40, 2, 30, 5), settings(OptimizerKind::sgd, 1e3, 1, 1000));
  std::string message;
  // The plan holds 30 rows * 1000 epochs = 30000 updates of one example, so 10000 calls cannot
  // reach a normal end. If the trainer is finished after this loop, the divergence did it.
  for (int k = 0; k < 10000 && !s.trainer.finished(); ++k) {
    try {
      s.trainer.trainBatch();
    } catch (const EngineError& e) {
      message = e.what();
    }
  }
  EXPECT_EQ(message,
            "La perte est devenue infinie ou indéfinie (NaN) : l’entraînement a divergé. Baissez le taux "
            "d’apprentissage.");
  EXPECT_TRUE(s.trainer.finished());
  // The example that failed stays in current after the throw, with its infinite or NaN loss.
  EXPECT_FALSE(std::isfinite(s.trainer.current->loss));
  EXPECT_FALSE(s.trainer.loopStart.has_value());  // the failed stretch was closed
}

TEST(Trainer, EpochRecordsHoldNoValidationValuesWithoutAValidationPart) {
  // The last argument leaves the validation part empty. The records must then hold empty
  // optionals, since a 0 would read as a perfect loss.
  Training s(makeSpec(2, {{4, "tanh"}, {1, "linear"}}, "mse"), regressionData(20, 2, 16, 0),
             settings(OptimizerKind::adam, 0.01, 4, 2));
  while (!s.trainer.finished()) s.trainer.trainEpoch();
  ASSERT_EQ(s.trainer.epochs.size(), 2u);
  for (const auto& record : s.trainer.epochs) {
    EXPECT_FALSE(record.valLoss.has_value());
    EXPECT_FALSE(record.valMetric.has_value());
    EXPECT_GT(record.trainMetric, 0);  // the RMSE on the training part
  }
  EXPECT_EQ(s.trainer.epochs[1].epoch, 1);
}

TEST(Trainer, ConstructionRefusesBadSettings) {
  const EncodedData data = classificationData(10, 3, 3, 6, 2);
  EncodedData noTraining = data;
  noTraining.split.train.clear();
  struct Case {
    const EncodedData* data;
    TrainingSettings config;
    const char* message;
  };
  // NaN fails every ordered comparison, so a check for rate <= 0 alone would let it through. A
  // batch size of 2.5 is refused, not rounded.
  const std::vector<Case> cases = {
      {&noTraining, settings(OptimizerKind::adam, 0.01, 4, 1), "Aucun exemple d’entraînement"},
      {&data, settings(OptimizerKind::adam, 0.01, 0, 1), "La taille de lot doit être un entier positif"},
      {&data, settings(OptimizerKind::adam, 0.01, 2.5, 1), "La taille de lot doit être un entier positif"},
      {&data, settings(OptimizerKind::adam, 0, 4, 1), "Le taux d’apprentissage doit être positif"},
      {&data, settings(OptimizerKind::adam, std::nan(""), 4, 1), "Le taux d’apprentissage doit être positif"},
  };
  for (const auto& c : cases) {
    Network model(kClassifier);
    try {
      Trainer trainer(model, *c.data, c.config);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const EngineError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // This network takes 4 inputs and the data has 3 per row. Only the type of the error is checked,
  // not its message.
  Network wrongInput(makeSpec(4, {{3, "softmax"}}, "crossEntropy"));
  EXPECT_THROW(Trainer(wrongInput, data, settings(OptimizerKind::adam, 0.01, 4, 1)), EngineError);
}

TEST(Trainer, MeasuredStretchesNestAndCountOnce) {
  Training s(kClassifier, classificationData(40, 3, 3, 30, 5), settings(OptimizerKind::adam, 0.01, 4, 2));
  {
    // Opening a stretch starts the clock and leaving this block closes it. trainBatch opens
    // stretches of its own inside, which must neither restart the clock nor add their time, or the
    // same milliseconds would count twice.
    Trainer::MeasuredStretch slice(s.trainer);
    const auto started = s.trainer.loopStart;
    s.trainer.trainBatch();
    s.trainer.trainBatch();
    EXPECT_EQ(s.trainer.loopStart, started);  // the drivers' own stretches did not restart it
    EXPECT_EQ(s.trainer.elapsedMs, 0.0);
  }
  EXPECT_FALSE(s.trainer.loopStart.has_value());
  EXPECT_GT(s.trainer.elapsedMs, 0.0);
  // With no stretch open there is no running time to add, so the clock equals the stored total
  // exactly.
  EXPECT_EQ(s.trainer.clockMs(), s.trainer.elapsedMs);
}

}  // namespace
}  // namespace kelvora
