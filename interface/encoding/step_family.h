// One record per family of transform step: everything the program knows about "standardize"
// or "oneHot" is found in its family's record and the file that makes it. The record holds
// what the step catalogue shows (label, hint, flags, default parameters), how the step is
// fitted and what sentence describes the fit, and how a fitted step is applied. The families
// are made in step_family_values.cpp (impute, number, boolean), step_family_scales.cpp
// (standardize, minmax, log1p, clip), step_family_texts.cpp (oneHot, bagOfWords, textStats)
// and step_family_others.cpp (vector, custom); transform_steps.cpp puts them in a table
// indexed by StepType and dispatches to them.
//
// A step's parameters are written to and read from documents member by member, the same for
// every family (encoding_spec.cpp), so no family has JSON of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>

#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/encoding/transform_steps.h"

namespace kelvora {

struct StepFamily {
  // What the catalogue shows, and the step with its default parameters.
  StepTypeInfo info;
  // The step's name inside a "valeur manquante avant « … »" message, for the steps that read
  // a value as a number ("standardiser"); empty for the others.
  QString shortName;
  // Whether every value the step reads is taken as a number (a text "3,5" as 3.5), which lets
  // the field encoder read a text column into numbers once for a chain of such steps.
  bool (*readsNumbersOnly)(const StepSpec& spec) = nullptr;

  // Fits the step on the training values and writes the sentence that describes the fit;
  // fails with a StepError. `label` is the field label, used in output names.
  FittedStep (*fit)(const StepSpec& spec, const ValueList& train, const QString& label) = nullptr;

  // Applying. A fitted step whose params are not of the kind `params` passes every value
  // unchanged, as does a family without `apply` (a custom step: the sandbox applies it).
  StepParamsKind params = StepParamsKind::none;
  StepApplier::Outcome (*apply)(const StepApplier& applier, const CellView& value, CellValue& out,
                                QString& error) = nullptr;
  // The texts a fitted step looks values up in (categories, vocabulary), indexed once by the
  // applier; null for families that look nothing up.
  const QStringList* (*keys)(const StepParams& params) = nullptr;
  // For families whose every result is a vector of finite numbers of one width: that width,
  // and the result written into `out` (zeros already there), or false with the message.
  qsizetype (*width)(const FittedStep& step) = nullptr;
  bool (*applyInto)(const StepApplier& applier, const CellView& value, double* out, QString& error) = nullptr;
};

// The record of a type; every type has one.
const StepFamily& stepFamily(StepType type);

// The makers of the records, one per family.
StepFamily imputeFamily();
StepFamily numberFamily();
StepFamily booleanFamily();
StepFamily standardizeFamily();
StepFamily minmaxFamily();
StepFamily log1pFamily();
StepFamily clipFamily();
StepFamily oneHotFamily();
StepFamily bagOfWordsFamily();
StepFamily textStatsFamily();
StepFamily vectorFamily();
StepFamily customFamily();

// ---- Helpers the families share

// A catalogue entry with the type's default parameters set by `setDefaults`.
StepTypeInfo catalogueEntry(StepType type, QString label, QString hint, bool fitted, bool invertible,
                            void (*setDefaults)(StepSpec&) = nullptr);

// « text »
QString quotedText(const QString& text);

// "a, b, c" of the first `shown` texts, then "…" when there are more.
QString listedTexts(const QStringList& texts, qsizetype shown);

// max(1, ⌊x⌋), a count that is not a number counting as 1.
qsizetype atLeastOne(double x);

// A step that measures nothing, with its sentence.
FittedStep unfittedStep(const StepSpec& spec, QString explanation);

// Fails with "aucune valeur numérique à l’entraînement" when every component is empty.
void requireNumbers(const std::vector<std::vector<double>>& components);

// toNumberOrVector without exceptions, for a step of `type`: false with the message in `error`.
bool readNumeric(const CellView& value, StepType type, NumberOrVector& out, QString& error);

// The value read as a number or a vector, and fn(x, k, y, error) applied to each number x of
// component k, writing y; fn returns false (message in `error`) for a number it refuses.
template <class Fn>
StepApplier::Outcome applyElementWise(const CellView& value, StepType type, CellValue& out, QString& error,
                                      Fn&& fn) {
  NumberOrVector read;
  if (!readNumeric(value, type, read, error)) return StepApplier::Outcome::failed;
  if (!read.isVector) {
    double y = 0;
    if (!fn(read.number, 0, y, error)) return StepApplier::Outcome::failed;
    out = CellValue::ofNumber(y);
    return StepApplier::Outcome::changed;
  }
  std::vector<double> result(read.vector.size());
  for (size_t k = 0; k < read.vector.size(); ++k)
    if (!fn(read.vector[k], k, result[k], error)) return StepApplier::Outcome::failed;
  out = CellValue::ofVector(std::move(result));
  return StepApplier::Outcome::changed;
}

// The `apply` of a family with a fixed width: its applyInto, into a new vector.
StepApplier::Outcome applyFixedWidth(const StepApplier& applier, const CellView& value, CellValue& out,
                                     QString& error);

inline bool alwaysNumbers(const StepSpec&) { return true; }

}  // namespace kelvora
