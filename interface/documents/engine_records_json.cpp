/*
 * Builds JSON trees for a network architecture and for training settings, setting the members one
 * at a time. Both functions only read their argument and return a fresh tree, which the document
 * writers place under a member of their own.
 */
#include "interface/documents/engine_records_json.h"

namespace kelvora {

Json modelSpecToJson(const ModelSpec& spec) {
  Json json = Json::object();
  json["inputSize"] = spec.inputSize;
  Json layers = Json::array();
  for (const LayerSpec& layer : spec.layers) {
    Json l = Json::object();
    l["kind"] = layer.kind;
    l["id"] = layer.id;
    // A dropout layer carries a rate and no units or activation; other layers carry the reverse.
    if (isDropout(layer)) {
      l["rate"] = layer.rate;
    } else {
      l["units"] = layer.units;
      l["activation"] = layer.activation;
    }
    layers.push_back(std::move(l));
  }
  json["layers"] = std::move(layers);
  json["loss"] = spec.loss;
  return json;
}

// Momentum and weight decay are written whichever optimizer is chosen.
Json trainingSettingsToJson(const TrainingSettings& settings) {
  Json json = Json::object();
  json["optimizer"] = std::string(optimizerName(settings.optimizer));
  json["learningRate"] = settings.learningRate;
  json["momentum"] = settings.momentum;
  json["weightDecay"] = settings.weightDecay;
  json["batchSize"] = settings.batchSize;
  json["epochs"] = settings.epochs;
  json["seed"] = settings.seed;
  // Only when set, so that the documents of a training without it keep their former text.
  if (settings.patience != 0) json["patience"] = settings.patience;
  return json;
}

}  // namespace kelvora
