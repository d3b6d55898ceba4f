/*
 * Pins the output of the architecture suggester and checker: layer sizes, finding levels, order
 * and exact French texts. Specs come from makeSpec, go through checkArchitecture with a data
 * shape, and the findings are compared as a whole list, so an extra, missing or moved finding
 * fails. The suggestion test also feeds its results back into the checker. A change of wording,
 * threshold or check order therefore has to be repeated here.
 */
#include "engine/diagnostics.h"

#include <gtest/gtest.h>

#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::makeSpec;

// Joins level and message, so a single vector comparison covers severity, text, order and number
// of findings.
std::vector<std::string> messages(const std::vector<Diagnostic>& found) {
  std::vector<std::string> texts;
  for (const auto& d : found) texts.push_back(d.level + ": " + d.message);
  return texts;
}

TEST(Suggestion, SizesFollowTheDataShape) {
  struct Case {
    Task task;
    int inputs, outputs;
    // Starts with the input size, so {4, 11, 6, 3} stands for three layers fed by 4 inputs.
    std::vector<double> sizes;
  };
  const Case cases[] = {
      {Task::classification, 4, 3, {4, 11, 6, 3}}, {Task::classification, 64, 10, {64, 55, 28, 10}},
      {Task::classification, 2, 2, {2, 8, 4, 2}},  {Task::regression, 5, 1, {5, 16, 8, 1}},
      {Task::regression, 40, 1, {40, 64, 32, 1}},  {Task::autoencoder, 64, 64, {64, 40, 16, 40, 64}},
      {Task::autoencoder, 4, 4, {4, 3, 2, 3, 4}},  {Task::autoencoder, 3, 3, {3, 3, 2, 3, 3}},
  };
  for (const auto& c : cases) {
    const DataShape shape{c.task, c.inputs, c.outputs};
    const Suggestion s = suggestArchitecture(shape);
    EXPECT_EQ(layerSizes(s.spec), c.sizes) << taskName(c.task) << " " << c.inputs;
    EXPECT_EQ(s.reasons.size(), 4u);
    // A suggestion must raise no finding at all, not even a warning, when checked against the
    // shape it was made for.
    EXPECT_TRUE(checkArchitecture(s.spec, shape).empty()) << taskName(c.task) << " " << c.inputs;
  }
  const Suggestion fruits = suggestArchitecture({Task::classification, 4, 3});
  // Weights plus biases per layer: 4*11+11 = 55, 11*6+6 = 72 and 6*3+3 = 21, which add up to 148.
  EXPECT_EQ(specParameterCount(fruits.spec), 148);
  EXPECT_EQ(fruits.spec.loss, "crossEntropy");
  // The input is not an entry of layers, so index 2 is the output layer although layerSizes puts
  // that layer at index 3.
  EXPECT_EQ(fruits.spec.layers[2].id, "sortie");
  EXPECT_EQ(
      fruits.reasons[1],
      "Deux couches cachées ReLU (11 puis 6 neurones) pour combiner les entrées de façon non linéaire.");
  EXPECT_EQ(suggestArchitecture({Task::autoencoder, 64, 64}).reasons[0],
            "L’encodeur comprime les 64 entrées vers un code de 16 nombres : le goulot d’étranglement.");
}

TEST(Diagnostics, NoLayerStopsAfterTheInputCheck) {
  // With no layer there is no output to judge, so the list ends after two errors and no output
  // size or activation finding follows.
  const ModelSpec empty = makeSpec(5, {}, "mse");
  EXPECT_EQ(messages(checkArchitecture(empty, {Task::regression, 4, 1})),
            (std::vector<std::string>{
                "error: Le réseau attend 5 entrées, mais l’encodage des données en produit 4.",
                "error: Le réseau n’a aucune couche.",
            }));
  const auto found = checkArchitecture(empty, {Task::regression, 4, 1});
  EXPECT_EQ(found[0].hint, "Régénérez l’architecture après avoir modifié l’encodage.");
  // A mismatch at the input belongs to no layer, hence no id.
  EXPECT_FALSE(found[0].layerId.has_value());
}

TEST(Diagnostics, FindingsInOrder) {
  // 13 layers, a hidden softmax, bad unit counts, a wrong output for a classification.
  std::vector<std::pair<int, std::string>> layers(13, {4, "relu"});
  // Indexes here start at 0 while messages and ids start at 1: layers[0] is reported as « Couche 1
  // » with id l1.
  layers[0] = {4, "softmax"};
  layers[1] = {0, "relu"};
  layers[2] = {1025, "relu"};
  layers[3] = {4, "gelu"};
  layers[12] = {2, "linear"};
  ModelSpec spec = makeSpec(2, layers, "mse");
  // makeSpec takes whole unit counts, so the fractional one has to be set afterwards. Its message
  // shows it with a decimal comma, 2,5.
  spec.layers[4].units = 2.5;
  spec.layers[5].kind = "conv1d";
  // The expected order is the layer count, then the layers from first to last, then the output
  // size and activation, and finally the loss.
  const auto found = checkArchitecture(spec, {Task::classification, 2, 3});
  EXPECT_EQ(
      messages(found),
      (std::vector<std::string>{
          "error: 13 couches : le maximum pris en charge est 12.",
          "error: Couche 1 : Softmax n’est utilisable qu’en sortie.",
          "error: Couche 2 : 0 neurones, il en faut un nombre entier entre 1 et 1024.",
          "error: Couche 3 : 1025 neurones, il en faut un nombre entier entre 1 et 1024.",
          "error: Activation inconnue : gelu.",
          "error: Couche 5 : 2,5 neurones, il en faut un nombre entier entre 1 et 1024.",
          "error: Type de couche « conv1d » non pris en charge par le moteur.",
          "error: La couche de sortie a 2 neurone(s), la tâche en demande 3 : une sortie par classe.",
          "error: Une classification se termine par une softmax : elle donne une probabilité par classe.",
          "error: Une classification s’entraîne avec l’entropie croisée.",
      }));
  EXPECT_EQ(found[1].layerId, "l1");
  EXPECT_EQ(found[1].hint,
            "Softmax normalise toute la couche en probabilités : elle n’a de sens que sur la dernière.");
  // Finding 7 is the wrong output size, which points at the thirteenth layer; finding 9 concerns
  // the loss, a property of the whole spec, and so carries no id.
  EXPECT_EQ(found[7].layerId, "l13");
  EXPECT_FALSE(found[9].layerId.has_value());
}

TEST(Diagnostics, NumericTasks) {
  const auto sigmoid =
      checkArchitecture(makeSpec(3, {{8, "relu"}, {1, "sigmoid"}}, "mse"), {Task::regression, 3, 1});
  // ASSERT rather than EXPECT, because the next lines index element 0 and must not run on an empty
  // list.
  ASSERT_EQ(sigmoid.size(), 1u);
  EXPECT_EQ(sigmoid[0].level, "warning");
  EXPECT_EQ(sigmoid[0].message, "Sortie en Sigmoïde : les prédictions seront bornées.");

  // For numeric targets the loss is reported before the output activation, the reverse of the
  // order used for a classification.
  EXPECT_EQ(
      messages(checkArchitecture(makeSpec(3, {{3, "softmax"}}, "crossEntropy"), {Task::regression, 3, 3})),
      (std::vector<std::string>{
          "error: L’entropie croisée compare des probabilités : pour des valeurs numériques, prenez l’erreur "
          "quadratique ou absolue.",
          "error: Softmax force les sorties à sommer à 1 : inadaptée à des valeurs numériques.",
      }));

  // The narrowest layer has to be strictly smaller than the input: with 4, 6 and 4 units on 4
  // inputs the minimum is 4, which equals the input and so warns. The sigmoid output brings no
  // warning here, unlike in the regression above.
  EXPECT_EQ(
      messages(checkArchitecture(makeSpec(4, {{4, "tanh"}, {6, "tanh"}, {4, "sigmoid"}}, "mse"),
                                 {Task::autoencoder, 4, 4})),
      (std::vector<std::string>{"warning: Pas de goulot d’étranglement : la couche la plus étroite (4) n’est "
                                "pas plus petite que l’entrée (4)."}));
}

TEST(Diagnostics, ParameterLimits) {
  // 1 input -> u units -> 1 output has 3u + 1 parameters; a single layer n -> 1 has n + 1.
  struct Case {
    int inputs;
    std::vector<std::string> expected;
  };
  // Both limits are tested on each side. 199,999 inputs give 200,000 parameters and no finding,
  // one more input gives the warning; 2,000,000 parameters still only warn, and 2,000,001 are an
  // error.
  const std::vector<Case> cases = {
      {200'000, {"warning: 200\u202F001 paramètres : l’entraînement sur CPU sera lent."}},
      {1'999'999, {"warning: 2\u202F000\u202F000 paramètres : l’entraînement sur CPU sera lent."}},
      {2'000'000,
       {"error: 2\u202F000\u202F001 paramètres : la limite du moteur CPU est 2\u202F000\u202F000."}},
      {199'999, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(messages(checkArchitecture(makeSpec(c.inputs, {{1, "linear"}}, "mse"),
                                         {Task::regression, c.inputs, 1})),
              c.expected);
}

TEST(Diagnostics, LayerIdsAndRounding) {
  // Two calls in a row must differ, since findings refer to layers by id.
  const std::string first = newLayerId(), second = newLayerId();
  EXPECT_EQ(first[0], 'c');
  EXPECT_NE(first, second);
  EXPECT_EQ(denseLayer(8, "relu").kind, "dense");
  EXPECT_EQ(clampRound(2.5, 3, 64), 3);
  // A tie goes up: rounding half to even would give 10 here.
  EXPECT_EQ(clampRound(10.5, 8, 64), 11);
  // This is the largest double below 0.5. Adding 0.5 to it rounds to 1.0, so a plain floor(x +
  // 0.5) would wrongly return 1.
  EXPECT_EQ(clampRound(0.49999999999999994, 0, 9), 0);
  EXPECT_EQ(clampRound(100, 8, 64), 64);
  EXPECT_EQ(outputRequirement(Task::autoencoder),
            "autant de sorties que d’entrées, puisqu’il doit les reconstruire");
}

}  // namespace
}  // namespace kelvora
