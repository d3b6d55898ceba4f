#include "interface/encoding/views/encoding_view_rules.h"

#include <algorithm>
#include <cmath>

#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/transform_value_text.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

QString numberedLabel(const QString& column, int r) { return QStringLiteral("%1 (%2)").arg(column).arg(r); }

bool labelTaken(const EncodingSpec& spec, const QString& label) {
  return std::any_of(spec.fields.begin(), spec.fields.end(),
                     [&](const FieldSpec& f) { return f.label && *f.label == label; });
}

bool closeEnough(double got, double expected) {
  return std::abs(got - expected) <= 1e-6 * std::max(1.0, std::abs(expected));
}

bool valueMatches(const CellValue& got, const Json& expected) {
  if (expected.is_number()) return got.kind() == CellKind::number && closeEnough(got.number(), expected.get<double>());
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

}  // namespace

int addSecondEncoding(EncodingSpec& spec, int fieldIndex) {
  if (fieldIndex < 0 || fieldIndex >= int(spec.fields.size())) return fieldIndex;
  FieldSpec& selected = spec.fields[size_t(fieldIndex)];
  const QString column = selected.column;
  if (!selected.label || selected.label->isEmpty()) selected.label = numberedLabel(column, 1);
  int r = 2;
  while (labelTaken(spec, numberedLabel(column, r))) ++r;
  FieldSpec added;
  added.column = column;
  added.role = FieldRole::input;
  added.label = numberedLabel(column, r);
  spec.fields.insert(spec.fields.begin() + fieldIndex + 1, std::move(added));
  return fieldIndex + 1;
}

bool removeField(EncodingSpec& spec, int fieldIndex) {
  if (fieldIndex < 0 || fieldIndex >= int(spec.fields.size())) return false;
  const QString column = spec.fields[size_t(fieldIndex)].column;
  int sameColumn = 0;
  for (const FieldSpec& f : spec.fields)
    if (f.column == column) ++sameColumn;
  if (sameColumn > 1) {
    spec.fields.erase(spec.fields.begin() + fieldIndex);
    return true;
  }
  FieldSpec& field = spec.fields[size_t(fieldIndex)];
  field.role = FieldRole::ignore;
  field.steps.clear();
  return false;
}

QString chainText(const FieldSpec& field) {
  QString text = QStringLiteral("brut");
  for (const StepSpec& step : field.steps) {
    text += QStringLiteral(" → ");
    if (step.type == StepType::custom) {
      text += QStringLiteral("JS");
    } else {
      const QString label = stepLabel(step.type);
      text += label.section(QLatin1Char(' '), 0, 0);
    }
  }
  return text;
}

bool transformInUse(const EncodingSpec& spec, const QString& transformId) {
  for (const FieldSpec& f : spec.fields)
    for (const StepSpec& s : f.steps)
      if (s.type == StepType::custom && s.transformId && *s.transformId == transformId) return true;
  return false;
}

std::optional<QString> associatedColumn(const EncodingSpec& spec, const QString& transformId,
                                        std::optional<int> selectedField) {
  for (const FieldSpec& f : spec.fields)
    for (const StepSpec& s : f.steps)
      if (s.type == StepType::custom && s.transformId && *s.transformId == transformId) return f.column;
  if (selectedField && *selectedField >= 0 && *selectedField < int(spec.fields.size()))
    return spec.fields[size_t(*selectedField)].column;
  return std::nullopt;
}

QVariant cellVariant(const CellValue& value) {
  switch (value.kind()) {
    case CellKind::missing: return {};
    case CellKind::number: return value.number();
    case CellKind::text: return value.text();
    case CellKind::boolean: return value.boolean();
    case CellKind::vector: {
      QVariantList list;
      for (double x : value.vector()) list.append(x);
      return list;
    }
  }
  return {};
}

std::optional<ExpectedCheck> checkExpected(const QString& expectedText, const std::vector<TraceEntry>& trace) {
  if (isBlank(expectedText) || trace.empty()) return std::nullopt;
  const Json expected = Json::parse(expectedText.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (expected.is_discarded())
    return ExpectedCheck{false, QStringLiteral("Sortie attendue : JSON invalide, par exemple 0.5 ou [1, 0, 0].")};
  const TraceEntry& last = trace.back();
  const bool matches = !last.error && last.value && valueMatches(*last.value, expected);
  if (matches) return ExpectedCheck{true, QStringLiteral("Sortie conforme à l’attendu (tolérance 10⁻⁶).")};
  const QString got = formatValue(last.value ? cellVariant(*last.value) : QVariant());
  return ExpectedCheck{false, QStringLiteral("Différent : obtenu %1, attendu %2.").arg(got, formatJsonValue(expected))};
}

}  // namespace kelvora
