// What is wrong or risky in an architecture for the encoded data at hand, a proposed
// starting architecture with its reasons, and layer ids. Runs on the interface thread on
// every change of the model or of the data; a spec with an "error" cannot be trained.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model_spec.h"
#include "engine/task.h"

namespace kelvora {

struct DataShape {
  Task task = Task::classification;
  int inputSize = 0;
  int outputSize = 0;

  bool operator==(const DataShape&) const = default;
};

struct Diagnostic {
  std::string level;                   // "error" (blocks training) or "warning"
  std::optional<std::string> layerId;  // none for findings about the whole network
  std::string message;
  std::optional<std::string> hint;  // a second sentence shown after the message

  bool operator==(const Diagnostic&) const = default;
};

struct Suggestion {
  ModelSpec spec;
  std::vector<std::string> reasons;  // four sentences

  bool operator==(const Suggestion&) const = default;
};

inline constexpr int kMaxLayers = 12;
inline constexpr int kMaxLayerUnits = 1024;
inline constexpr double kParameterErrorLimit = 2'000'000;
inline constexpr double kParameterWarningLimit = 200'000;

// "une sortie par classe", "une sortie par valeur à prédire", or the autoencoder's text.
std::string_view outputRequirement(Task task);

std::vector<Diagnostic> checkArchitecture(const ModelSpec& spec, const DataShape& shape);
Suggestion suggestArchitecture(const DataShape& shape);

// "c", the current time in milliseconds in base 36, then a counter in base 36 (the first id
// ends in 1). Unique within a running program; called on the interface thread.
std::string newLayerId();
LayerSpec denseLayer(double units, std::string activation, std::string id = newLayerId());
// A dropout layer: no units, no activation of its own.
LayerSpec dropoutLayer(double rate, std::string id = newLayerId());
// v rounded to the nearest integer (halves upwards), then clamped to [lo, hi].
double clampRound(double v, double lo, double hi);

}  // namespace kelvora
