/*
 * Holds the list of optimizers with their displayed names, formulas and descriptions, and finds an
 * entry by kind or reads a kind from text.
 */
#include "engine/training_settings.h"

#include "engine/engine_error.h"

namespace kelvora {

const std::vector<OptimizerInfo>& optimizerCatalogue() {
  // Built at the first call and kept until the program ends, so references to its entries stay
  // valid.
  static const std::vector<OptimizerInfo> catalogue = {
      {OptimizerKind::adam, "Adam", "m ← β₁m + (1-β₁)g ;  s ← β₂s + (1-β₂)g² ;  w ← w - η·m̂ / (√ŝ + ε)",
       "Adapte la taille du pas à chaque paramètre selon l’historique de ses gradients. Robuste par défaut."},
      {OptimizerKind::sgd, "Descente de gradient (SGD + momentum)", "v ← μ·v - η·g ;  w ← w + v",
       "Chaque pas descend la pente de la perte. Le momentum μ garde une partie de l’élan du pas précédent."},
  };
  return catalogue;
}

const OptimizerInfo& optimizerInfo(OptimizerKind kind) {
  for (const auto& info : optimizerCatalogue())
    if (info.kind == kind) return info;
  return optimizerCatalogue().front();  // not reached: the catalogue lists every kind
}

OptimizerKind readOptimizer(std::string_view text) {
  // Unknown text raises an error that quotes it, rather than falling back on a default.
  if (const auto kind = parseOptimizer(text)) return *kind;
  throw EngineError("Optimiseur inconnu : « " + std::string(text) + " ».");
}

}  // namespace kelvora
