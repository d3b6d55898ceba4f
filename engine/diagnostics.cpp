/*
 * Judges a network plan against the shape of the encoded data, and proposes a plan when one is
 * wanted. checkArchitecture passes a single list through the layer, output and size checks, each
 * of which appends its findings, so one call can report several problems in a fixed order.
 * suggestArchitecture picks layer sizes by task, rounds them with clampRound and explains them in
 * sentences built from the same numbers. The layer builders accept the values they are given;
 * judging those values is left to the checks.
 */
#include "engine/diagnostics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "engine/dropout.h"
#include "engine/engine_text.h"

namespace kelvora {

namespace {

// An empty layerId marks a finding about the whole network or its loss rather than one layer.
Diagnostic error(std::optional<std::string> layerId, std::string message,
                 std::optional<std::string> hint = {}) {
  return {"error", std::move(layerId), std::move(message), std::move(hint)};
}

Diagnostic warning(std::optional<std::string> layerId, std::string message,
                   std::optional<std::string> hint = {}) {
  return {"warning", std::move(layerId), std::move(message), std::move(hint)};
}

// Counts are held as doubles, so 12.5 must be refused: it differs from its truncation, 12. NaN
// fails the equality, and an infinity passes it but fails a bound.
bool isWholeCount(double v, double lo, double hi) { return v == std::trunc(v) && v >= lo && v <= hi; }

// Digits come out lowest first, so each goes in front of the text. For 71, the remainder 35 gives
// "z", then the quotient 1 gives "1z". The do loop makes zero "0" rather than an empty text.
std::string base36(uint64_t value) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 36]);
    value /= 36;
  } while (value > 0);
  return text;
}

}  // namespace

// The phrase completes checkOutput's message about a wrong output count, hence no capital or full
// stop.
std::string_view outputRequirement(Task task) {
  switch (task) {
    case Task::classification:
      return "une sortie par classe";
    case Task::regression:
      return "une sortie par valeur à prédire";
    case Task::autoencoder:
      return "autant de sorties que d’entrées, puisqu’il doit les reconstruire";
  }
  return {};
}

namespace {

// Each layer on its own: a dropout's rate and place, a dense layer's kind, units and activation.
void checkLayers(const ModelSpec& spec, std::vector<Diagnostic>& found) {
  for (size_t l = 0; l < spec.layers.size(); ++l) {
    const LayerSpec& layer = spec.layers[l];
    // Messages number layers from 1, while the loop counts from 0.
    const std::string n = std::to_string(l + 1);
    if (isDropout(layer)) {
      if (!validDropoutRate(layer.rate))
        found.push_back(error(layer.id, "Couche " + n + " : " + dropoutRateProblem(layer.rate) + ".",
                              "Un taux de 0,2 à 0,5 est courant ; à 1, plus rien ne passerait."));
      if (l + 1 == spec.layers.size())
        found.push_back(error(layer.id, "Couche " + n + " : un dropout ne peut pas être la couche de sortie.",
                              "La dernière couche doit être dense : c’est elle qui donne les sorties."));
      // The dense checks do not apply here: a layer from dropoutLayer has another kind, no units
      // and no activation name, and would be reported for each of them.
      continue;
    }
    if (layer.kind != "dense") {
      found.push_back(
          error(layer.id, "Type de couche « " + layer.kind + " » non pris en charge par le moteur."));
      continue;
    }
    // A bad count does not end the layer's checks, so its activation is still examined and one
    // layer can yield two errors.
    if (!isWholeCount(layer.units, 1, kMaxLayerUnits))
      found.push_back(error(layer.id, "Couche " + n + " : " + plainNumber(layer.units) +
                                          " neurones, il en faut un nombre entier entre 1 et " +
                                          std::to_string(kMaxLayerUnits) + "."));
    // Null for an unknown name, so the pointer is tested before its hidden flag is read; the
    // unknown name gets its own error below.
    const ActivationInfo* activation = findActivation(layer.activation);
    const bool last = l + 1 == spec.layers.size();
    if (activation && !activation->hidden && !last)
      found.push_back(
          error(layer.id,
                "Couche " + n + " : " + std::string(activation->label) + " n’est utilisable qu’en sortie.",
                "Softmax normalise toute la couche en probabilités : elle n’a de sens que sur la dernière."));
    if (!activation) found.push_back(error(layer.id, "Activation inconnue : " + layer.activation + "."));
  }

}

// The output layer and the loss against the task.
void checkOutput(const ModelSpec& spec, const DataShape& shape, std::vector<Diagnostic>& found) {
  // Needs at least one layer, since back() on an empty vector is undefined. checkArchitecture
  // returns early for an empty plan and for a final dropout.
  const LayerSpec& output = spec.layers.back();
  if (output.units != shape.outputSize)
    found.push_back(error(output.id,
                          "La couche de sortie a " + plainNumber(output.units) +
                              " neurone(s), la tâche en demande " + plainNumber(shape.outputSize) + " : " +
                              std::string(outputRequirement(shape.task)) + ".",
                          "Ajustez le nombre de neurones de la dernière couche."));

  // Classification requires both softmax and crossEntropy, and each is tested separately, so a
  // plan with neither gets two errors.
  if (shape.task == Task::classification) {
    if (output.activation != "softmax")
      found.push_back(
          error(output.id,
                "Une classification se termine par une softmax : elle donne une probabilité par classe."));
    if (spec.loss != "crossEntropy")
      found.push_back(error({}, "Une classification s’entraîne avec l’entropie croisée.",
                            "L’erreur quadratique sur des probabilités apprend beaucoup plus lentement."));
  } else if (shape.task == Task::regression || shape.task == Task::autoencoder) {
    if (spec.loss == "crossEntropy")
      found.push_back(
          error({},
                "L’entropie croisée compare des probabilités : pour des valeurs numériques, prenez "
                "l’erreur quadratique ou absolue."));
    // Softmax is an error for both numeric tasks. Other non-linear outputs only bring a warning,
    // and only for regression: an autoencoder may use them without a finding.
    if (output.activation == "softmax") {
      found.push_back(
          error(output.id, "Softmax force les sorties à sommer à 1 : inadaptée à des valeurs numériques."));
    } else if (shape.task == Task::regression) {
      // An unknown activation gives null here and stays silent, because checkLayers has already
      // reported it.
      const ActivationInfo* activation = findActivation(output.activation);
      if (activation && activation->name != "linear")
        found.push_back(warning(
            output.id, "Sortie en " + std::string(activation->label) + " : les prédictions seront bornées.",
            "Une sortie linéaire peut prédire n’importe quelle valeur."));
    }
  }

}

// An autoencoder's bottleneck and the size of the whole network.
void checkShapeAndSize(const ModelSpec& spec, const DataShape& shape, std::vector<Diagnostic>& found) {
  // A single layer is itself the output, so there is no hidden layer to act as a bottleneck.
  if (shape.task == Task::autoencoder && spec.layers.size() > 1) {
    double narrowest = spec.layers.front().units;
    for (size_t l = 0; l + 1 < spec.layers.size(); ++l)
      if (!isDropout(spec.layers[l])) narrowest = std::min(narrowest, spec.layers[l].units);
    // Equality also warns: for 8 inputs, a narrowest layer of 8 has room to copy them all, while
    // one of 7 does not warn.
    if (narrowest >= shape.inputSize)
      found.push_back(
          warning({},
                  "Pas de goulot d’étranglement : la couche la plus étroite (" + plainNumber(narrowest) +
                      ") n’est pas plus petite que l’entrée (" + plainNumber(shape.inputSize) + ").",
                  "Le réseau peut alors recopier ses entrées sans rien apprendre de leur structure."));
  }

  // Both limits are exclusive: a count equal to kParameterErrorLimit is not an error. The else
  // keeps a plan over that limit from also getting the slowness warning.
  const double parameters = specParameterCount(spec);
  if (parameters > kParameterErrorLimit)
    found.push_back(error({}, groupedNumber(parameters) + " paramètres : la limite du moteur CPU est " +
                                  groupedNumber(kParameterErrorLimit) + "."));
  else if (parameters > kParameterWarningLimit)
    found.push_back(
        warning({}, groupedNumber(parameters) + " paramètres : l’entraînement sur CPU sera lent."));
}

}  // namespace

// An empty list means nothing was found. Entries may be mere warnings, so a caller must look at
// the severity, not just at whether the list is empty.
std::vector<Diagnostic> checkArchitecture(const ModelSpec& spec, const DataShape& shape) {
  std::vector<Diagnostic> found;
  if (spec.inputSize != shape.inputSize)
    found.push_back(error({},
                          "Le réseau attend " + plainNumber(spec.inputSize) +
                              " entrées, mais l’encodage des données en produit " +
                              plainNumber(shape.inputSize) + ".",
                          "Régénérez l’architecture après avoir modifié l’encodage."));
  if (spec.layers.empty()) {
    found.push_back(error({}, "Le réseau n’a aucune couche."));
    // The checks below read the first and last layers, which an empty plan does not have.
    return found;
  }
  if (spec.layers.size() > size_t(kMaxLayers))
    found.push_back(
        error({}, std::to_string(spec.layers.size()) + " couches : le maximum pris en charge est 12."));
  checkLayers(spec, found);
  // A dropout in last place was reported above; the output checks need a dense layer.
  if (isDropout(spec.layers.back())) return found;
  checkOutput(spec, shape, found);
  checkShapeAndSize(spec, shape, found);
  return found;
}

double clampRound(double v, double lo, double hi) {
  double rounded = std::floor(v);
  if (v - rounded >= 0.5) rounded += 1;  // halves upwards, without the error of floor(v + 0.5)
  return std::clamp(rounded, lo, hi);
}

Suggestion suggestArchitecture(const DataShape& shape) {
  // Held as doubles so that the divisions below keep their fractions: 10 / 4 is 2.5, which
  // clampRound takes to 3.
  const double in = shape.inputSize, out = shape.outputSize;
  const auto text = [](double v) { return plainNumber(v); };
  Suggestion suggestion;
  ModelSpec& spec = suggestion.spec;
  spec.inputSize = shape.inputSize;
  if (shape.task == Task::classification) {
    // For 4 inputs and 3 classes, 2 * sqrt(12) + 4 is about 10.9, so h1 is 11; its half, 5.5,
    // makes h2 6. The layers are then 11, 6 and 3.
    const double h1 = clampRound(std::max(2 * std::sqrt(in * out) + 4, 8.0), 8, 64);
    const double h2 = clampRound(h1 / 2, 4, 32);
    // The ids are fixed by role: distinct within one suggestion, but the same from one suggestion
    // to the next.
    spec.layers = {denseLayer(h1, "relu", "cache-1"), denseLayer(h2, "relu", "cache-2"),
                   denseLayer(out, "softmax", "sortie")};
    spec.loss = "crossEntropy";
    suggestion.reasons = {
        text(in) + " entrées : une par dimension de l’encodage.",
        "Deux couches cachées ReLU (" + text(h1) + " puis " + text(h2) +
            " neurones) pour combiner les entrées de façon non linéaire.",
        text(out) + " sorties en softmax : une probabilité par classe, qui somment à 1.",
        "Perte : entropie croisée, la référence pour une classification.",
    };
  } else if (shape.task == Task::autoencoder) {
    // For 10 inputs, c is 3 and h is (10 + 3) / 2 = 6.5, rounded to 7, giving layers of 7, 3, 7
    // and 10.
    const double c = clampRound(in / 4, 2, 16);
    // The lower bound c + 1 keeps the code narrower than the layers around it. With 2 inputs, c is
    // raised to 2 and the mean is 2, so h becomes 3.
    const double h = clampRound((in + c) / 2, c + 1, 64);
    spec.layers = {denseLayer(h, "tanh", "encodeur"), denseLayer(c, "tanh", "code"),
                   denseLayer(h, "tanh", "decodeur"), denseLayer(in, "linear", "sortie")};
    spec.loss = "mse";
    suggestion.reasons = {
        "L’encodeur comprime les " + text(in) + " entrées vers un code de " + text(c) +
            " nombres : le goulot d’étranglement.",
        "Le décodeur repart de ce code pour reconstruire les " + text(in) + " valeurs d’origine.",
        "Faute de place, le réseau doit apprendre ce qui structure les données plutôt que les recopier.",
        "Perte : erreur quadratique entre l’entrée et sa reconstruction. Aucune étiquette n’est utilisée.",
    };
  } else {
    // Twice the inputs, held between 16 and 64: 5 inputs give 16 then 8, 12 give 24 then 12, and
    // 40 give 64 then 32.
    const double h1 = clampRound(std::max(2 * in, 16.0), 16, 64);
    const double h2 = clampRound(h1 / 2, 8, 32);
    spec.layers = {denseLayer(h1, "relu", "cache-1"), denseLayer(h2, "relu", "cache-2"),
                   denseLayer(out, "linear", "sortie")};
    spec.loss = "mse";
    suggestion.reasons = {
        text(in) + " entrées : une par dimension de l’encodage.",
        "Deux couches cachées ReLU (" + text(h1) + " puis " + text(h2) + " neurones).",
        text(out) + " sortie(s) linéaire(s) : la prédiction peut prendre n’importe quelle valeur.",
        "Perte : erreur quadratique moyenne.",
    };
  }
  return suggestion;
}

// Joins the time in milliseconds and a counter. The counter separates ids made within one
// millisecond; the time separates runs, since the counter restarts with the process. The counter
// has no lock, so calls from several threads would race.
std::string newLayerId() {
  static uint64_t counter = 0;  // the interface thread is the only caller
  counter += 1;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  std::string id = "c";
  id += base36(uint64_t(ms));
  // No separator is needed: for present dates the time takes eight base-36 digits, so the counter
  // starts at the same position in each id.
  id += base36(counter);
  return id;
}

LayerSpec denseLayer(double units, std::string activation, std::string id) {
  // Filled by position, so the order of LayerSpec's first four fields matters here and in
  // dropoutLayer.
  return LayerSpec{"dense", std::move(id), units, std::move(activation)};
}

LayerSpec dropoutLayer(double rate, std::string id) {
  // A dropout has no neurons or activation of its own, hence 0 and an empty name. An invalid rate
  // is stored as given, for checkLayers to report.
  LayerSpec layer{"dropout", std::move(id), 0, ""};
  layer.rate = rate;
  return layer;
}

}  // namespace kelvora
