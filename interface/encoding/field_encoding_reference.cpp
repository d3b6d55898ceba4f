#include "interface/encoding/field_encoding_reference.h"

#include <algorithm>
#include <cmath>

#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// The final check of a value at the end of the chain: its numbers, or the reason it fails.
// `width` is the field's, negative until a row has passed.
std::optional<QString> checkValue(const CellView& value, qsizetype width, const QString& label,
                                  std::vector<double>& numbers) {
  const QString prefix = quoted(label) + QStringLiteral(" : ");
  if (isMissing(value))
    return prefix +
           QStringLiteral("valeur manquante non traitée (ajoutez « Compléter les valeurs manquantes »)");
  if (value.kind == CellKind::text || value.kind == CellKind::boolean)
    return prefix + QStringLiteral(
                        "valeur « %1 » non numérique après encodage (ajoutez une étape qui la convertit en "
                        "nombres)")
                        .arg(plainText(value));
  numbers = value.kind == CellKind::vector ? std::vector<double>(value.vector.begin(), value.vector.end())
                                           : std::vector<double>{value.number};
  if (!std::all_of(numbers.begin(), numbers.end(), [](double x) { return std::isfinite(x); }))
    return prefix + QStringLiteral("valeur non finie après encodage");
  if (width >= 0 && qsizetype(numbers.size()) != width)
    return prefix + QStringLiteral("dimension %1 au lieu de %2").arg(numbers.size()).arg(width);
  return std::nullopt;
}

// The names of the field's numbers: those of the last step that names them, when they are as
// many; otherwise the label, or label[k].
QStringList numberNames(const std::vector<FittedStep>& steps, const QString& label, qsizetype width) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (it->names) {
      if (it->names->size() == width) return *it->names;
      break;
    }
  if (width == 1) return {label};
  QStringList names;
  for (qsizetype k = 0; k < width; ++k) names.append(QStringLiteral("%1[%2]").arg(label).arg(k));
  return names;
}

}  // namespace

FieldOutcome encodeFieldReference(const BuildContext& c, const FieldSpec& field) {
  FieldOutcome out;
  const QString label = fieldLabel(field);
  const qsizetype column = c.table.columnIndex(field.column);
  const size_t n = c.usable.size();
  std::vector<CellValue> values(n);
  for (size_t p = 0; p < n; ++p) values[p] = CellValue::fromView(c.table.cell(c.usable[p], column));
  std::vector<bool> failed(n, false);
  auto fail = [&](size_t p, QString reason) {
    failed[p] = true;
    out.drops.emplace_back(c.usable[p], std::move(reason));
  };

  std::vector<FittedStep> steps;
  for (const StepSpec& spec : field.steps) {
    if (spec.type == StepType::custom)
      throw KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."));
    // Fitted on the current values of the training rows still alive, in row order.
    std::vector<CellView> training;
    for (qsizetype row : c.trainRows) {
      const size_t p = size_t(c.positionOf[size_t(row)]);
      if (!failed[p]) training.push_back(values[p].view());
    }
    FittedStep fitted;
    try {
      fitted = fitStep(spec, ValueList(training), label);
    } catch (const StepError& e) {
      out.error =
          QStringLiteral("Colonne « %1 », étape « %2 » : %3.").arg(label, stepLabel(spec.type), e.message());
      return out;
    }
    for (const QString& warning : fitted.warnings)
      out.warnings.append(quoted(label) + QStringLiteral(" : ") + warning);
    // Applied to every usable row still alive.
    const QString reasonStart =
        quoted(label) + QStringLiteral(", ") + lowerCased(stepLabel(spec.type)) + QStringLiteral(" : ");
    for (size_t p = 0; p < n; ++p) {
      if (failed[p]) continue;
      try {
        values[p] = applyStep(fitted, values[p].view());
      } catch (const StepError& e) {
        fail(p, reasonStart + e.message());
      }
    }
    steps.push_back(std::move(fitted));
  }

  // The final check, in row order: the first row that passes sets the width.
  out.numbers.resize(n);
  for (size_t p = 0; p < n; ++p) {
    if (failed[p]) continue;
    std::vector<double> numbers;
    if (const auto reason = checkValue(values[p].view(), out.width, label, numbers)) {
      fail(p, *reason);
      continue;
    }
    out.width = qsizetype(numbers.size());
    out.numbers[p] = std::move(numbers);
  }
  if (out.width < 0) {
    out.error = QStringLiteral("Colonne « %1 » : aucune ligne n’a pu être encodée en nombres.").arg(label);
    return out;
  }
  const QStringList names = numberNames(steps, label, out.width);
  out.fitted = {field.column, label, field.role, std::move(steps), names};
  return out;
}

}  // namespace kelvora
