/*
 * Checks how typed fields become cells and how one encoded row becomes a prediction. Typed text is
 * parsed into a missing, vector or text cell, and the fitted encoding says which columns to ask
 * for. An encoded row then runs through a small network whose outputs are either refused with a
 * message or brought back to the target's unit.
 */
#include "interface/lab/prediction.h"

#include <gtest/gtest.h>

#include "engine/rng.h"
#include "engine_fixtures.h"
#include "interface/encoding/row_encoding.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

CellValue text(const QString& t) { return CellValue::ofText(t); }
CellValue vec(std::vector<double> v) { return CellValue::ofVector(std::move(v)); }

// The fixed seed gives the same starting weights on each run, so a failure can be reproduced.
std::shared_ptr<Network> networkFor(int inputs, int classes) {
  Rng rng(3);
  return std::make_shared<Network>(
      Network::create(kelvora::testing::makeSpec(inputs, {{5, "tanh"}, {classes, "softmax"}}, "crossEntropy"), rng));
}

}  // namespace

TEST(PredictionTest, TypedFieldsBecomeMissingVectorsOrText) {
  struct Case {
    QString typed;
    CellValue cell;
  };
  const Case cases[] = {
      {"", CellValue()},
      {"   ", CellValue()},
      {"[1, 2, 3]", vec({1, 2, 3})},
      {" [0.5,-2e3] ", vec({0.5, -2000})},
      {"[1, a]", text("[1, a]")},
      {"[1, \"2\"]", text("[1, \"2\"]")},
      {"[1, 2", text("[1, 2")},
      {" violet ", text(" violet ")},
      {"12,5", text("12,5")},
  };
  // Only a complete list of bare numbers becomes a vector; near misses such as "[1, 2" stay text
  // exactly as typed, outer spaces included.
  for (const Case& c : cases) EXPECT_EQ(parsePredictField(c.typed), c.cell) << c.typed.toStdString();
}

TEST(PredictionTest, FieldsAreTheDistinctInputColumnsInOrder) {
  FittedEncoding fitted;
  for (auto [column, role] : {std::pair{"b", FieldRole::input},
                              {"a", FieldRole::input},
                              {"b", FieldRole::input},
                              {"cible", FieldRole::target}}) {
    FittedField f;
    f.column = column;
    f.role = role;
    fitted.fields.push_back(f);
  }
  // The second "b" adds nothing and the target is left out, so four fields give two columns, in
  // order of first appearance.
  EXPECT_EQ(predictColumns(fitted), QStringList({"b", "a"}));
}

TEST(PredictionTest, AnInputOfTheWrongLengthIsRefusedBeforeTheNetwork) {
  auto network = networkFor(10, 2);
  FittedEncoding fitted;
  const PredictOutcome outcome =
      predictEncoded(*network, fitted, EncodedRow{std::vector<double>(12, 0.5), {}});
  EXPECT_EQ(outcome.error.value_or(""), "L’encodage produit 12 nombres, le réseau en attend 10.");
  EXPECT_TRUE(outcome.output.empty());
}

TEST(PredictionTest, RegressionValuesComeBackToTheTargetsUnit) {
  auto network = std::make_shared<Network>(kelvora::testing::makeSpec(1, {{2, "linear"}}, "mse"));
  network->layers[0].b = {0.0, 1.0};  // zero weights: the outputs are the biases
  network->layers[0].weightsChanged();
  FittedEncoding fitted;
  fitted.task = Task::regression;
  fitted.outputNames = {"prix", "surface"};
  fitted.targetSteps = {{{TargetStepType::standardize, 100, 20}}, {}};
  // With zero weights the input 3 has no effect and the outputs are 0 and 1. The first goes back
  // through its step as 0 × 20 + 100 = 100; the second has no step, so it stays 1 and is not
  // flagged as being in original units.
  const PredictOutcome outcome = predictEncoded(*network, fitted, EncodedRow{std::vector<double>{3}, {}});
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.values, (std::vector<double>{100, 1}));
  EXPECT_EQ(outcome.originalUnits, (std::vector<bool>{true, false}));
}
