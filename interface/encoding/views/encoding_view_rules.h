// The rules behind the encoding view's edits and checks, kept apart from the widgets so
// that they read (and are tested) on their own: second encodings and removal of a field,
// the chain shown beside each used field, the column a transform is tried on, and the
// check of a trace against the output the learner expects.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"

namespace kelvora {

// "Second encodage": the field gets "{colonne} (1)" when it has no label; a new input field
// of the same column, without steps, labelled "{colonne} ({r})" with the smallest free r
// from 2, is inserted right after it. Returns the new field's index.
int addSecondEncoding(EncodingSpec& spec, int fieldIndex);

// "Retirer": deleted when another field reads the same column, else ignored without steps.
// Returns true when the field was deleted (the indices after it move down by one).
bool removeField(EncodingSpec& spec, int fieldIndex);

// "brut → Standardiser → JS …": "brut", then per step "JS" for a custom step or the first
// word of the step type's label.
QString chainText(const FieldSpec& field);

// Whether some field of the plan has a custom step running this transform.
bool transformInUse(const EncodingSpec& spec, const QString& transformId);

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
