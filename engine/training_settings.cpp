#include "engine/training_settings.h"

namespace kelvora {

const std::vector<OptimizerInfo>& optimizerCatalogue() {
  static const std::vector<OptimizerInfo> catalogue = {
      {"adam", "Adam", "m ← β₁m + (1-β₁)g ;  s ← β₂s + (1-β₂)g² ;  w ← w - η·m̂ / (√ŝ + ε)",
       "Adapte la taille du pas à chaque paramètre selon l’historique de ses gradients. Robuste par défaut."},
      {"sgd", "Descente de gradient (SGD + momentum)", "v ← μ·v - η·g ;  w ← w + v",
       "Chaque pas descend la pente de la perte. Le momentum μ garde une partie de l’élan du pas précédent."},
  };
  return catalogue;
}

const OptimizerInfo* findOptimizer(std::string_view name) {
  for (const auto& info : optimizerCatalogue())
    if (info.name == name) return &info;
  return nullptr;
}

}  // namespace kelvora
