// The table of step families, indexed by StepType, and the fitting and applying that
// dispatch to them. What each step does is in its family's file (see step_family.h).
#include "interface/encoding/transform_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_family.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

// Binds each step type to a family, a record of function pointers and flags, and sends all fitting
// and applying through it. Fitting looks the family up by the spec's type and calls its fit
// function. Applying first builds a StepApplier, which resolves the family, the output width and
// an index of keys once, then calls the family for a value. applyStepInto and applyStep wrap this
// for a single value and turn a failed outcome into a StepError.
QString stepParamsKindName(StepParamsKind kind) {
  switch (kind) {
    case StepParamsKind::none:
      return QStringLiteral("none");
    case StepParamsKind::fill:
      return QStringLiteral("fill");
    case StepParamsKind::affine:
      return QStringLiteral("affine");
    case StepParamsKind::range:
      return QStringLiteral("range");
    case StepParamsKind::categories:
      return QStringLiteral("categories");
    case StepParamsKind::vocab:
      return QStringLiteral("vocab");
    case StepParamsKind::length:
      return QStringLiteral("length");
  }
  return QString();
}

const StepFamily& stepFamily(StepType type) {
  // Built once, on the first call. Each family lands at the index of its own info.type, so the
  // order of the list below is free, but a new StepType needs its maker here or its slot stays a
  // default StepFamily.
  static const std::array<StepFamily, kStepTypes.size()> families = [] {
    std::array<StepFamily, kStepTypes.size()> table;
    for (StepFamily (*make)() :
         {imputeFamily, numberFamily, booleanFamily, standardizeFamily, minmaxFamily, log1pFamily, clipFamily,
          oneHotFamily, bagOfWordsFamily, textStatsFamily, vectorFamily, customFamily}) {
      StepFamily family = make();
      const size_t at = size_t(family.info.type);
      table[at] = std::move(family);
    }
    return table;
  }();
  return families[size_t(type)];
}

// ---- Helpers the families share

StepTypeInfo catalogueEntry(StepType type, QString label, QString hint, bool fitted, bool invertible,
                            void (*setDefaults)(StepSpec&)) {
  StepSpec defaults;
  defaults.type = type;
  if (setDefaults) setDefaults(defaults);
  return {type, std::move(label), std::move(hint), fitted, invertible, std::move(defaults)};
}

QString quotedText(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// With shown = 2, the texts a, b, c give "a, b…"; with two texts or fewer there is no ellipsis.
QString listedTexts(const QStringList& texts, qsizetype shown) {
  return QStringList(texts.mid(0, shown)).join(QStringLiteral(", ")) +
         (texts.size() > shown ? QStringLiteral("…") : QString());
}

// Rounds down and keeps at least 1: 2.9 gives 2, 0.4 and -3 give 1, NaN gives 1.
qsizetype atLeastOne(double x) {
  if (std::isnan(x)) return 1;
  const double f = std::floor(x);
  // Tested before the cast, because converting a double too large for the integer type is
  // undefined.
  if (f >= double(std::numeric_limits<qsizetype>::max())) return std::numeric_limits<qsizetype>::max();
  return std::max<qsizetype>(1, qsizetype(f));
}

FittedStep unfittedStep(const StepSpec& spec, QString explanation) {
  return FittedStep{spec, {}, std::move(explanation), {}, {}};
}

// One component with a number is enough to pass; an empty outer list also throws, since all_of is
// true on it.
void requireNumbers(const std::vector<std::vector<double>>& components) {
  if (std::all_of(components.begin(), components.end(), [](const auto& c) { return c.empty(); }))
    throw StepError(QStringLiteral("aucune valeur numérique à l’entraînement"));
}

bool readNumeric(const CellView& value, StepType type, NumberOrVector& out, QString& error) {
  if (value.kind == CellKind::vector) {
    out.isVector = true;
    // Still a view: `out` must not outlive the data behind `value`.
    out.vector = value.vector;
    return true;
  }
  out.isVector = false;
  // A finite number skips readNumber, the short path for numeric columns.
  const ReadNumber read = value.kind == CellKind::number && std::isfinite(value.number)
                              ? ReadNumber{NumberReading::number, value.number}
                              : readNumber(value);
  if (read.isFinite()) {
    out.number = read.value;
    return true;
  }
  try {
    toNumberOrVector(value, stepShortName(type));  // builds the message of the failure
  } catch (const StepError& e) {
    error = e.message();
  }
  return false;
}

// Needs a fixed width of 0 or more, as it sizes the buffer; `out` is assigned only on success.
StepApplier::Outcome applyFixedWidth(const StepApplier& applier, const CellView& value, CellValue& out,
                                     QString& error) {
  std::vector<double> result(static_cast<size_t>(applier.fixedWidth()));
  if (!applier.applyInto(value, result.data(), error)) return StepApplier::Outcome::failed;
  out = CellValue::ofVector(std::move(result));
  return StepApplier::Outcome::changed;
}

// ---- Fitting and applying

FittedStep fitStep(const StepSpec& spec, const ValueList& train, const QString& label) {
  return stepFamily(spec.type).fit(spec, train, label);
}

StepApplier::StepApplier(const FittedStep& step) : step_(step) {
  const StepFamily& family = stepFamily(step.spec.type);
  // Leaving here keeps family_ unset, which makes apply report unchanged.
  if (!family.apply || step.params.kind != family.params) return;
  family_ = &family;
  if (family.width) width_ = family.width(step);
  // try_emplace keeps the first position of a repeated key: for a, b, a the index of a is 0.
  if (const QStringList* keys = family.keys ? family.keys(step.params) : nullptr)
    for (qsizetype i = 0; i < keys->size(); ++i) index_.try_emplace(unitsOf(keys->at(i)), int(i));
}

StepApplier::Outcome StepApplier::apply(const CellView& value, CellValue& out, QString& error) const {
  return family_ ? family_->apply(*this, value, out, error) : Outcome::unchanged;
}

qsizetype StepApplier::fixedWidth() const { return width_; }

// `out` must have room for width_ numbers. They are zeroed before the family runs, so they are
// overwritten even when it then fails; a negative width returns false with `error` untouched.
bool StepApplier::applyInto(const CellView& value, double* out, QString& error) const {
  if (width_ < 0) return false;
  std::fill(out, out + width_, 0.0);
  return family_->applyInto(*this, value, out, error);
}

// Each call builds an applier and its key index, so a loop over many values is cheaper with one
// StepApplier kept across them.
bool applyStepInto(const FittedStep& step, const CellView& value, CellValue& out) {
  QString error;
  switch (StepApplier(step).apply(value, out, error)) {
    case StepApplier::Outcome::unchanged:
      return false;
    case StepApplier::Outcome::changed:
      return true;
    case StepApplier::Outcome::failed:
      throw StepError(error);
  }
  return false;
}

CellValue applyStep(const FittedStep& step, const CellView& value) {
  CellValue out;
  if (!applyStepInto(step, value, out)) return CellValue::fromView(value);
  return out;
}

}  // namespace kelvora
