// The rules behind what the encoding view shows, kept apart from the widgets so that they
// read (and are tested) on their own: the chain shown beside each used field, the column a
// transform is tried on, and the check of a trace against the output the learner expects.
// The plan's own edits are in interface/encoding/plan_edits.h.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"

namespace kelvora {

// "brut → Standardiser → JS …": "brut", then per step "JS" for a custom step or the first
// word of the step type's label.
QString chainText(const FieldSpec& field);

// The column a transform is tried on: the column of the first field that uses it in a
// custom step, else the selected field's column, else none.
std::optional<QString> associatedColumn(const EncodingSpec& spec, const QString& transformId,
                                        std::optional<int> selectedField);

// A trace value as formatValue takes it (missing = invalid QVariant, a vector as a list).
QVariant cellVariant(const CellValue& value);

// The check of "Sortie attendue (JSON) pour vérifier" against the trace.
struct ExpectedCheck {
  bool matches = false;
  QString message;
};
// None when the expected text is blank or there is no trace. Numbers match within
// 1e-6 × max(1, |expected|); lists need the same length and every element matching.
std::optional<ExpectedCheck> checkExpected(const QString& expectedText, const std::vector<TraceEntry>& trace);

}  // namespace kelvora
