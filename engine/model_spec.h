// The architecture record of a network (what projects, runs and model documents store),
// the catalogues of activations, losses and layer kinds shown to the learner, and the
// size computations that the interface needs without building a network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

struct LayerSpec {
  std::string kind = "dense";  // "dense" or "dropout", the kinds the network builds
  std::string id;              // stable key of the layer; no effect on computation
  // A number rather than an integer: a document or an edit may hold 0, 1025 or 2.5, which
  // the diagnostics report with that very value. A network is only built from whole counts.
  double units = 1;
  std::string activation = "linear";
  // Dropout only: the probability of switching a unit off while training, 0 to 0.9. A dropout
  // layer has no units or activation of its own: it keeps the size of what precedes it.
  double rate = 0;

  bool operator==(const LayerSpec&) const = default;
};

struct ModelSpec {
  int inputSize = 0;
  std::vector<LayerSpec> layers;  // from input to output; the last one is the output layer
  std::string loss = "mse";       // "crossEntropy", "mse" or "mae"

  bool operator==(const ModelSpec&) const = default;
};

struct ActivationInfo {
  std::string_view name;
  std::string_view label;
  std::string_view formula;
  std::string_view derivative;
  std::string_view hint;
  bool hidden;  // may be used in a hidden layer; otherwise only on the output layer
};

struct LossInfo {
  std::string_view name;
  std::string_view label;
  std::string_view formula;
  std::string_view hint;
};

struct LayerKindInfo {
  std::string_view kind;
  std::string_view label;
  std::string_view description;
  bool implemented;
};

// In the order the interface lists them.
const std::vector<ActivationInfo>& activationCatalogue();
const std::vector<LossInfo>& lossCatalogue();
const std::vector<LayerKindInfo>& layerKindCatalogue();

// nullptr when the name is not in the catalogue.
const ActivationInfo* findActivation(std::string_view name);
const LossInfo* findLoss(std::string_view name);
const LayerKindInfo* findLayerKind(std::string_view kind);

bool isDropout(const LayerSpec& layer);

// [inputSize, units of layer 1, ..., units of the last layer], over the dense layers: a
// dropout layer keeps the size before it, so it adds no column to the drawing.
std::vector<double> layerSizes(const ModelSpec& spec);
// The activation of each dense layer, in order (one fewer than layerSizes).
std::vector<std::string> layerActivations(const ModelSpec& spec);
// units x inSize + units; 0 for a dropout layer.
double layerParameterCount(const LayerSpec& layer, double inSize);
// Sum over the layers, each fed by the previous size; equals Network::parameterCount().
double specParameterCount(const ModelSpec& spec);

// The activation of one value (the stable sigmoid); NaN for "softmax", which needs the
// whole layer, and for a name outside the catalogue.
double scalarActivation(std::string_view name, double z);

}  // namespace kelvora
