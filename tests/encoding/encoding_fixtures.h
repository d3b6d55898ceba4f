// Small builders shared by the encoding tests: cells, steps, tables.
#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

#include "interface/data/table.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/step_catalogue.h"

namespace kelvora::testing {

// These four builders cover the cell kinds the encoding tests need: text, number, vector and
// missing.
inline CellValue text(const QString& t) { return CellValue::ofText(t); }
inline CellValue num(double x) { return CellValue::ofNumber(x); }
inline CellValue vec(std::vector<double> v) { return CellValue::ofVector(std::move(v)); }
// A default-constructed cell is the missing value, distinct from a text cell holding an empty
// string.
inline CellValue missing() { return CellValue(); }

inline std::vector<CellView> views(const std::vector<CellValue>& values) {
  return std::vector<CellView>(values.begin(), values.end());
}

// A step of that type with its defaults.
inline StepSpec step(StepType type) { return defaultStep(type); }

// With the defaults the field has no steps and no label. The same column may be given to several
// fields, told apart by a label.
inline FieldSpec field(const QString& column, FieldRole role, std::vector<StepSpec> steps = {},
                       std::optional<QString> label = std::nullopt) {
  FieldSpec f;
  f.column = column;
  f.role = role;
  f.steps = std::move(steps);
  f.label = std::move(label);
  return f;
}

// The order of the fields is kept, and tests address them by that position.
inline EncodingSpec plan(Task task, std::vector<FieldSpec> fields,
                         RowErrorPolicy onRowError = RowErrorPolicy::drop) {
  EncodingSpec spec;
  spec.task = task;
  spec.fields = std::move(fields);
  spec.onRowError = onRowError;
  return spec;
}

// The source name and format are fixed, so tests supply just the columns and, in the same order,
// the cells of each row.
inline Table table(const QStringList& columns, const std::vector<std::vector<CellValue>>& rows) {
  return Table::fromRows(QStringLiteral("essai.csv"), QStringLiteral("csv"), columns, rows);
}

}  // namespace kelvora::testing
