// The families that keep the value as it is: vector (a list of numbers of one length, checked)
// and custom (a JavaScript function, applied by the script sandbox, never here).
#include <algorithm>
#include <cmath>
#include <utility>

#include "interface/encoding/step_family.h"
#include "interface/shell/core/errors.h"

namespace kelvora {

// ---- vector

namespace {

// Tallies the training vectors by length and accepts the most frequent one, which applyVector
// later demands of every value. Cells of other kinds are skipped here rather than refused, and the
// numbers inside the vectors are not looked at.
FittedStep fitVector(const StepSpec& spec, const ValueList& train, const QString& label) {
  std::vector<std::pair<size_t, qsizetype>> lengths;  // in order of first appearance
  for (size_t i = 0; i < train.size(); ++i) {
    const CellView value = train[i];
    if (value.kind != CellKind::vector) continue;
    auto it = std::find_if(lengths.begin(), lengths.end(),
                           [&](const auto& l) { return l.first == value.vector.size(); });
    if (it == lengths.end())
      lengths.push_back({value.vector.size(), 1});
    else
      ++it->second;
  }
  // Past this point `lengths` has at least one entry, so `best` can be dereferenced.
  if (lengths.empty()) throw StepError(QStringLiteral("aucun vecteur à l’entraînement"));
  auto best = lengths.begin();
  // The strict comparison leaves a tie to the length met first: training lengths 3, 4, 4, 3 give
  // the counts (3, 2) and (4, 2), and 3 is kept.
  for (auto it = lengths.begin(); it != lengths.end(); ++it)
    if (it->second > best->second) best = it;
  const size_t accepted = best->first;
  FittedStep fitted{spec, {}, {}, {}, {}};
  // Must equal the `params` kind set in vectorFamily; with another kind the fitted step would pass
  // every value unchanged, without the checks of applyVector.
  fitted.params.kind = StepParamsKind::length;
  fitted.params.length = int(accepted);
  if (lengths.size() > 1) {
    QStringList seen;
    for (const auto& l : lengths) seen.append(QString::number(l.first));
    fitted.warnings.append(
        QStringLiteral(
            "Longueurs différentes rencontrées (%1) : seules celles de longueur %2 sont acceptées.")
            .arg(seen.join(QStringLiteral(", ")), QString::number(accepted)));
  }
  // One output name per component, counted from 0: label "v" with length 3 gives v[0], v[1], v[2].
  QStringList names;
  for (size_t k = 0; k < accepted; ++k) names.append(QStringLiteral("%1[%2]").arg(label).arg(k));
  fitted.names = names;
  fitted.explanation = QStringLiteral("Vecteur de %1 nombres utilisé tel quel.").arg(accepted);
  return fitted;
}

// Only checks the value: a good vector is reported as `unchanged`, so the output parameter is left
// unnamed and nothing is written to it.
StepApplier::Outcome applyVector(const StepApplier& applier, const CellView& value, CellValue&,
                                 QString& error) {
  const int length = applier.step().params.length;
  if (value.kind != CellKind::vector) {
    // A missing cell also lands here, since its kind is not vector, and gets its own message.
    error = isMissing(value) ? QStringLiteral("vecteur manquant")
                             : QStringLiteral("ce n’est pas une liste de nombres");
    return StepApplier::Outcome::failed;
  }
  if (value.vector.size() != size_t(length)) {
    error = QStringLiteral("vecteur de longueur %1 au lieu de %2").arg(value.vector.size()).arg(length);
    return StepApplier::Outcome::failed;
  }
  // A single NaN or infinite component refuses the whole vector.
  for (double x : value.vector)
    if (!std::isfinite(x)) {
      error = QStringLiteral("vecteur contenant une valeur non finie");
      return StepApplier::Outcome::failed;
    }
  return StepApplier::Outcome::unchanged;
}

}  // namespace

StepFamily vectorFamily() {
  StepFamily f;
  f.info = catalogueEntry(
      StepType::vector, QStringLiteral("Vecteur de nombres"),
      QStringLiteral("Utilise une liste de nombres telle quelle ; toutes doivent avoir la même longueur."),
      true, false);
  f.fit = fitVector;
  f.params = StepParamsKind::length;
  f.apply = applyVector;
  return f;
}

// ---- custom

StepFamily customFamily() {
  StepFamily f;
  f.info = catalogueEntry(StepType::custom, QStringLiteral("Transformation JavaScript"),
                          QStringLiteral("Votre propre fonction, exécutée dans un bac à sable isolé."), false,
                          false, [](StepSpec& d) { d.transformId = QString(); });
  // Nothing is measured, so the training values and the label are ignored.
  f.fit = [](const StepSpec& spec, const ValueList&, const QString&) {
    return unfittedStep(spec, QStringLiteral("Transformation JavaScript personnalisée."));
  };
  // No apply: the builder sends the values to the script sandbox.
  return f;
}

}  // namespace kelvora
