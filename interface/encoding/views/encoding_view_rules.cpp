/*
 * Functions without state that turn the plan, its fitting and a trace into lookups, French
 * sentences and a verdict. The lookups scan fields and steps in plan order and stop at the first
 * use, so the column a transform is tried on and the chain described beside that trial belong to
 * the same field. The check compares the last trace entry with the parsed expectation, kind by
 * kind.
 */
#include "interface/encoding/views/encoding_view_rules.h"

#include <algorithm>
#include <cmath>

#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/transform_value_text.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

// The tolerance is absolute up to 1 and relative beyond: expecting 0.5 allows a gap of 0.000001,
// expecting 200 allows 0.0002. A NaN result fails the comparison, so it does not match.
bool closeEnough(double got, double expected) {
  return std::abs(got - expected) <= 1e-6 * std::max(1.0, std::abs(expected));
}

// Nothing is converted between kinds: the number 1 matches neither true nor the text "1". A list
// must hold numbers only, and a JSON object matches nothing.
bool valueMatches(const CellValue& got, const Json& expected) {
  if (expected.is_number())
    return got.kind() == CellKind::number && closeEnough(got.number(), expected.get<double>());
  if (expected.is_array()) {
    if (got.kind() != CellKind::vector || got.vector().size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!expected[i].is_number() || !closeEnough(got.vector()[i], expected[i].get<double>())) return false;
    return true;
  }
  if (expected.is_string())
    return got.kind() == CellKind::text && got.text() == QString::fromStdString(expected.get<std::string>());
  if (expected.is_boolean()) return got.kind() == CellKind::boolean && got.boolean() == expected.get<bool>();
  if (expected.is_null()) return got.kind() == CellKind::missing;
  return false;
}

// A step as the texts name it: its type's label, or the name of the transform it runs.
QString stepName(const StepSpec& step, const std::vector<CustomTransform>& transforms) {
  if (step.type != StepType::custom) return stepLabel(step.type);
  for (const CustomTransform& t : transforms)
    if (step.transformId && t.id == *step.transformId) return t.name;
  return QStringLiteral("transformation introuvable");
}

// How many numbers the steps up to `lastStep` give, when the fitting named them.
std::optional<qsizetype> numbersAfter(const FittedField& fitted, int lastStep) {
  // Walks back to the nearest step that named its outputs, so a step without names inherits the
  // count before it. If only step 0 named 3 outputs, asking about step 2 still gives 3. The min
  // keeps the index inside a fitting that has fewer steps than the plan.
  for (int i = std::min(lastStep, int(fitted.steps.size()) - 1); i >= 0; --i)
    if (const auto& names = fitted.steps[size_t(i)].names) return names->size();
  return std::nullopt;
}

}  // namespace

QString chainText(const FieldSpec& field) {
  QString text = QStringLiteral("brut");
  for (const StepSpec& step : field.steps) {
    text += QStringLiteral(" → ");
    if (step.type == StepType::custom) {
      text += QStringLiteral("JS");
    } else {
      const QString label = stepLabel(step.type);
      // Takes the text before the first space; a label of one word is kept whole.
      text += label.section(QLatin1Char(' '), 0, 0);
    }
  }
  return text;
}

std::optional<QString> associatedColumn(const EncodingSpec& spec, const QString& transformId,
                                        std::optional<int> selectedField) {
  for (const FieldSpec& f : spec.fields)
    for (const StepSpec& s : f.steps)
      if (s.type == StepType::custom && s.transformId && *s.transformId == transformId) return f.column;
  // An index outside the plan's fields counts as no selection.
  if (selectedField && *selectedField >= 0 && *selectedField < int(spec.fields.size()))
    return spec.fields[size_t(*selectedField)].column;
  return std::nullopt;
}

std::optional<StepPlace> transformPlace(const EncodingSpec& spec, const QString& transformId) {
  for (int f = 0; f < int(spec.fields.size()); ++f) {
    const auto& steps = spec.fields[size_t(f)].steps;
    // An unset transformId is unequal to every id, so a custom step with no transform is passed
    // over.
    for (int s = 0; s < int(steps.size()); ++s)
      if (steps[size_t(s)].type == StepType::custom && steps[size_t(s)].transformId == transformId)
        return StepPlace{f, s};
  }
  return std::nullopt;
}

QString customStepInputText(const FieldSpec& field, int stepIndex,
                            const std::vector<CustomTransform>& transforms, const FittedField* fitted) {
  // Step 0 is refused along with bad indexes, since it has no step before it to describe.
  if (stepIndex <= 0 || stepIndex >= int(field.steps.size()) ||
      field.steps[size_t(stepIndex)].type != StepType::custom)
    return {};
  // The steps are numbered from 1: the one before is numbered stepIndex.
  const QString before = QStringLiteral("%1 « %2 »")
                             .arg(stepIndex)
                             .arg(stepName(field.steps[size_t(stepIndex - 1)], transforms));
  // When the count is unknown or is 1, the general sentence below is used, which gives no number.
  const std::optional<qsizetype> count = fitted ? numbersAfter(*fitted, stepIndex - 1) : std::nullopt;
  if (count && *count > 1)
    return QStringLiteral(
               "Reçoit les %1 nombres de l’étape %2, pas la valeur brute : ce que rend le script les "
               "remplace.")
        .arg(formatCount(*count), before);
  return QStringLiteral(
             "Reçoit la sortie de l’étape %1, pas la valeur brute : ce que rend le script la remplace.")
      .arg(before);
}

QString trialInputText(const EncodingSpec& spec, const std::vector<CustomTransform>& transforms,
                       const QString& transformId) {
  // The step's index from 0 is also the number, from 1, of the step before it: for index 2 the
  // text says step 2 and reads its name from steps[1].
  const std::optional<StepPlace> place = transformPlace(spec, transformId);
  if (!place || place->step == 0) return {};
  const FieldSpec& field = spec.fields[size_t(place->field)];
  return QStringLiteral(
             "Cet essai donne au script la valeur brute de la colonne « %1 ». Dans la chaîne de « %2 », il "
             "reçoit la sortie de l’étape %3 « %4 ».")
      .arg(field.column, fieldLabel(field))
      .arg(place->step)
      .arg(stepName(field.steps[size_t(place->step - 1)], transforms));
}

QVariant cellVariant(const CellValue& value) {
  switch (value.kind()) {
    case CellKind::missing:
      return {};
    case CellKind::number:
      return value.number();
    case CellKind::text:
      return value.text();
    case CellKind::boolean:
      return value.boolean();
    case CellKind::vector: {
      QVariantList list;
      for (double x : value.vector()) list.append(x);
      return list;
    }
  }
  return {};
}

std::optional<ExpectedCheck> checkExpected(const QString& expectedText,
                                           const std::vector<TraceEntry>& trace) {
  if (isBlank(expectedText) || trace.empty()) return std::nullopt;
  // Without exceptions, malformed text comes back as a discarded value, so a half-typed
  // expectation yields a message instead of a throw.
  const Json expected = Json::parse(expectedText.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (expected.is_discarded())
    return ExpectedCheck{false,
                         QStringLiteral("Sortie attendue : JSON invalide, par exemple 0.5 ou [1, 0, 0].")};
  const TraceEntry& last = trace.back();
  // A trace ending in an error or without a value is a mismatch even when null is expected: null
  // matches a missing cell, not an absent result.
  const bool matches = !last.error && last.value && valueMatches(*last.value, expected);
  if (matches) return ExpectedCheck{true, QStringLiteral("Sortie conforme à l’attendu (tolérance 10⁻⁶).")};
  const QString got = formatValue(last.value ? cellVariant(*last.value) : QVariant());
  return ExpectedCheck{
      false, QStringLiteral("Différent : obtenu %1, attendu %2.").arg(got, formatJsonValue(expected))};
}

}  // namespace kelvora
