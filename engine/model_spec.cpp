/*
 * Keeps fixed tables of activations, losses and layer kinds with lookups by name, and works out
 * layer sizes and parameter counts straight from a ModelSpec. Network's constructor uses
 * activationFromName, isDropout and specParameterCount to accept or refuse a spec before it
 * creates any layer. The size functions skip dropout layers and validate nothing, so a fractional
 * or zero unit count passes through them unchanged.
 */
#include "engine/model_spec.h"

#include <cmath>
#include <limits>

#include "engine/activation.h"

namespace kelvora {

// Built on the first call and kept until the program ends, so the pointers findActivation returns
// into it stay valid. The names must match those in activationFromName, which is a separate list:
// a new activation goes in both.
const std::vector<ActivationInfo>& activationCatalogue() {
  static const std::vector<ActivationInfo> catalogue = {
      {"linear", "Linéaire (identité)", "f(z) = z", "f'(z) = 1",
       "Ne transforme rien : utile en sortie pour prédire un nombre quelconque.", true},
      {"relu", "ReLU", "f(z) = max(0, z)", "f'(z) = 1 si z > 0, sinon 0",
       "Laisse passer le positif, coupe le négatif. Le choix par défaut des couches cachées.", true},
      {"leakyRelu", "Leaky ReLU", "f(z) = z si z > 0, sinon 0,01·z", "f'(z) = 1 si z > 0, sinon 0,01",
       "Comme ReLU, mais garde une petite pente côté négatif : un neurone ne « meurt » jamais.", true},
      {"sigmoid", "Sigmoïde", "f(z) = 1 / (1 + e^(-z))", "f'(z) = f(z)·(1 - f(z))",
       "Écrase toute valeur entre 0 et 1. Pratique en sortie pour des valeurs bornées.", true},
      {"tanh", "Tangente hyperbolique", "f(z) = tanh(z)", "f'(z) = 1 - f(z)²",
       "Écrase entre -1 et 1, centrée sur zéro.", true},
      {"softmax", "Softmax", "f(z)ⱼ = e^(zⱼ) / Σₖ e^(zₖ)", "∂fⱼ/∂zₖ = fⱼ·(δⱼₖ - fₖ)",
       "Transforme les scores de la couche en probabilités qui somment à 1. Réservée à la sortie "
       "d’une classification.",
       false},
  };
  return catalogue;
}

// The names are the strings Network's constructor compares spec.loss with; any other loss makes it
// throw.
const std::vector<LossInfo>& lossCatalogue() {
  static const std::vector<LossInfo> catalogue = {
      {"crossEntropy", "Entropie croisée", "L = -Σⱼ yⱼ·ln(pⱼ)  (= -ln(p de la bonne classe))",
       "Punit fortement une probabilité faible donnée à la bonne classe."},
      {"mse", "Erreur quadratique moyenne", "L = (1/k)·Σⱼ (ŷⱼ - yⱼ)²",
       "Moyenne des carrés des écarts : une grosse erreur coûte beaucoup plus que deux petites."},
      {"mae", "Erreur absolue moyenne", "L = (1/k)·Σⱼ |ŷⱼ - yⱼ|",
       "Moyenne des écarts en valeur absolue : moins sensible aux valeurs aberrantes."},
  };
  return catalogue;
}

// Being listed does not make a kind buildable: findLayerKind finds "conv1d", but Network's
// constructor throws for it. The last field tells the two cases apart.
const std::vector<LayerKindInfo>& layerKindCatalogue() {
  static const std::vector<LayerKindInfo> catalogue = {
      {"dense", "Dense (entièrement connectée)",
       "Chaque neurone reçoit toutes les sorties de la couche précédente.", true},
      {"dropout", "Dropout",
       "Éteint des neurones au hasard pendant l’entraînement, pour qu’aucun ne devienne indispensable.",
       true},
      {"conv1d", "Convolution 1D", "Filtres glissants sur une séquence. Pas encore implémenté.", false},
  };
  return catalogue;
}

// Exact, case-sensitive match; the result points into the static catalogue, so the caller must not
// free it.
const ActivationInfo* findActivation(std::string_view name) {
  for (const auto& info : activationCatalogue())
    if (info.name == name) return &info;
  return nullptr;
}

const LossInfo* findLoss(std::string_view name) {
  for (const auto& info : lossCatalogue())
    if (info.name == name) return &info;
  return nullptr;
}

const LayerKindInfo* findLayerKind(std::string_view kind) {
  for (const auto& info : layerKindCatalogue())
    if (info.kind == kind) return &info;
  return nullptr;
}

// DenseLayer turns an empty result into linear, so Network's constructor checks the name first and
// throws instead.
std::optional<Activation> activationFromName(std::string_view name) {
  if (name == "linear") return Activation::linear;
  if (name == "relu") return Activation::relu;
  if (name == "leakyRelu") return Activation::leakyRelu;
  if (name == "sigmoid") return Activation::sigmoid;
  if (name == "tanh") return Activation::tanh;
  if (name == "softmax") return Activation::softmax;
  return std::nullopt;
}

bool isDropout(const LayerSpec& layer) { return layer.kind == "dropout"; }

// Input 4, dense 8, dropout, dense 3 gives [4, 8, 3].
std::vector<double> layerSizes(const ModelSpec& spec) {
  std::vector<double> sizes{double(spec.inputSize)};
  for (const auto& layer : spec.layers)
    if (!isDropout(layer)) sizes.push_back(layer.units);
  return sizes;
}

// Filters exactly as layerSizes does, so entry i here goes with size i + 1 there.
std::vector<std::string> layerActivations(const ModelSpec& spec) {
  std::vector<std::string> activations;
  for (const auto& layer : spec.layers)
    if (!isDropout(layer)) activations.push_back(layer.activation);
  return activations;
}

// One weight per input and one bias for each unit: 8 units on 4 inputs make 8·4 + 8 = 40.
double layerParameterCount(const LayerSpec& layer, double inSize) {
  if (isDropout(layer)) return 0;
  return layer.units * inSize + layer.units;
}

// Summed in double, so an oversized spec gives a large total for Network to compare with its
// limit, not an integer overflow. For 4 → 8 → 3: 40 + 27 = 67.
double specParameterCount(const ModelSpec& spec) {
  double total = 0;
  double inSize = spec.inputSize;
  for (const auto& layer : spec.layers) {
    // inSize must stay as it is here: the next dense layer is fed the width that came before the
    // dropout.
    if (isDropout(layer)) continue;
    total += layerParameterCount(layer, inSize);
    inSize = layer.units;
  }
  return total;
}

double scalarActivation(std::string_view name, double z) {
  const auto activation = activationFromName(name);
  if (!activation) return std::numeric_limits<double>::quiet_NaN();
  switch (*activation) {
    case Activation::linear:
      return z;
    case Activation::relu:
      return reluOf(z);
    case Activation::leakyRelu:
      return leakyReluOf(z);
    case Activation::sigmoid:
      return sigmoidOf(z);
    case Activation::tanh:
      return tanhOf(z);
    // Falls to the NaN below; without a default case, a compiler can warn when a new Activation is
    // not handled.
    case Activation::softmax:
      break;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace kelvora
