/*
 * Edits the plan's list of fields in place and answers whether a transform is still referenced.
 * Adding and deleting shift the fields that follow, so callers must use the returned value to
 * correct the indices they hold.
 */
#include "interface/encoding/plan_edits.h"

#include <algorithm>

namespace kelvora {

namespace {

QString numberedLabel(const QString& column, int r) { return QStringLiteral("%1 (%2)").arg(column).arg(r); }

bool labelTaken(const EncodingSpec& spec, const QString& label) {
  return std::any_of(spec.fields.begin(), spec.fields.end(),
                     [&](const FieldSpec& f) { return f.label && *f.label == label; });
}

}  // namespace

int addSecondEncoding(EncodingSpec& spec, int fieldIndex) {
  // An invalid index changes nothing and is returned as it came.
  if (fieldIndex < 0 || fieldIndex >= int(spec.fields.size())) return fieldIndex;
  FieldSpec& selected = spec.fields[size_t(fieldIndex)];
  // Copied because the insertion below may move the fields, after which `selected` is no longer
  // valid.
  const QString column = selected.column;
  if (!selected.label || selected.label->isEmpty()) selected.label = numberedLabel(column, 1);
  // With "age (1)" and "age (2)" already present, r stops at 3. Labels are compared across the
  // whole plan, not just this column's fields.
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
  // The count includes the field itself, so more than one means that another field reads the
  // column.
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

// Roles are not considered: a custom step kept on an ignored field still counts as a use.
bool transformInUse(const EncodingSpec& spec, const QString& transformId) {
  for (const FieldSpec& f : spec.fields)
    for (const StepSpec& s : f.steps)
      if (s.type == StepType::custom && s.transformId && *s.transformId == transformId) return true;
  return false;
}

}  // namespace kelvora
