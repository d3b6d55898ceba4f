// The engine's requests: what each answers, its refusals with their exact texts, and the
// copy of the network they compute on.
#include <gtest/gtest.h>

#include "engine/network.h"
#include "engine/thread/engine.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::classificationData;
using testing::makeSpec;

// Runs the engine on the test's own thread and keeps its replies. The scheduling callbacks do
// nothing and the clock stays at 0, so no tick ever comes and only handle() moves the engine.
struct Bench {
  std::vector<EngineReply> replies;
  // The callback captures this, so a Bench must stay where it was built: a copy's engine would
  // still write to the first one's replies. The vector is declared before the engine and so
  // outlives it.
  Engine engine{Engine::Driver{[this](EngineReply reply) { replies.push_back(std::move(reply)); },
                               [](double) {}, [] {}, [] { return 0.0; }}};

  void setup(EncodedData data, ModelSpec spec) {
    TrainingSettings config;
    config.batchSize = 4;
    config.epochs = 3;
    engine.handle(
        SetupCommand{std::make_shared<const EncodedData>(std::move(data)), std::move(spec), config, {}});
  }
  // Sends one request and returns its reply. The request must cause exactly one reply, of the type
  // asked for; otherwise the test is marked as failed and a default value lets it go on.
  template <class Reply>
  Reply answer(const EngineCommand& request) {
    // Drops the replies of the setup and of earlier steps, so that the count below covers this
    // request alone.
    replies.clear();
    engine.handle(request);
    if (replies.size() == 1)
      if (const auto* found = std::get_if<Reply>(&replies.front())) return *found;
    ADD_FAILURE() << "not the expected reply";
    return {};
  }
  // The message of the error reply to `request`, which must carry its id.
  std::string refusal(const EngineCommand& request) {
    const ErrorReply error = answer<ErrorReply>(request);
    EXPECT_EQ(error.requestId, requestIdOf(request));
    return error.message;
  }
};

const ModelSpec kClassifier = makeSpec(2, {{5, "tanh"}, {3, "softmax"}}, "crossEntropy");
EncodedData twoInputs() { return classificationData(30, 2, 3, 18, 6); }

TEST(EngineRequests, RefusedWithoutAModel) {
  Bench b;
  const std::string noModel = "Aucun modèle chargé";
  EXPECT_EQ(b.refusal(InspectRequest{1, 0, 0, 0}), noModel);
  EXPECT_EQ(b.refusal(EvaluateRequest{2, DataPart::test}), noModel);
  EXPECT_EQ(b.refusal(ParamsRequest{3}), noModel);
  EXPECT_EQ(b.refusal(ActivationsRequest{4, DataPart::train, 0}), noModel);
  EXPECT_EQ(b.refusal(PredictRequest{5, {0}}), noModel);
  // Without a model the grid answers with its own message about two inputs, not with the general
  // one.
  EXPECT_EQ(b.refusal(GridRequest{6, 0, 1, 0, 1, 10}), "Carte de décision : deux entrées requises");
}

TEST(EngineRequests, InspectRefusesRowsOutsideTheData) {
  Bench b;
  b.setup(twoInputs(), kClassifier);
  // The 30 rows are numbered 0 to 29, so these are the nearest indices outside on either side.
  for (const int index : {-1, 30}) EXPECT_EQ(b.refusal(InspectRequest{7, index, 0, 0}), "Exemple inexistant");
  // Row 0 exists, but one row outside the data refuses the whole request.
  EXPECT_EQ(b.refusal(PredictRequest{8, {0, 30}}), "Exemple inexistant");
}

TEST(EngineRequests, InspectShowsOneExampleOnACopyAndClampsTheNeuron) {
  Bench b;
  const EncodedData data = twoInputs();
  b.setup(data, kClassifier);
  // Training on one example leaves its activations in the live network. The inspections below use
  // row 11 and must not overwrite them.
  b.engine.handle(StepCommand{StepKind::sample});
  const std::vector<double> liveOutput = b.engine.model()->output();

  struct Case {
    int layer, neuron, expectedLayer, expectedNeuron;
  };
  // Layer 0 has 5 neurons and layer 1 has 3. So (99, 99) is brought back to the last neuron of the
  // last layer, (0, 4) is already the last one of its layer and stays, and negative values become
  // 0.
  for (const Case c : {Case{99, 99, 1, 2}, Case{0, 4, 0, 4}, Case{-3, -1, 0, 0}}) {
    const Inspection inspection =
        b.answer<InspectionReply>(InspectRequest{9, 11, c.layer, c.neuron}).inspection;
    EXPECT_EQ(inspection.layer, c.expectedLayer);
    EXPECT_EQ(inspection.neuron, c.expectedNeuron);
    const DenseLayer& layer = b.engine.model()->layers[size_t(c.expectedLayer)];
    // The weights are stored neuron by neuron: for neuron 2 of the softmax layer, with 5 inputs,
    // they are W[10] to W[14].
    const auto row = layer.W.begin() + c.expectedNeuron * layer.inSize;
    EXPECT_EQ(inspection.weights, std::vector<double>(row, row + layer.inSize));
    EXPECT_EQ(inspection.bias, layer.b[size_t(c.expectedNeuron)]);
  }
  const Inspection inspection = b.answer<InspectionReply>(InspectRequest{10, 11, 0, 0}).inspection;
  // The expected values come from a separate clone. Its forward pass must come first, since the
  // loss and the backward pass work from the activations it leaves.
  Network copy = b.engine.model()->clone();
  const auto target = data.targetRow(11);
  copy.forward(data.inputRow(11));
  EXPECT_EQ(inspection.index, 11);
  EXPECT_EQ(inspection.output, copy.output());
  EXPECT_EQ(inspection.loss, copy.loss(target));
  copy.backward(target, true);
  EXPECT_EQ(inspection.inputGradient, copy.inputGradient());
  ASSERT_EQ(inspection.layers.size(), 2u);
  EXPECT_EQ(inspection.layers[0].dz, copy.layers[0].dz);
  EXPECT_EQ(inspection.target, std::vector<double>(target.begin(), target.end()));
  // The live network still shows the example being trained.
  EXPECT_EQ(b.engine.model()->output(), liveOutput);
}

TEST(EngineRequests, EvaluationsBetweenTwoUpdatesShareOneCopy) {
  Bench b;
  const EncodedData data = twoInputs();
  b.setup(data, kClassifier);
  // Kept until the end of the test, where it is compared with a fresh computation.
  const Evaluation validation =
      b.answer<EvaluationReply>(EvaluateRequest{1, DataPart::validation}).evaluation;
  b.answer<EvaluationReply>(EvaluateRequest{2, DataPart::test});
  EXPECT_EQ(b.engine.evalModelCopies(), 1);
  b.engine.handle(StepCommand{StepKind::phase});  // no update: same weights
  // Activations are read from the same copy as evaluations, so the count stays at 1.
  b.answer<ActivationsReply>(ActivationsRequest{3, DataPart::test, 0});
  EXPECT_EQ(b.engine.evalModelCopies(), 1);
  // A whole batch updates the weights, so the next evaluation needs a new copy.
  b.engine.handle(StepCommand{StepKind::batch});
  const Evaluation after = b.answer<EvaluationReply>(EvaluateRequest{4, DataPart::validation}).evaluation;
  EXPECT_EQ(b.engine.evalModelCopies(), 2);
  // Same data and same layers, but a new network: a copy of the previous one may not be reused.
  b.setup(data, kClassifier);
  b.answer<EvaluationReply>(EvaluateRequest{5, DataPart::validation});
  EXPECT_EQ(b.engine.evalModelCopies(), 3);

  // The clone is taken after the second setup but checked against the evaluation made under the
  // first. This holds because equal setups start from the same weights.
  Network copy = b.engine.model()->clone();
  EXPECT_EQ(validation, evaluateSplit(copy, data, data.split.validation, true));
  ASSERT_TRUE(after.predictions);
  EXPECT_EQ(after.predictions->size(), data.split.validation.size());
}

TEST(EngineRequests, ParamsActivationsAndPredictions) {
  Bench b;
  const EncodedData data = twoInputs();
  b.setup(data, kClassifier);
  b.engine.handle(StepCommand{StepKind::batch});
  EXPECT_EQ(b.answer<ParamsReply>(ParamsRequest{1}).params, b.engine.model()->flatten());

  Network copy = b.engine.model()->clone();
  const Activations hidden =
      b.answer<ActivationsReply>(ActivationsRequest{2, DataPart::validation, 0}).activations;
  // Layer 99 is brought back to the last one, the softmax layer, hence the 3 units below.
  const Activations last =
      b.answer<ActivationsReply>(ActivationsRequest{3, DataPart::validation, 99}).activations;
  EXPECT_EQ(hidden.indices, data.split.validation);
  EXPECT_EQ(hidden.units, 5);
  EXPECT_EQ(last.units, 3);
  ASSERT_EQ(hidden.values.size(), data.split.validation.size() * 5);
  // Values lie row after row, one per unit: for r = 1 the hidden layer fills slots 5 to 9 and the
  // last layer slots 3 to 5.
  for (size_t r = 0; r < hidden.indices.size(); ++r) {
    copy.forward(data.inputRow(size_t(hidden.indices[r])));
    EXPECT_EQ(
        std::vector<double>(hidden.values.begin() + long(r * 5), hidden.values.begin() + long(r * 5 + 5)),
        copy.layers[0].a);
    EXPECT_EQ(std::vector<double>(last.values.begin() + long(r * 3), last.values.begin() + long(r * 3 + 3)),
              copy.output());
  }

  // Outputs follow the order asked for, and a repeated row is answered each time.
  const auto outputs = b.answer<PredictionsReply>(PredictRequest{4, {7, 2, 7}}).outputs;
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[0], outputs[2]);
  EXPECT_EQ(outputs[1], copy.forward(data.inputRow(2)));
}

TEST(EngineRequests, GridClampsItsSizeAndMapsCellCentres) {
  Bench b;
  b.setup(twoInputs(), kClassifier);
  // The size is kept between 4 and 200: 1000 becomes 200, 2 becomes 4, and sizes within the range
  // are used as they are.
  for (const auto [asked, n] : {std::pair{1000, 200}, {2, 4}, {4, 4}, {37, 37}}) {
    const DecisionGrid grid = b.answer<GridReply>(GridRequest{1, -2, 2, -1, 3, asked}).grid;
    EXPECT_EQ(grid.n, n);
    EXPECT_EQ(grid.classes.size(), size_t(n * n));
    EXPECT_EQ(grid.confidence.size(), size_t(n * n));
  }
  const DecisionGrid grid = b.answer<GridReply>(GridRequest{2, -2, 2, -1, 3, 4}).grid;
  Network copy = b.engine.model()->clone();
  // Row 0 is the top: cell (r, c) = (1, 2) sits at x = -2 + 2.5 / 4 * 4, y = 3 - 1.5 / 4 * 4.
  const double point[2] = {-2 + 2.5, 3 - 1.5};
  const std::vector<double> out = copy.forward(point);
  // Cells are stored row by row, so (1, 2) is at index 6. The class is the largest output and the
  // confidence is that output's value.
  EXPECT_EQ(grid.classes[1 * 4 + 2], argmax(out));
  EXPECT_EQ(grid.confidence[1 * 4 + 2], out[size_t(argmax(out))]);

  Bench three;
  // A model is loaded this time, but with three inputs, which cannot be drawn on a plane.
  three.setup(classificationData(30, 3, 3, 18, 6), makeSpec(3, {{3, "softmax"}}, "crossEntropy"));
  EXPECT_EQ(three.refusal(GridRequest{3, 0, 1, 0, 1, 10}), "Carte de décision : deux entrées requises");
}

}  // namespace
}  // namespace kelvora
