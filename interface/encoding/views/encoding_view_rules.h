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

// Where a transform runs in the plan: the first field with a custom step running it, and
// that step's index in the field's chain.
struct StepPlace {
  int field = 0;
  int step = 0;
};
std::optional<StepPlace> transformPlace(const EncodingSpec& spec, const QString& transformId);

// What a custom step takes in and gives back, for the step list, when steps come before it:
// the script receives the output of the step before it, not the raw cell, and what it returns
// replaces that output. `fitted` (a current fitting of the field, or none) tells how many
// numbers that step gives. Empty for a step that is not custom or comes first.
QString customStepInputText(const FieldSpec& field, int stepIndex,
                            const std::vector<CustomTransform>& transforms, const FittedField* fitted);

// Beside the editor's trial, which feeds the raw cell: what the transform receives in the
// chain where it runs, when steps come before it there. Empty otherwise.
QString trialInputText(const EncodingSpec& spec, const std::vector<CustomTransform>& transforms,
                       const QString& transformId);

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
