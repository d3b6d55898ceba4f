// The plan's checks before a build: the errors validateEncoding lists, in order.
#include <algorithm>

#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/step_catalogue.h"

namespace kelvora {

// Plan-wide errors come first, then those of the fields in plan order, each with its steps in
// chain order. Finding a problem does not end the pass, so one call reports several: two target
// fields and an unknown column give two errors, the target count first.
QStringList validateEncoding(const Table& table, const EncodingSpec& spec,
                             const std::vector<CustomTransform>& transforms) {
  QStringList errors;
  const auto roleCount = [&spec](FieldRole role) {
    return std::count_if(spec.fields.begin(), spec.fields.end(),
                         [&](const FieldSpec& f) { return f.role == role; });
  };
  if (roleCount(FieldRole::input) == 0) errors.append(QStringLiteral("Aucune colonne choisie comme entrée."));
  const auto targets = roleCount(FieldRole::target);
  if (spec.task == Task::autoencoder) {
    if (targets > 0)
      errors.append(
          QStringLiteral("Un autoencodeur n’a pas de cible : il reconstruit ses propres entrées. Repassez la "
                         "colonne cible en entrée ou en « ignorée »."));
  } else if (targets == 0) {
    errors.append(QStringLiteral("Choisissez la colonne à prédire (la cible)."));
  } else if (targets > 1) {
    errors.append(QStringLiteral("Une seule colonne cible est prise en charge."));
  }
  for (const FieldSpec& field : spec.fields) {
    // Tested before ignored fields are skipped, so even an ignored field must name a column the
    // table has.
    if (table.columnIndex(field.column) < 0)
      errors.append(QStringLiteral("Colonne « %1 » absente des données.").arg(field.column));
    if (field.role == FieldRole::ignore) continue;
    const bool regressionTarget = field.role == FieldRole::target && spec.task == Task::regression;
    for (const StepSpec& step : field.steps) {
      if (step.type == StepType::custom && !findTransform(transforms, step.transformId))
        errors.append(
            QStringLiteral("Colonne « %1 » : transformation personnalisée introuvable.").arg(field.column));
      // Predictions of a regression come out in the target's encoded scale and are taken back
      // through its steps, so a single step without an inverse, anywhere in the chain, is enough
      // for an error.
      if (regressionTarget && !stepTypeInfo(step.type).invertible)
        errors.append(
            QStringLiteral("Cible « %1 » : « %2 » n’est pas réversible, on ne pourrait plus exprimer les "
                           "prédictions dans l’unité d’origine.")
                .arg(field.column, stepLabel(step.type)));
    }
    // The message concerns the chain as a whole, so it is added once however many steps the target
    // has.
    if (field.role == FieldRole::target && spec.task == Task::classification && !field.steps.empty())
      errors.append(
          QStringLiteral("Cible « %1 » : en classification, chaque valeur distincte devient une classe ; "
                         "aucune étape n’est appliquée.")
              .arg(field.column));
  }
  return errors;
}

}  // namespace kelvora
