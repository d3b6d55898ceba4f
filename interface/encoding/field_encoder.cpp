/*
 * Turns one table column into the numbers its field contributes to each dataset row. The chain is
 * fitted step by step on the training rows that have not failed, and each step but the last is
 * applied to the usable rows before the next one is fitted; the last is applied while the numbers
 * are written. A custom step interrupts run() with a request, and the chain resumes once provide()
 * has stored the answer and run() is called again. Per-position arrays, indexed by place in the
 * usable rows, hold the current values and the failures. write() needs the width that run() finds,
 * and release() must come after the last write.
 */
#include "interface/encoding/field_encoder.h"

#include <algorithm>
#include <cmath>

#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_family.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

}  // namespace

// The context and the field are kept by reference, so both must outlive the encoder.
FieldEncoder::FieldEncoder(const BuildContext& context, const FieldSpec& field)
    : c_(context),
      field_(field),
      column_(context.table.columnIndex(field.column)),
      label_(fieldLabel(field)),
      checkPrefix_(quoted(label_) + QStringLiteral(" : ")) {}

// Can be resumed: stepIndex_ keeps the place in the chain between calls. With impute, custom,
// standardize, the first call applies impute and returns a request; the second stores the answers,
// fits standardize as the last step and prepares the writing.
std::optional<SandboxRequest> FieldEncoder::run() {
  if (done_) return std::nullopt;
  if (!started_) begin();
  if (answer_) takeCustomAnswer();
  bool going = true;
  while (going && stepIndex_ < field_.steps.size()) {
    const StepSpec& step = field_.steps[stepIndex_];
    if (step.type == StepType::custom) return requestCustom(step);
    going = stepIndex_ + 1 == field_.steps.size() ? fitLast(step) : fitAndApply(step);
    ++stepIndex_;
  }
  // Reached for an empty chain too: the table's own values then go straight to the final check.
  if (going) prepareWrite();
  done_ = true;
  return std::nullopt;
}

void FieldEncoder::write(size_t first, size_t last, double* out, size_t stride, WriteDrops& failures) {
  QString reason;
  for (size_t p = first; p < last; ++p) {
    // Rows that failed during run() already have their drop; skipping them avoids a second one and
    // leaves their place in the output untouched.
    if (failed_[p]) continue;
    if (p + kAhead < last) prefetch(p + kAhead);
    switch (encodeAt(p, out + p * stride, width_, reason)) {
      case Written::ok:
        break;
      case Written::stepFailed:
        failures.step.emplace_back(p, std::move(reason));
        break;
      case Written::checkFailed:
        failures.check.emplace_back(p, std::move(reason));
        break;
    }
  }
}

// Step failures join the drops at once, while check failures wait for endWriteDrops(). If one
// block has a step failure at 2 and a check failure at 5, and the next a step failure at 9, the
// drops read 2, 9, 5, as if the last step had run on every row before the check. Blocks must be
// added in row order for this to hold.
void FieldEncoder::addWriteDrops(const WriteDrops& failures) {
  for (const auto& [p, reason] : failures.step) drops.emplace_back(c_.usable[p], reason);
  pendingChecks_.insert(pendingChecks_.end(), failures.check.begin(), failures.check.end());
}

void FieldEncoder::endWriteDrops() {
  for (const auto& [p, reason] : pendingChecks_) drops.emplace_back(c_.usable[p], reason);
  // Swapping with an empty temporary gives the memory back, which clear() would not do.
  std::vector<std::pair<size_t, QString>>().swap(pendingChecks_);
}

void FieldEncoder::release() {
  std::vector<CellValue>().swap(values_);
  std::vector<uint32_t>().swap(valueSlot_);
  std::vector<double>().swap(numbers_);
  std::vector<uint8_t>().swap(holder_);
  std::vector<uint8_t>().swap(reading_);
  std::vector<uint8_t>().swap(failed_);
}

void FieldEncoder::prefetch(size_t p) const {
  if (holder_[p] == inTable) c_.table.cells().prefetch(c_.usable[p], column_);
}

CellView FieldEncoder::valueAt(size_t p) const {
  switch (holder_[p]) {
    case inTable:
      return c_.table.cell(c_.usable[p], column_);
    case inNumbers:
      return CellView::ofNumber(numbers_[p]);
    default:
      return values_[valueSlot_[p]].view();
  }
}

// The number read from a text is cached in numbers_ while holder_ stays inTable. A text that reads
// as 12 is thus the number 12 here but still a text for valueAt(), which the final check relies
// on.
CellView FieldEncoder::numericValueAt(size_t p) {
  if (holder_[p] != inTable) return valueAt(p);
  const CellView cell = c_.table.cell(c_.usable[p], column_);
  if (cell.kind != CellKind::text) return cell;
  if (reading_[p] == unread) {
    const ReadNumber read = readNumber(cell);
    if (read.isFinite()) {
      numbers_[p] = read.value;
      reading_[p] = finite;
    } else {
      reading_[p] = notFinite;
    }
  }
  return reading_[p] == finite ? CellView::ofNumber(numbers_[p]) : cell;
}

bool FieldEncoder::readsNumbersOnly(const StepSpec& spec) {
  const StepFamily& family = stepFamily(spec.type);
  // A family without this function counts as not reading numbers only, so its steps receive the
  // texts as they are.
  return family.readsNumbersOnly && family.readsNumbersOnly(spec);
}

// holder_ decides which store is read, so a row that turns into a number simply leaves its former
// record in values_ unread until release().
void FieldEncoder::setValue(size_t p, CellValue&& value) {
  if (value.kind() == CellKind::number) {
    numbers_[p] = value.number();
    holder_[p] = inNumbers;
    return;
  }
  if (holder_[p] == inValues) {
    values_[valueSlot_[p]] = std::move(value);
    return;
  }
  // Sized at the first value that is not a number; a chain that makes only numbers never allocates
  // it. The zeros are not followed, since a slot is read only where holder_ says inValues.
  if (valueSlot_.empty()) valueSlot_.resize(c_.usable.size());
  valueSlot_[p] = uint32_t(values_.size());
  values_.push_back(std::move(value));
  holder_[p] = inValues;
}

bool FieldEncoder::stop(const QString& message) {
  error = message;
  return false;
}

void FieldEncoder::begin() {
  numbers_.resize(c_.usable.size());
  holder_.assign(c_.usable.size(), inTable);
  reading_.assign(c_.usable.size(), unread);
  failed_.assign(c_.usable.size(), 0);
  started_ = true;
}

void FieldEncoder::fail(size_t p, QString reason) {
  // Later steps and write() skip a flagged row, so only its first failure in this field is
  // reported.
  failed_[p] = 1;
  drops.emplace_back(c_.usable[p], std::move(reason));
}

QString FieldEncoder::stepReasonStart(const StepSpec& spec) const {
  return quoted(label_) + QStringLiteral(", ") + lowerCased(stepLabel(spec.type)) + QStringLiteral(" : ");
}

std::optional<FittedStep> FieldEncoder::fit(const StepSpec& spec, bool numeric) {
  training_.clear();
  for (qsizetype row : c_.trainRows) {
    // Each training row must also be a usable one: a position of -1 would become a huge index
    // here.
    const size_t p = size_t(c_.positionOf[size_t(row)]);
    // A row that failed in an earlier step no longer has a meaningful value and must not weigh on
    // what this step learns.
    if (!failed_[p]) training_.push_back(uint32_t(p));
  }
  const auto at = [this, numeric](size_t i) {
    if (i + kAhead < training_.size()) prefetch(training_[i + kAhead]);
    const size_t p = training_[i];
    return numeric ? numericValueAt(p) : valueAt(p);
  };
  FittedStep fitted;
  try {
    fitted = fitStep(spec, ValueList(training_.size(), at), label_);
  } catch (const StepError& e) {  // a refusal of the step: an error of the report, not of the build
    stop(QStringLiteral("Colonne « %1 », étape « %2 » : %3.").arg(label_, stepLabel(spec.type), e.message()));
    return std::nullopt;
  }
  std::vector<uint32_t>().swap(training_);
  for (const QString& warning : fitted.warnings)
    warnings.append(quoted(label_) + QStringLiteral(" : ") + warning);
  return fitted;
}

bool FieldEncoder::fitAndApply(const StepSpec& spec) {
  const bool numeric = readsNumbersOnly(spec);
  // Fitting comes before the first setValue(), so the step learns from its input values and not
  // from a mix with its own results.
  std::optional<FittedStep> fittedStep = fit(spec, numeric);
  if (!fittedStep) return false;
  FittedStep& fitted = *fittedStep;
  const QString reasonStart = stepReasonStart(spec);
  const StepApplier applier(fitted);
  QString message;
  CellValue next;
  const size_t n = c_.usable.size();
  for (size_t p = 0; p < n; ++p) {
    if (failed_[p]) continue;
    if (p + kAhead < n) prefetch(p + kAhead);
    switch (applier.apply(numeric ? numericValueAt(p) : valueAt(p), next, message)) {
      case StepApplier::Outcome::unchanged:
        break;
      case StepApplier::Outcome::changed:
        setValue(p, std::move(next));
        break;
      case StepApplier::Outcome::failed:
        fail(p, reasonStart + message);
        break;
    }
  }
  // Moved only after the loop, because the applier was built on this object and is used for each
  // row.
  steps_.push_back(std::move(fitted));
  return true;
}

bool FieldEncoder::fitLast(const StepSpec& spec) {
  lastNumeric_ = readsNumbersOnly(spec);
  std::optional<FittedStep> fitted = fit(spec, lastNumeric_);
  if (!fitted) return false;
  steps_.push_back(std::move(*fitted));
  // prepareWrite() moves steps_ into the field's record, yet write() still needs this step, so the
  // applier works on a separate heap copy that stays in place.
  last_ = std::make_unique<FittedStep>(steps_.back());
  lastApplier_ = std::make_unique<StepApplier>(*last_);
  lastReasonStart_ = stepReasonStart(spec);
  direct_ = lastApplier_->fixedWidth() > 0;
  return true;
}

// Two paths: a last step of fixed width writes straight into the row, and any other value goes
// through the checks for missing, non-numeric and non-finite values, then for width. Without an
// applier, the value is checked as the chain left it.
FieldEncoder::Written FieldEncoder::encodeAt(size_t p, double* out, qsizetype& width, QString& reason) {
  const CellView input = lastNumeric_ ? numericValueAt(p) : valueAt(p);
  if (direct_) {
    // The last step gives finite vectors of one width: they pass the check as they are.
    if (!out) {
      probe_.resize(size_t(lastApplier_->fixedWidth()));
      out = probe_.data();
    }
    if (lastApplier_->applyInto(input, out, reason)) {
      width = lastApplier_->fixedWidth();
      return Written::ok;
    }
    reason.prepend(lastReasonStart_);
    return Written::stepFailed;
  }
  CellValue changed;
  // A value the last step leaves as it is reaches the check as the row holds it: a text that
  // reads as a number was handed to the step as that number, but it is still a text.
  CellView value = valueAt(p);
  if (lastApplier_) {
    switch (lastApplier_->apply(input, changed, reason)) {
      case StepApplier::Outcome::unchanged:
        break;
      case StepApplier::Outcome::changed:
        value = changed.view();
        break;
      case StepApplier::Outcome::failed:
        reason.prepend(lastReasonStart_);
        return Written::stepFailed;
    }
  }
  const QString& prefix = checkPrefix_;
  if (isMissing(value)) {
    reason = prefix +
             QStringLiteral("valeur manquante non traitée (ajoutez « Compléter les valeurs manquantes »)");
    return Written::checkFailed;
  }
  if (value.kind == CellKind::text || value.kind == CellKind::boolean) {
    reason = prefix + QStringLiteral(
                          "valeur « %1 » non numérique après encodage (ajoutez une étape qui la "
                          "convertit en nombres)")
                          .arg(plainText(value));
    return Written::checkFailed;
  }
  const bool isVector = value.kind == CellKind::vector;
  const bool finite = isVector ? std::all_of(value.vector.begin(), value.vector.end(),
                                             [](double x) { return std::isfinite(x); })
                               : std::isfinite(value.number);
  if (!finite) {
    reason = prefix + QStringLiteral("valeur non finie après encodage");
    return Written::checkFailed;
  }
  // A plain number counts as width 1. If the first passing row gave a vector of 3, a later plain
  // number fails with dimension 1 instead of 3.
  const qsizetype n = isVector ? qsizetype(value.vector.size()) : 1;
  if (width < 0) {
    width = n;
  } else if (n != width) {
    reason = prefix + QStringLiteral("dimension %1 au lieu de %2").arg(n).arg(width);
    return Written::checkFailed;
  }
  // Copied only after all the checks, so a row refused by them leaves its output untouched.
  if (out) {
    if (isVector)
      std::copy(value.vector.begin(), value.vector.end(), out);
    else
      *out = value.number;
  }
  return Written::ok;
}

// Tries the rows in order until one passes: if position 0 fails and position 1 gives 4 numbers,
// the width is 4 and the search ends. Failures met here are not recorded, since write() meets them
// again and reports them.
bool FieldEncoder::prepareWrite() {
  width_ = -1;
  QString reason;
  for (size_t p = 0; p < c_.usable.size() && width_ < 0; ++p)
    if (!failed_[p]) encodeAt(p, nullptr, width_, reason);
  std::vector<double>().swap(probe_);
  if (width_ < 0)
    return stop(QStringLiteral("Colonne « %1 » : aucune ligne n’a pu être encodée en nombres.").arg(label_));

  QStringList names;
  // Only the last step that has names is considered. If their count differs from the width,
  // earlier steps are not tried and names are made from the label: at width 3, label[0], label[1],
  // label[2].
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
    if (it->names) {
      if (it->names->size() == width_) names = *it->names;
      break;
    }
  if (names.isEmpty()) {
    if (width_ == 1)
      names.append(label_);
    else
      for (qsizetype k = 0; k < width_; ++k) names.append(QStringLiteral("%1[%2]").arg(label_).arg(k));
  }
  fitted = {field_.column, label_, field_.role, std::move(steps_), names};
  return true;
}

std::optional<SandboxRequest> FieldEncoder::requestCustom(const StepSpec& spec) {
  const CustomTransform* transform = findTransform(c_.transforms, spec.transformId);
  // Thrown rather than stored in error, so it ends the whole build and not just this field.
  if (!transform) throw KelvoraError(QStringLiteral("Transformation personnalisée introuvable."));
  if (!c_.sandboxAvailable) throw KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."));
  customVersions[transform->id] = transform->version;
  SandboxRequest request;
  request.transform = *transform;
  // pending_ and the request's items grow together: answer i belongs to position pending_[i], and
  // failed rows are not sent.
  pending_.clear();
  for (size_t p = 0; p < c_.usable.size(); ++p) {
    if (failed_[p]) continue;
    pending_.push_back(p);
    request.items.push_back({sandboxValue(valueAt(p)), sandboxRow(c_.table, c_.usable[p])});
  }
  pendingTransform_ = transform;
  return request;
}

void FieldEncoder::takeCustomAnswer() {
  TransformRunResult run = std::move(*answer_);
  answer_.reset();
  const CustomTransform& transform = *pendingTransform_;
  // Both lists are indexed by the same i below, so a length that differs from pending_ must be
  // refused first.
  if (run.outputs.size() != pending_.size() || run.errors.size() != pending_.size())
    throw KelvoraError(QStringLiteral("Réponse du bac à sable incohérente."));
  const QString reasonStart =
      quoted(label_) + QStringLiteral(" : ") + transform.name + QStringLiteral(" a échoué (");
  for (size_t i = 0; i < pending_.size(); ++i) {
    const size_t p = pending_[i];
    // A row with neither an error nor an output also counts as failed, with empty parentheses in
    // its reason.
    if (run.errors[i] || !run.outputs[i]) {
      fail(p, reasonStart + run.errors[i].value_or(QString()) + u')');
      continue;
    }
    TransformOutput& result = *run.outputs[i];
    setValue(p, std::holds_alternative<double>(result)
                    ? CellValue::ofNumber(std::get<double>(result))
                    : CellValue::ofVector(std::move(std::get<std::vector<double>>(result))));
  }
  FittedStep fitted{field_.steps[stepIndex_], {}, {}, {}, {}};
  fitted.explanation = QStringLiteral("Transformation JavaScript « %1 » (version %2).")
                           .arg(transform.name)
                           .arg(transform.version);
  steps_.push_back(std::move(fitted));
  pending_.clear();
  pendingTransform_ = nullptr;
  // run() returned before its own increment when it sent the request, so the step is passed here;
  // otherwise it would be requested again.
  ++stepIndex_;
}

}  // namespace kelvora
