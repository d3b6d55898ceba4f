// The learner's training settings and the catalogue of optimizers shown beside them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

enum class OptimizerKind { adam, sgd };

inline constexpr std::array<OptimizerKind, 2> kOptimizerKinds{OptimizerKind::adam, OptimizerKind::sgd};

// "adam" or "sgd", as documents write the training settings.
constexpr std::string_view optimizerName(OptimizerKind kind) {
  switch (kind) {
    case OptimizerKind::adam:
      return "adam";
    case OptimizerKind::sgd:
      return "sgd";
  }
  return {};
}

// None for a text that names no optimizer.
constexpr std::optional<OptimizerKind> parseOptimizer(std::string_view text) {
  for (const OptimizerKind kind : kOptimizerKinds)
    if (optimizerName(kind) == text) return kind;
  return std::nullopt;
}

// For readers of the training settings: fails with an EngineError "Optimiseur inconnu :
// « {text} »." rather than training with another optimizer than the one written.
OptimizerKind readOptimizer(std::string_view text);

struct TrainingSettings {
  OptimizerKind optimizer = OptimizerKind::adam;
  double learningRate = 0.01;      // η, must be > 0
  double momentum = 0.9;           // μ, sgd only
  double weightDecay = 0;          // λ, on weights only, never on biases
  // Numbers as documents hold them; the trainer refuses a batch size that is not a whole
  // number >= 1.
  double batchSize = 16;
  double epochs = 60;
  double seed = 42;
  // Early stopping: the epochs without a better validation loss after which the training
  // stops and takes back the weights of its best epoch; 0 is off. A whole number, 0 to 100.
  double patience = 0;

  bool operator==(const TrainingSettings&) const = default;
};

inline const TrainingSettings defaultTraining{};

inline constexpr double kMaxPatience = 100;

struct OptimizerInfo {
  OptimizerKind kind;
  std::string_view label;
  std::string_view formula;
  std::string_view hint;
};

// Adam first, as the interface lists them.
const std::vector<OptimizerInfo>& optimizerCatalogue();
const OptimizerInfo& optimizerInfo(OptimizerKind kind);

}  // namespace kelvora
