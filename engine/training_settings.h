// The learner's training settings and the catalogue of optimizers shown beside them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

struct TrainingSettings {
  std::string optimizer = "adam";  // "adam" or "sgd"
  double learningRate = 0.01;      // η, must be > 0
  double momentum = 0.9;           // μ, sgd only
  double weightDecay = 0;          // λ, on weights only, never on biases
  // Numbers as documents hold them; the trainer refuses a batch size that is not a whole
  // number >= 1.
  double batchSize = 16;
  double epochs = 60;
  double seed = 42;

  bool operator==(const TrainingSettings&) const = default;
};

inline const TrainingSettings defaultTraining{};

struct OptimizerInfo {
  std::string_view name;
  std::string_view label;
  std::string_view formula;
  std::string_view hint;
};

// Adam first, as the interface lists them.
const std::vector<OptimizerInfo>& optimizerCatalogue();
const OptimizerInfo* findOptimizer(std::string_view name);

}  // namespace kelvora
