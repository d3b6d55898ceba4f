/*
 * Keeps two constant tables, one of optimizers with their display texts and one of numeric
 * settings with their accepted ranges, and the lookups that walk them. Each table is built on the
 * first call and then shared by reference. An unknown optimizer name throws, whereas a bad number
 * comes back as a message.
 */
#include "engine/training_settings.h"

#include <cmath>
#include <limits>

#include "engine/engine_error.h"
#include "engine/engine_text.h"

namespace kelvora {

const std::vector<OptimizerInfo>& optimizerCatalogue() {
  static const std::vector<OptimizerInfo> catalogue = {
      {OptimizerKind::adam, "Adam", "m ← β₁m + (1-β₁)g ;  s ← β₂s + (1-β₂)g² ;  w ← w - η·m̂ / (√ŝ + ε)",
       "Adapte la taille du pas à chaque paramètre selon l’historique de ses gradients. Robuste par défaut."},
      {OptimizerKind::sgd, "Descente de gradient (SGD + momentum)", "v ← μ·v - η·g ;  w ← w + v",
       "Chaque pas descend la pente de la perte. Le momentum μ garde une partie de l’élan du pas précédent."},
  };
  return catalogue;
}

const OptimizerInfo& optimizerInfo(OptimizerKind kind) {
  // The result refers to an element of the static catalogue, so it stays valid after the call.
  for (const auto& info : optimizerCatalogue())
    if (info.kind == kind) return info;
  return optimizerCatalogue().front();  // not reached: the catalogue lists every kind
}

OptimizerKind readOptimizer(std::string_view text) {
  if (const auto kind = parseOptimizer(text)) return *kind;
  throw EngineError("Optimiseur inconnu : « " + std::string(text) + " ».");
}

const std::vector<TrainingSettingRange>& trainingSettingRanges() {
  // Infinity marks a side without a bound, so one comparison serves every row.
  constexpr double none = std::numeric_limits<double>::infinity();
  static const std::vector<TrainingSettingRange> ranges = {
      {"Taux d’apprentissage η", 0.00001, none, false, " d’au moins 0,00001",
       &TrainingSettings::learningRate},
      {"Momentum μ", 0, 0.99, false, " entre 0 et 0,99", &TrainingSettings::momentum},
      {"Taille de lot", 1, 4096, true, " entier entre 1 et 4096", &TrainingSettings::batchSize},
      {"Époques", 1, 5000, true, " entier entre 1 et 5000", &TrainingSettings::epochs},
      {"Régularisation L2 λ", 0, none, false, " positif ou nul", &TrainingSettings::weightDecay},
      {"Graine", -none, none, true, " entier", &TrainingSettings::seed},
  };
  return ranges;
}

// Returns the first problem in table order, or none; momentum is checked even when the optimizer
// is adam.
std::optional<std::string> trainingSettingsProblem(const TrainingSettings& settings) {
  for (const TrainingSettingRange& range : trainingSettingRanges()) {
    const double v = settings.*range.value;
    // An infinite η would pass v <= range.max, hence isfinite; a batch size of 16.5 fails because
    // trunc gives 16.
    if (std::isfinite(v) && v >= range.min && v <= range.max && (!range.whole || v == std::trunc(v)))
      continue;
    // Each bounds text starts with its own space, since it directly follows "nombre".
    return std::string(range.label) + " : il faut un nombre" + std::string(range.bounds) +
           " (valeur lue : " + plainNumber(v) + ").";
  }
  return std::nullopt;
}

}  // namespace kelvora
