// The network architecture and the training settings as JSON, members in their declared
// order: what the engine signature compares and what documents store.
#pragma once

#include "engine/model_spec.h"
#include "engine/training_settings.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

// { inputSize, layers: [{ kind, id, units, activation }...], loss }.
Json modelSpecToJson(const ModelSpec& spec);
// { optimizer, learningRate, momentum, weightDecay, batchSize, epochs, seed }.
Json trainingSettingsToJson(const TrainingSettings& settings);

}  // namespace kelvora
