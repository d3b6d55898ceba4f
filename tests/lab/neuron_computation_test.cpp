// The inspection page's own arithmetic: the agreement rule, the recomputed weighted sum, the
// orderings it shows, the names of a layer's inputs, and the z of every neuron of trained
// networks against the engine's.
#include "interface/lab/neuron_computation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/model_spec.h"
#include "engine/thread/engine.h"
#include "engine_fixtures.h"
#include "qt_printers.h"

using namespace kelvora;
using kelvora::testing::classificationData;
using kelvora::testing::makeSpec;
using kelvora::testing::regressionData;

namespace {

// Two layers: 3 inputs -> 2 neurons -> 1 neuron; the inspection answers for layer 1, neuron 0.
Inspection twoLayerInspection() {
  Inspection in;
  in.input = {1, 2, 3};
  in.layers = {{{0.5, -1}, {0.5, 0}, {0.1, 0.2}}, {{0.9}, {0.9}, {0.3}}};
  in.layer = 1;
  in.neuron = 0;
  in.weights = {2, -4};
  in.bias = 0.25;
  return in;
}

}  // namespace

TEST(NeuronComputation, AgreementIsAbsoluteNearZeroAndRelativeBeyondOne) {
  struct Case {
    double x, y;
    bool agree;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c :
       {Case{1, 1 + 9e-10, true}, Case{0, 1e-9, true}, Case{0, 1.1e-9, false}, Case{1000, 1000 + 9e-7, true},
        Case{1000, 1000 + 1.1e-6, false}, Case{-5e6, -5e6 - 4e-3, true}, Case{0.5, 0.5 + 2e-9, false},
        Case{nan, 1, false}, Case{1, nan, false}})
    EXPECT_EQ(valuesAgree(c.x, c.y), c.agree) << c.x << " vs " << c.y;
}

TEST(NeuronComputation, RecomputesTheSumFromThePreviousLayersActivations) {
  const std::optional<NeuronSum> sum = neuronSum(twoLayerInspection());
  ASSERT_TRUE(sum);
  ASSERT_EQ(sum->terms.size(), 2u);
  // x = a of layer 0 = {0.5, 0}: terms 2·0.5 and −4·0, S = 1, z = 1.25.
  EXPECT_EQ(sum->terms[0].x, 0.5);
  EXPECT_EQ(sum->terms[0].product, 1.0);
  EXPECT_EQ(sum->terms[1].product, -0.0);
  EXPECT_EQ(sum->sum, 1.0);
  EXPECT_EQ(sum->z, 1.25);
  EXPECT_EQ(sum->engineZ, 0.9);
  EXPECT_EQ(sum->engineA, 0.9);
  // dL/dwᵢ on this example is dz × xᵢ.
  EXPECT_DOUBLE_EQ(sum->terms[0].gradient, 0.3 * 0.5);
  EXPECT_EQ(sum->dz, 0.3);
  // The first layer reads the example's input.
  Inspection first = twoLayerInspection();
  first.layer = 0;
  first.neuron = 1;
  first.weights = {1, 1, 1};
  first.bias = -1;
  EXPECT_EQ(neuronSum(first)->z, 5.0);
  EXPECT_EQ(neuronSum(first)->engineZ, -1.0);
}

TEST(NeuronComputation, InspectionsWhoseVectorsDoNotFitGiveNoSum) {
  Inspection weights = twoLayerInspection();
  weights.weights = {1, 2, 3};  // layer 1 has two inputs
  Inspection neuron = twoLayerInspection();
  neuron.neuron = 1;  // layer 1 has one neuron
  Inspection layer = twoLayerInspection();
  layer.layer = 2;
  for (const Inspection& in : {weights, neuron, layer}) EXPECT_FALSE(neuronSum(in));
}

TEST(NeuronComputation, SixtyFourTermsAreSortedByMagnitudeWithTiesInInputOrder) {
  std::vector<NeuronTerm> terms;
  for (int i = 0; i < 64; ++i) {
    // Magnitudes repeat every 16 inputs and alternate in sign.
    const double product = (i % 2 ? -1.0 : 1.0) * double((i * 7) % 16);
    terms.push_back({i, 1, product, product, 0});
  }
  const std::vector<NeuronTerm> sorted = termsByImportance(terms);
  ASSERT_EQ(sorted.size(), 64u);
  std::vector<bool> seen(64, false);
  for (std::size_t r = 0; r < sorted.size(); ++r) {
    seen[std::size_t(sorted[r].input)] = true;
    if (r == 0) continue;
    const double before = std::fabs(sorted[r - 1].product), now = std::fabs(sorted[r].product);
    ASSERT_GE(before, now) << "row " << r;
    if (before == now) EXPECT_LT(sorted[r - 1].input, sorted[r].input) << "row " << r;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);
  EXPECT_EQ(std::fabs(sorted.front().product), 15.0);
  EXPECT_EQ(sorted.back().product, 0.0);
}

TEST(NeuronComputation, RankingsKeepTheLargestTenAndFewerWhenThereAreFewer) {
  UpdateRecord update;
  for (int i = 0; i < 30; ++i) {
    update.before.push_back(1.0);
    update.after.push_back(1.0 + (i % 3 == 0 ? -0.01 * i : 0.001 * i));
  }
  const std::vector<int> moves = largestMoves(update);
  EXPECT_EQ(moves, (std::vector<int>{27, 24, 21, 18, 15, 12, 9, 6, 3, 29}));

  struct Case {
    std::vector<double> gradient;
    std::vector<int> expected;
  };
  for (const Case& c : {Case{{}, {}}, Case{{0.1, -0.5, 0.2}, {1, 2, 0}},
                        Case{{1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                        Case{{0, 0, -3, 0, 0, 0, 0, 0, 0, 0, 0, 2.5}, {2, 11, 0, 1, 3, 4, 5, 6, 7, 8}}})
    EXPECT_EQ(mostInfluential(c.gradient), c.expected);
}

TEST(NeuronComputation, InputNamesOfEachLayer) {
  struct Case {
    std::vector<std::string> dataNames;
    int layer;
    int count;
    QStringList expected;
  };
  for (const Case& c : {
           Case{{"bec_mm", "", "masse_g"}, 0, 4, {"bec_mm", "entrée 2", "masse_g", "entrée 4"}},
           Case{{"bec_mm"}, 1, 2, {"neurone 1 de la couche 1", "neurone 2 de la couche 1"}},
           Case{{}, 3, 1, {"neurone 1 de la couche 3"}},
           Case{{"x"}, 0, 0, {}},
       })
    EXPECT_EQ(layerInputNames(c.dataNames, c.layer, c.count), c.expected);
}

TEST(NeuronComputation, ExampleRowIsClampedToThePartOrAbsentForAnEmptyPart) {
  struct Case {
    std::vector<int32_t> rows;
    int position;
    int32_t expected;
  };
  for (const Case& c : {Case{{}, 0, -1}, Case{{}, 5, -1}, Case{{7, 3, 9}, 0, 7}, Case{{7, 3, 9}, 2, 9},
                        Case{{7, 3, 9}, 40, 9}, Case{{4}, -2, 4}})
    EXPECT_EQ(exampleRowAt(c.rows, c.position), c.expected);
}

// The engine itself, driven message by message: a small network trained for a few epochs,
// then every neuron of every layer inspected on several examples of each part. The view's z
// (its own sum of wᵢ·xᵢ plus b) must agree with the engine's to 1e-9, and its activation
// (scalarActivation of that z) with the engine's a, softmax excepted.
TEST(NeuronComputation, ViewAndEngineAgreeOnEveryNeuronOfTrainedNetworks) {
  struct Case {
    EncodedData data;
    ModelSpec spec;
  };
  const std::vector<Case> cases{
      {classificationData(40, 4, 3, 24, 8),
       makeSpec(4, {{6, "relu"}, {5, "tanh"}, {3, "softmax"}}, "crossEntropy")},
      {regressionData(40, 3, 24, 8), makeSpec(3, {{5, "leakyRelu"}, {4, "sigmoid"}, {1, "linear"}}, "mse")},
  };
  for (const Case& c : cases) {
    std::vector<EngineReply> replies;
    Engine engine{Engine::Driver{[&](EngineReply r) { replies.push_back(std::move(r)); }, [](double) {},
                                 [] {}, [] { return 0.0; }}};
    TrainingSettings config;
    config.batchSize = 4;
    config.epochs = 10;
    engine.handle(SetupCommand{std::make_shared<const EncodedData>(c.data), c.spec, config, {}});
    for (int e = 0; e < 3; ++e) engine.handle(StepCommand{StepKind::epoch});
    int64_t id = 0;
    int checked = 0;
    for (const int32_t row : {c.data.split.train[3], c.data.split.validation[0], c.data.split.test.back()}) {
      for (std::size_t l = 0; l < c.spec.layers.size(); ++l) {
        for (int k = 0; k < int(c.spec.layers[l].units); ++k) {
          replies.clear();
          engine.handle(InspectRequest{++id, row, int(l), k});
          ASSERT_EQ(replies.size(), 1u);
          const auto* reply = std::get_if<InspectionReply>(&replies.front());
          ASSERT_TRUE(reply);
          const std::optional<NeuronSum> sum = neuronSum(reply->inspection);
          ASSERT_TRUE(sum) << "layer " << l << " neuron " << k;
          EXPECT_TRUE(valuesAgree(sum->z, sum->engineZ))
              << "layer " << l << " neuron " << k << ": " << sum->z << " vs " << sum->engineZ;
          const std::string& activation = c.spec.layers[l].activation;
          if (activation != "softmax")
            EXPECT_TRUE(valuesAgree(scalarActivation(activation, sum->z), sum->engineA)) << activation;
          ++checked;
        }
      }
    }
    double units = 0;
    for (const LayerSpec& layer : c.spec.layers) units += layer.units;
    EXPECT_EQ(checked, 3 * int(units));
  }
}
