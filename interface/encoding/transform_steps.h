// Fitting and applying the steps of a chain. A fitted step keeps what it measured on the
// training part (means, categories, vocabulary...) and a French sentence saying what it does
// with them; applying it to a value never measures anything again.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

#include "interface/data/cell_value.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/step_values.h"

namespace kelvora {

enum class StepParamsKind { none, fill, affine, range, categories, vocab, length };

// "fill", "none", "affine", "range", "categories", "vocab", "length".
QString stepParamsKindName(StepParamsKind kind);

// The measured parameters; only the members of `kind` are meaningful.
struct StepParams {
  StepParamsKind kind = StepParamsKind::none;
  CellValue fill;                 // fill: a number or a text
  std::vector<double> mean, std;  // affine: one per component
  std::vector<double> min, max;   // range: one per component
  QStringList categories;         // categories
  bool other = false;             // categories: rare ones grouped in « (autre) »
  QStringList words;              // vocab, most frequent first
  int length = 0;                 // length

  bool operator==(const StepParams&) const = default;
};

struct FittedStep {
  StepSpec spec;
  StepParams params;
  QString explanation;               // one sentence with the measured values
  QStringList warnings;              // remarks raised while fitting
  std::optional<QStringList> names;  // names of the output numbers, for steps that set them

  bool operator==(const FittedStep&) const = default;
};

// Fits a step on the field's current values on the live training rows, in row order.
// `label` is the field label, used in output names. Fails with a StepError.
FittedStep fitStep(const StepSpec& spec, const ValueList& trainingValues, const QString& label);

// The value after the step; fails with a StepError. A step whose params are not of the kind
// its type expects returns the value unchanged; so does a custom step (the builder sends
// those values to the script sandbox instead).
CellValue applyStep(const FittedStep& step, const CellView& value);

// The same, writing the new value into `out`; returns false (out untouched) when the value
// passes unchanged, which spares copying texts that go through a chain as they are.
bool applyStepInto(const FittedStep& step, const CellView& value, CellValue& out);

}  // namespace kelvora
