// One step of a guided path: the view it is about and what the guide panel says there.
#pragma once

#include <QString>
#include <optional>

namespace kelvora {

struct GuideStep {
  QString view;                  // donnees, encodage, architecture, entrainement, inspection or evaluation
  QString title;                 // in the step list and as the card's heading
  QString what;                  // "Ce qui se passe"
  QString why;                   // "Pourquoi"
  std::optional<QString> tryIt;  // "À essayer", left out when absent

  bool operator==(const GuideStep&) const = default;
};

}  // namespace kelvora
