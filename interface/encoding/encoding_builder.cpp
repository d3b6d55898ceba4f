#include "interface/encoding/encoding_builder.h"

#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <memory>

#include "interface/encoding/large_buffer.h"
#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms,
                                     const std::optional<QString>& id) {
  const QString wanted = id.value_or(QString());
  for (const CustomTransform& t : transforms)
    if (t.id == wanted) return &t;
  return nullptr;
}

// Ends the build with an error in the report (not a failure of the build itself).
struct BuildStopped {};

std::vector<std::string> utf8List(const QStringList& texts) {
  std::vector<std::string> out;
  out.reserve(size_t(texts.size()));
  for (const QString& t : texts) out.push_back(t.toStdString());
  return out;
}

}  // namespace

QStringList validateEncoding(const Table& table, const EncodingSpec& spec,
                             const std::vector<CustomTransform>& transforms) {
  QStringList errors;
  const auto roleCount = [&spec](FieldRole role) {
    return std::count_if(spec.fields.begin(), spec.fields.end(),
                         [&](const FieldSpec& f) { return f.role == role; });
  };
  if (roleCount(FieldRole::input) == 0) errors.append(QStringLiteral("Aucune colonne choisie comme entrée."));
  const auto targets = roleCount(FieldRole::target);
  if (spec.task == Task::autoencoder) {
    if (targets > 0)
      errors.append(
          QStringLiteral("Un autoencodeur n’a pas de cible : il reconstruit ses propres entrées. Repassez la "
                         "colonne cible en entrée ou en « ignorée »."));
  } else if (targets == 0) {
    errors.append(QStringLiteral("Choisissez la colonne à prédire (la cible)."));
  } else if (targets > 1) {
    errors.append(QStringLiteral("Une seule colonne cible est prise en charge."));
  }
  for (const FieldSpec& field : spec.fields) {
    if (table.columnIndex(field.column) < 0)
      errors.append(QStringLiteral("Colonne « %1 » absente des données.").arg(field.column));
    if (field.role == FieldRole::ignore) continue;
    const bool regressionTarget = field.role == FieldRole::target && spec.task == Task::regression;
    for (const StepSpec& step : field.steps) {
      if (step.type == StepType::custom && !findTransform(transforms, step.transformId))
        errors.append(
            QStringLiteral("Colonne « %1 » : transformation personnalisée introuvable.").arg(field.column));
      if (regressionTarget && !stepTypeInfo(step.type).invertible)
        errors.append(
            QStringLiteral("Cible « %1 » : « %2 » n’est pas réversible, on ne pourrait plus exprimer les "
                           "prédictions dans l’unité d’origine.")
                .arg(field.column, stepLabel(step.type)));
    }
    if (field.role == FieldRole::target && spec.task == Task::classification && !field.steps.empty())
      errors.append(
          QStringLiteral("Cible « %1 » : en classification, chaque valeur distincte devient une classe ; "
                         "aucune étape n’est appliquée.")
              .arg(field.column));
  }
  return errors;
}

std::vector<std::vector<TargetStep>> targetInverseSteps(const FittedField& target, int outputSize) {
  std::vector<std::vector<TargetStep>> out(size_t(std::max(outputSize, 0)));
  for (size_t k = 0; k < out.size(); ++k) {
    const auto pick = [k](const std::vector<double>& values) {
      return k < values.size() ? values[k] : values[0];
    };
    for (const FittedStep& step : target.steps) {
      const StepType type = step.spec.type;
      const StepParams& p = step.params;
      if (type == StepType::standardize && p.kind == StepParamsKind::affine && !p.mean.empty() &&
          !p.std.empty()) {
        TargetStep t;
        t.type = TargetStepType::standardize;
        t.mean = pick(p.mean);
        t.std = pick(p.std);
        out[k].push_back(t);
      } else if (type == StepType::minmax && p.kind == StepParamsKind::range && !p.min.empty() &&
                 !p.max.empty()) {
        TargetStep t;
        t.type = TargetStepType::minmax;
        t.min = pick(p.min);
        t.max = pick(p.max);
        out[k].push_back(t);
      } else if (type == StepType::log1p) {
        TargetStep t;
        t.type = TargetStepType::log1p;
        out[k].push_back(t);
      }
    }
  }
  return out;
}

// ---- The build

namespace {

// Runs fn(0) ... fn(count - 1) on threads of their own, as many as the processor has cores; the
// first failure is thrown again here. This build itself may hold a thread of the global pool,
// and builds that overlap would otherwise each wait for pool threads the others hold.
template <class Fn>
void sideBySide(size_t count, const Fn& fn) {
  std::vector<std::exception_ptr> failures(count);
  std::vector<size_t> indices(count);
  for (size_t i = 0; i < count; ++i) indices[i] = i;
  QThreadPool pool;
  pool.setMaxThreadCount(std::min(int(count), QThread::idealThreadCount()));
  QtConcurrent::blockingMap(&pool, indices, [&](size_t i) {
    try {
      fn(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// What every field's encoding reads and never writes.
struct BuildContext {
  const Table& table;
  const std::vector<qsizetype>& usable;     // table rows, ascending
  const std::vector<int32_t>& positionOf;   // table row -> position in usable, or -1
  const std::vector<qsizetype>& trainRows;  // table rows of the training part, ascending
  const std::vector<CustomTransform>& transforms;
  bool sandboxAvailable;
};

// The failures of a field met while writing its numbers, in row order: those of its last
// step, then those of the final check (a row is in one list at most).
struct WriteDrops {
  std::vector<std::pair<size_t, QString>> step, check;  // usable position, reason
};

// The encoding of one field, on its own: fields never depend on each other (a row dropped by
// one field still goes through the others), so each keeps its drops in the order it makes
// them and the build replays them field after field, as if the fields had run in turn.
//
// A field runs in two stages. run() fits every step and applies all but the last one; the
// last step (fitted, not applied) and the final check then go straight into the dataset's
// rows through write(), which any number of threads may call on distinct rows: the numbers
// are written once, where the engine reads them, instead of into a matrix of the field's own
// that would be copied afterwards.
class FieldEncoder {
 public:
  FieldEncoder(const BuildContext& context, const FieldSpec& field)
      : c_(context),
        field_(field),
        column_(context.table.columnIndex(field.column)),
        label_(fieldLabel(field)),
        checkPrefix_(quoted(label_) + QStringLiteral(" : ")) {}

  // Runs the chain until the field is ready to write (none) or a custom step needs the
  // sandbox. A report error ends the field with `error` set.
  std::optional<SandboxRequest> run() {
    if (done_) return std::nullopt;
    try {
      if (!started_) begin();
      if (answer_) takeCustomAnswer();
      while (stepIndex_ < field_.steps.size()) {
        const StepSpec& step = field_.steps[stepIndex_];
        if (step.type == StepType::custom) return requestCustom(step);
        if (stepIndex_ + 1 == field_.steps.size()) {
          fitLast(step);
        } else {
          fitAndApply(step);
        }
        ++stepIndex_;
      }
      prepareWrite();
    } catch (const BuildStopped&) {
    }
    done_ = true;
    return std::nullopt;
  }

  void provide(TransformRunResult result) { answer_ = std::move(result); }

  // The numbers of the usable positions [first, last) that have not failed, each row's
  // `width()` numbers at out + p * stride; the rows that fail go to `failures`.
  void write(size_t first, size_t last, double* out, size_t stride, WriteDrops& failures) {
    QString reason;
    for (size_t p = first; p < last; ++p) {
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

  // How many numbers the field gives each row (once run() is over without error).
  qsizetype width() const { return width_; }

  // The drops of the writing, after the others of the field, as the build replays them.
  void addWriteDrops(const WriteDrops& failures) {
    for (const auto& [p, reason] : failures.step) drops.emplace_back(c_.usable[p], reason);
    pendingChecks_.insert(pendingChecks_.end(), failures.check.begin(), failures.check.end());
  }
  void endWriteDrops() {
    for (const auto& [p, reason] : pendingChecks_) drops.emplace_back(c_.usable[p], reason);
    std::vector<std::pair<size_t, QString>>().swap(pendingChecks_);
  }

  // The chain's values are no longer needed once the numbers are written.
  void release() {
    std::vector<CellValue>().swap(values_);
    std::vector<uint32_t>().swap(valueSlot_);
    std::vector<double>().swap(numbers_);
    std::vector<uint8_t>().swap(holder_);
    std::vector<uint8_t>().swap(reading_);
    std::vector<uint8_t>().swap(failed_);
  }

  // Results, in the order they were made.
  std::vector<std::pair<qsizetype, QString>> drops;  // table row, reason
  QStringList warnings;
  std::optional<QString> error;
  std::map<QString, int> customVersions;
  FittedField fitted;

 private:
  // Where a row's current value lives: still the table's cell, a plain number, or a value of
  // its own (a text or a vector made by a step). Numbers, the most common result, then cost
  // no value record.
  enum Holder : uint8_t { inTable, inNumbers, inValues };
  enum class Written { ok, stepFailed, checkFailed };
  // Rows ahead whose table cell is fetched while a row is worked on: a column's cells lie a
  // whole row of the file apart, and walking down one otherwise waits on memory at each.
  static constexpr size_t kAhead = 8;

  void prefetch(size_t p) const {
    if (holder_[p] == inTable) c_.table.cells().prefetch(c_.usable[p], column_);
  }

  CellView valueAt(size_t p) const {
    switch (holder_[p]) {
      case inTable:
        return c_.table.cell(c_.usable[p], column_);
      case inNumbers:
        return CellView::ofNumber(numbers_[p]);
      default:
        return values_[valueSlot_[p]].view();
    }
  }

  // For steps that only ever read a value as a number: a table text that reads as a finite
  // number is handed over as that number, read once per row for the whole chain (the steps
  // would read the same number from the text; any other value goes as it is, so that messages
  // quote it). Threads writing distinct rows touch distinct entries.
  CellView numericValueAt(size_t p) {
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

  static bool readsNumbersOnly(const StepSpec& spec) {
    switch (spec.type) {
      case StepType::standardize:
      case StepType::minmax:
      case StepType::log1p:
      case StepType::clip:
        return true;
      case StepType::impute: {
        // Filling with the mean or the median reads numbers to fit; applying it looks only
        // for missing values, which a number read from a text never is.
        const ImputeStrategy strategy = spec.strategy.value_or(ImputeStrategy::median);
        return strategy == ImputeStrategy::mean || strategy == ImputeStrategy::median;
      }
      default:
        return false;
    }
  }

  // Values made by steps are kept only for the rows that have one (an imputation that fills
  // a few missing texts costs a few records, not one per row).
  void setValue(size_t p, CellValue&& value) {
    if (value.kind() == CellKind::number) {
      numbers_[p] = value.number();
      holder_[p] = inNumbers;
      return;
    }
    if (holder_[p] == inValues) {
      values_[valueSlot_[p]] = std::move(value);
      return;
    }
    if (valueSlot_.empty()) valueSlot_.resize(c_.usable.size());
    valueSlot_[p] = uint32_t(values_.size());
    values_.push_back(std::move(value));
    holder_[p] = inValues;
  }

  void stop(const QString& message) {
    error = message;
    throw BuildStopped{};
  }

  void begin() {
    numbers_.resize(c_.usable.size());
    holder_.assign(c_.usable.size(), inTable);
    reading_.assign(c_.usable.size(), unread);
    failed_.assign(c_.usable.size(), 0);
    started_ = true;
  }

  void fail(size_t p, QString reason) {
    failed_[p] = 1;
    drops.emplace_back(c_.usable[p], std::move(reason));
  }

  QString stepReasonStart(const StepSpec& spec) const {
    return quoted(label_) + QStringLiteral(", ") + lowerCased(stepLabel(spec.type)) + QStringLiteral(" : ");
  }

  // Fits the step on the current values of the training rows still alive, read in place.
  FittedStep fit(const StepSpec& spec, bool numeric) {
    training_.clear();
    for (qsizetype row : c_.trainRows) {
      const size_t p = size_t(c_.positionOf[size_t(row)]);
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
    } catch (const StepError& e) {
      stop(QStringLiteral("Colonne « %1 », étape « %2 » : %3.")
               .arg(label_, stepLabel(spec.type), e.message()));
    }
    std::vector<uint32_t>().swap(training_);
    for (const QString& warning : fitted.warnings)
      warnings.append(quoted(label_) + QStringLiteral(" : ") + warning);
    return fitted;
  }

  void fitAndApply(const StepSpec& spec) {
    const bool numeric = readsNumbersOnly(spec);
    FittedStep fitted = fit(spec, numeric);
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
    steps_.push_back(std::move(fitted));
  }

  // The chain's last step is fitted here and applied by write(), row by row.
  void fitLast(const StepSpec& spec) {
    lastNumeric_ = readsNumbersOnly(spec);
    steps_.push_back(fit(spec, lastNumeric_));
    last_ = std::make_unique<FittedStep>(steps_.back());
    lastApplier_ = std::make_unique<StepApplier>(*last_);
    lastReasonStart_ = stepReasonStart(spec);
    direct_ = lastApplier_->fixedWidth() > 0;
  }

  // The value of position p at the end of the chain, checked and written into `out` (none:
  // only checked); `width` is the field's, or negative while it is not known (it is then
  // set by this row).
  Written encodeAt(size_t p, double* out, qsizetype& width, QString& reason) {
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
    CellView value = input;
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
    const qsizetype n = isVector ? qsizetype(value.vector.size()) : 1;
    if (width < 0) {
      width = n;
    } else if (n != width) {
      reason = prefix + QStringLiteral("dimension %1 au lieu de %2").arg(n).arg(width);
      return Written::checkFailed;
    }
    if (out) {
      if (isVector)
        std::copy(value.vector.begin(), value.vector.end(), out);
      else
        *out = value.number;
    }
    return Written::ok;
  }

  // The width comes from the first row that passes, in row order (the rows before it fail
  // again when written); then the field's names and record.
  void prepareWrite() {
    width_ = -1;
    QString reason;
    for (size_t p = 0; p < c_.usable.size() && width_ < 0; ++p)
      if (!failed_[p]) encodeAt(p, nullptr, width_, reason);
    std::vector<double>().swap(probe_);
    if (width_ < 0)
      stop(QStringLiteral("Colonne « %1 » : aucune ligne n’a pu être encodée en nombres.").arg(label_));

    QStringList names;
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
  }

  std::optional<SandboxRequest> requestCustom(const StepSpec& spec) {
    const CustomTransform* transform = findTransform(c_.transforms, spec.transformId);
    if (!transform) throw KelvoraError(QStringLiteral("Transformation personnalisée introuvable."));
    if (!c_.sandboxAvailable) throw KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."));
    customVersions[transform->id] = transform->version;
    SandboxRequest request;
    request.transform = *transform;
    pending_.clear();
    for (size_t p = 0; p < c_.usable.size(); ++p) {
      if (failed_[p]) continue;
      pending_.push_back(p);
      request.items.push_back({sandboxValue(valueAt(p)), sandboxRow(c_.table, c_.usable[p])});
    }
    pendingTransform_ = transform;
    return request;
  }

  void takeCustomAnswer() {
    TransformRunResult run = std::move(*answer_);
    answer_.reset();
    const CustomTransform& transform = *pendingTransform_;
    if (run.outputs.size() != pending_.size() || run.errors.size() != pending_.size())
      throw KelvoraError(QStringLiteral("Réponse du bac à sable incohérente."));
    const QString reasonStart =
        quoted(label_) + QStringLiteral(" : ") + transform.name + QStringLiteral(" a échoué (");
    for (size_t i = 0; i < pending_.size(); ++i) {
      const size_t p = pending_[i];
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
    ++stepIndex_;
  }

  const BuildContext& c_;
  const FieldSpec& field_;
  qsizetype column_;
  QString label_;
  QString checkPrefix_;  // of the final check's reasons
  bool started_ = false;
  bool done_ = false;
  size_t stepIndex_ = 0;
  enum Reading : uint8_t { unread, finite, notFinite };
  std::vector<uint8_t> holder_;      // per usable position: where its value is
  std::vector<double> numbers_;      // per usable position: the value where holder_ says inNumbers, or
                                     // the table text read as a number where reading_ says finite
  std::vector<uint8_t> reading_;     // per usable position: the table text read as a number yet?
  std::vector<uint32_t> valueSlot_;  // per usable position, where holder_ says inValues: its index in values_
  std::vector<CellValue> values_;    // the values made by steps that are neither missing nor numbers
  std::vector<uint8_t> failed_;      // failed in this field
  std::vector<uint32_t> training_;   // while fitting: the positions of the training rows still alive
  std::vector<FittedStep> steps_;
  // The last step, fitted and applied row by row as the numbers are written (none when the
  // chain ends with a custom step or has no step).
  std::unique_ptr<FittedStep> last_;
  std::unique_ptr<StepApplier> lastApplier_;
  QString lastReasonStart_;
  bool lastNumeric_ = false;
  bool direct_ = false;  // the last step writes finite vectors of one width itself
  qsizetype width_ = -1;
  std::vector<double> probe_;                              // the numbers of the row that sets the width
  std::vector<std::pair<size_t, QString>> pendingChecks_;  // write failures of the check, in row order
  std::vector<size_t> pending_;                            // positions sent to the sandbox
  const CustomTransform* pendingTransform_ = nullptr;
  std::optional<TransformRunResult> answer_;
};

}  // namespace

struct EncodingBuild::State {
  enum class Phase { start, fields, finish, done };

  // Copies taken at the start.
  Table table;
  EncodingSpec spec;
  SplitSettings splitSettings;
  std::vector<CustomTransform> transforms;
  bool sandboxAvailable = false;

  EncodeResult result;
  Phase phase = Phase::start;

  std::vector<size_t> usedFields;     // indices into spec.fields, plan order
  std::optional<size_t> targetField;  // index into spec.fields
  std::vector<qsizetype> usable;      // table rows, ascending
  QStringList classOfPosition;        // classification: the target's cellText per usable row
  std::vector<int32_t> positionOf;    // table row -> position in usable, or -1
  SplitResult split;
  std::unique_ptr<BuildContext> context;

  // Drops: the first reason of each row, and each reason's count and examples.
  std::vector<int32_t> dropReason;   // per table row, -1 when kept
  std::vector<DroppedRows> reasons;  // in order of first occurrence
  QHash<QString, int> reasonIndex;
  qsizetype droppedRows = 0;

  // The fields to encode (every used field but a classification target), in plan order, and
  // the next one whose results are taken in.
  std::vector<std::unique_ptr<FieldEncoder>> encoders;
  size_t nextEncoder = 0;
  std::vector<FittedField> fittedFields;
  std::map<QString, int> customVersions;

  // The numbers of every usable row (rows in usable order until finish() keeps the rows that
  // passed): the inputs side by side in plan order, and a regression target's.
  std::vector<double> inputs, targets;
  size_t inputWidth = 0, targetWidth = 0;

  void stop(const QString& error) {
    result.report.errors.append(error);
    throw BuildStopped{};
  }

  void drop(qsizetype row, const QString& reason) {
    if (dropReason[size_t(row)] >= 0) return;
    auto it = reasonIndex.constFind(reason);
    int index;
    if (it == reasonIndex.constEnd()) {
      index = int(reasons.size());
      reasons.push_back({reason, 0, {}});
      reasonIndex.insert(reason, index);
    } else {
      index = *it;
    }
    dropReason[size_t(row)] = index;
    ++droppedRows;
    DroppedRows& r = reasons[size_t(index)];
    ++r.count;
    if (r.examples.size() < 8) r.examples.push_back(row + 1);
  }

  bool isDropped(qsizetype row) const { return dropReason[size_t(row)] >= 0; }

  void start();
  std::optional<SandboxRequest> encodeFields();
  void takeField(FieldEncoder& encoder);
  void writeNumbers();
  void finish();
};

void EncodingBuild::State::start() {
  EncodeReport& report = result.report;
  const qsizetype rowCount = table.rowCount();
  report.totalRows = rowCount;
  report.errors = validateEncoding(table, spec, transforms);
  if (!report.errors.isEmpty()) throw BuildStopped{};

  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].role == FieldRole::ignore) continue;
    usedFields.push_back(i);
    if (!targetField && spec.fields[i].role == FieldRole::target) targetField = i;
  }

  dropReason.assign(size_t(rowCount), -1);
  if (targetField) {
    const FieldSpec& target = spec.fields[*targetField];
    const qsizetype targetColumn = table.columnIndex(target.column);
    const QString reason = QStringLiteral("cible « %1 » manquante").arg(target.column);
    table.cells().forEachInColumn(targetColumn, [&](qsizetype row, const CellView& cell) {
      if (isMissing(cell)) drop(row, reason);
    });
  }
  positionOf.assign(size_t(rowCount), -1);
  for (qsizetype row = 0; row < rowCount; ++row)
    if (!isDropped(row)) {
      positionOf[size_t(row)] = int32_t(usable.size());
      usable.push_back(row);
    }
  if (usable.size() < 3)
    stop(QStringLiteral(
        "Moins de trois lignes utilisables : impossible de séparer entraînement, validation et test."));

  std::vector<qsizetype> columns;
  for (size_t i : usedFields) columns.push_back(table.columnIndex(spec.fields[i].column));
  std::optional<QStringList> classOf;
  if (spec.task == Task::classification && targetField) {
    const qsizetype targetColumn = table.columnIndex(spec.fields[*targetField].column);
    classOfPosition.reserve(qsizetype(usable.size()));
    for (qsizetype row : usable)
      classOfPosition.append(cellText(table.cell(row, targetColumn)).value_or(QString()));
    classOf = classOfPosition;
  }
  split = splitRows(table, usable, columns, splitSettings, classOf);  // may fail: not a report error
  report.split = {qsizetype(split.train.size()), qsizetype(split.validation.size()),
                  qsizetype(split.test.size()), split.duplicateRows, split.crossSplitDuplicates};
  if (split.duplicateRows > 0)
    report.warnings.append(
        QStringLiteral(
            "%1 lignes ont un doublon exact : chaque groupe de doublons est resté dans un seul ensemble.")
            .arg(split.duplicateRows));
  if (split.crossSplitDuplicates > 0)
    report.warnings.append(
        QStringLiteral("%1 doublon(s) exact(s) répartis entre deux ensembles : risque de fuite, "
                       "l’évaluation sera optimiste.")
            .arg(split.crossSplitDuplicates));

  QStringList labels;
  for (size_t i : usedFields) {
    const QString l = fieldLabel(spec.fields[i]);
    if (labels.contains(l))
      stop(QStringLiteral(
          "Deux encodages portent le même nom : donnez un libellé distinct à chaque encodage d’une "
          "même colonne."));
    labels.append(l);
  }

  context = std::make_unique<BuildContext>(
      BuildContext{table, usable, positionOf, split.train, transforms, sandboxAvailable});
  for (size_t i : usedFields) {
    const FieldSpec& field = spec.fields[i];
    if (spec.task == Task::classification && field.role == FieldRole::target) continue;
    encoders.push_back(std::make_unique<FieldEncoder>(*context, field));
  }
}

std::optional<SandboxRequest> EncodingBuild::State::encodeFields() {
  // Without custom steps nothing waits: the fields run side by side, each on its own data. With
  // them, one after the other, as the sandbox answers.
  const bool custom = std::any_of(usedFields.begin(), usedFields.end(), [this](size_t i) {
    const auto& steps = spec.fields[i].steps;
    return std::any_of(steps.begin(), steps.end(),
                       [](const StepSpec& s) { return s.type == StepType::custom; });
  });
  if (!custom && nextEncoder == 0 && encoders.size() > 1)
    sideBySide(encoders.size(), [this](size_t i) { encoders[i]->run(); });
  while (nextEncoder < encoders.size()) {
    FieldEncoder& encoder = *encoders[nextEncoder];
    if (auto request = encoder.run()) return request;
    takeField(encoder);
    ++nextEncoder;
  }
  return std::nullopt;
}

void EncodingBuild::State::takeField(FieldEncoder& encoder) {
  result.report.warnings += encoder.warnings;
  for (const auto& [id, version] : encoder.customVersions) customVersions[id] = version;
  if (encoder.error) stop(*encoder.error);
  fittedFields.push_back(std::move(encoder.fitted));
}

void EncodingBuild::State::writeNumbers() {
  // Where each field's numbers go: inputs one after the other, the target (regression only:
  // a class is not encoded by steps) in its own matrix.
  std::vector<double*> destination(encoders.size(), nullptr);
  std::vector<size_t> offset(encoders.size(), 0);
  std::optional<size_t> target;
  for (size_t f = 0; f < encoders.size(); ++f) {
    const size_t width = size_t(encoders[f]->width());
    if (fittedFields[f].role == FieldRole::input) {
      offset[f] = inputWidth;
      inputWidth += width;
    } else if (fittedFields[f].role == FieldRole::target && !target) {
      target = f;
      targetWidth = width;
    }
  }
  resizeLarge(inputs, usable.size() * inputWidth);
  resizeLarge(targets, usable.size() * targetWidth);
  for (size_t f = 0; f < encoders.size(); ++f) {
    if (fittedFields[f].role == FieldRole::input) destination[f] = inputs.data() + offset[f];
    if (target == f) destination[f] = targets.data();
  }

  // Rows in parts that threads take in turn; inside a part, a few hundred rows at a time go
  // through every field, so that a row's numbers are written while it is in the cache.
  constexpr size_t kPart = 8192, kBatch = 256;
  const size_t parts = (usable.size() + kPart - 1) / kPart;
  std::vector<std::vector<WriteDrops>> failures(parts, std::vector<WriteDrops>(encoders.size()));
  const auto writePart = [&](size_t part) {
    const size_t end = std::min(usable.size(), (part + 1) * kPart);
    for (size_t first = part * kPart; first < end; first += kBatch) {
      const size_t last = std::min(end, first + kBatch);
      for (size_t f = 0; f < encoders.size(); ++f)
        if (destination[f])
          encoders[f]->write(first, last, destination[f], target == f ? targetWidth : inputWidth,
                             failures[part][f]);
    }
  };
  if (parts > 1)
    sideBySide(parts, writePart);
  else if (parts == 1)
    writePart(0);

  // The drops, field after field, in the order the fields made them.
  for (size_t f = 0; f < encoders.size(); ++f) {
    FieldEncoder& encoder = *encoders[f];
    for (const auto& part : failures) encoder.addWriteDrops(part[f]);
    encoder.endWriteDrops();
    for (auto& [row, reason] : encoder.drops) drop(row, reason);
    encoders[f].reset();
  }
}

void EncodingBuild::State::finish() {
  EncodeReport& report = result.report;
  const bool classification = spec.task == Task::classification;
  const bool autoencoder = spec.task == Task::autoencoder;

  // Classes: the training rows still kept decide them.
  QStringList classes;
  QHash<QString, int> classIndex;
  if (classification && targetField) {
    const FieldSpec& target = spec.fields[*targetField];
    QHash<QString, bool> seen;
    for (qsizetype row : split.train) {
      if (isDropped(row)) continue;
      const QString& c = classOfPosition[positionOf[size_t(row)]];
      if (!seen.contains(c)) {
        seen.insert(c, true);
        classes.append(c);
      }
    }
    std::sort(classes.begin(), classes.end(),
              [](const QString& a, const QString& b) { return frenchCompare(a, b, true) < 0; });
    if (classes.size() < 2)
      stop(QStringLiteral("Il faut au moins deux classes différentes dans le jeu d’entraînement."));
    for (qsizetype i = 0; i < classes.size(); ++i) classIndex.insert(classes[i], int(i));
    for (size_t p = 0; p < usable.size(); ++p)
      if (!classIndex.contains(classOfPosition[qsizetype(p)]))
        drop(usable[p], QStringLiteral("classe absente du jeu d’entraînement"));
    fittedFields.push_back({target.column, target.column, FieldRole::target, {}, classes});
  }

  std::vector<DroppedRows> dropped = reasons;
  std::stable_sort(dropped.begin(), dropped.end(),
                   [](const DroppedRows& a, const DroppedRows& b) { return a.count > b.count; });
  report.dropped = std::move(dropped);

  std::vector<size_t> kept;  // usable positions
  for (size_t p = 0; p < usable.size(); ++p)
    if (!isDropped(usable[p])) kept.push_back(p);
  if (spec.onRowError == RowErrorPolicy::block && droppedRows > 0)
    stop(QStringLiteral("%1 ligne(s) ne peuvent pas être encodées et le plan demande de ne rien écarter.")
             .arg(droppedRows));

  // Assembly: the kept rows move up in place.
  QStringList inputNames, outputNames;
  std::optional<size_t> targetFitted;
  for (size_t f = 0; f < fittedFields.size(); ++f) {
    if (fittedFields[f].role == FieldRole::input)
      inputNames += fittedFields[f].names;
    else if (fittedFields[f].role == FieldRole::target && !targetFitted)
      targetFitted = f;
  }
  if (autoencoder)
    outputNames = inputNames;
  else if (targetFitted)
    outputNames = fittedFields[*targetFitted].names;

  EncodedData data;
  data.task = spec.task;
  const size_t n = kept.size(), d = size_t(inputNames.size()), k = size_t(outputNames.size());
  data.count = int(n);
  data.inputSize = int(d);
  data.outputSize = int(k);
  const bool encodedTarget = !autoencoder && !classification && targetFitted;
  data.X = std::move(inputs);
  if (encodedTarget)
    data.Y = std::move(targets);
  else
    resizeLarge(data.Y, n * k);
  if (classification) data.labels.emplace(n);
  std::vector<int32_t> exampleOf(usable.size(), -1);
  for (size_t i = 0; i < n; ++i) {
    const size_t p = kept[i];
    exampleOf[p] = int32_t(i);
    if (p != i) {
      std::copy_n(data.X.data() + p * d, d, data.X.data() + i * d);  // p > i: the row moves up
      if (encodedTarget) std::copy_n(data.Y.data() + p * k, k, data.Y.data() + i * k);
    }
    double* y = data.Y.data() + i * k;
    if (autoencoder) {
      std::copy(data.X.data() + i * d, data.X.data() + (i + 1) * d, y);
    } else if (classification) {
      const int c = classIndex.value(classOfPosition[qsizetype(p)]);
      y[c] = 1;
      (*data.labels)[i] = c;
    }
  }
  data.X.resize(n * d);
  data.Y.resize(n * k);
  // Many dropped rows would leave their room behind.
  for (std::vector<double>* m : {&data.X, &data.Y})
    if (m->capacity() - m->size() > m->size() / 8) m->shrink_to_fit();
  data.classes = utf8List(classes);
  const auto examples = [&](const std::vector<qsizetype>& rows) {
    std::vector<int32_t> out;
    for (qsizetype row : rows) {
      const int32_t p = positionOf[size_t(row)];
      if (p >= 0 && exampleOf[size_t(p)] >= 0) out.push_back(exampleOf[size_t(p)]);
    }
    return out;
  };
  data.split.train = examples(split.train);
  data.split.validation = examples(split.validation);
  data.split.test = examples(split.test);
  report.usedRows = qsizetype(n);
  report.split.train = qsizetype(data.split.train.size());
  report.split.validation = qsizetype(data.split.validation.size());
  report.split.test = qsizetype(data.split.test.size());

  if (data.split.train.empty()) stop(QStringLiteral("Le jeu d’entraînement est vide après encodage."));
  if (data.split.test.empty())
    report.warnings.append(QStringLiteral("Le jeu de test est vide : l’évaluation finale sera impossible."));

  if (spec.task == Task::regression && targetFitted)
    data.targetSteps = targetInverseSteps(fittedFields[*targetFitted], int(k));
  data.inputNames = utf8List(inputNames);
  data.outputNames = utf8List(outputNames);

  FittedEncoding fitted;
  fitted.task = spec.task;
  fitted.fields = std::move(fittedFields);
  fitted.classes = classes;
  if (targetField) fitted.targetColumn = spec.fields[*targetField].column;
  fitted.inputNames = inputNames;
  fitted.outputNames = outputNames;
  fitted.targetSteps = data.targetSteps;
  fitted.customVersions = customVersions;

  result.sourceRows.reserve(n);
  for (size_t p : kept) result.sourceRows.push_back(int32_t(usable[p]));
  result.data = std::move(data);
  result.fitted = std::move(fitted);
}

EncodingBuild::EncodingBuild(Table table, EncodingSpec spec, SplitSettings split,
                             std::vector<CustomTransform> transforms, bool sandboxAvailable)
    : state_(std::make_unique<State>()) {
  state_->table = std::move(table);
  state_->spec = std::move(spec);
  state_->splitSettings = split;
  state_->transforms = std::move(transforms);
  state_->sandboxAvailable = sandboxAvailable;
}

EncodingBuild::~EncodingBuild() = default;

std::optional<SandboxRequest> EncodingBuild::advance() {
  State& s = *state_;
  try {
    if (s.phase == State::Phase::start) {
      s.start();
      s.phase = State::Phase::fields;
    }
    if (s.phase == State::Phase::fields) {
      if (auto request = s.encodeFields()) return request;
      s.phase = State::Phase::finish;
    }
    if (s.phase == State::Phase::finish) {
      s.writeNumbers();
      s.finish();
      s.phase = State::Phase::done;
    }
  } catch (const BuildStopped&) {
    s.phase = State::Phase::done;
  }
  return std::nullopt;
}

void EncodingBuild::provide(TransformRunResult result) {
  State& s = *state_;
  s.encoders[s.nextEncoder]->provide(std::move(result));
}

EncodeResult EncodingBuild::takeResult() {
  State& s = *state_;
  EncodeResult out = std::move(s.result);
  if (!out.report.errors.isEmpty()) {
    // A stopped build gives no data, no fitted encoding and no source rows.
    out.data.reset();
    out.fitted.reset();
    out.sourceRows.clear();
  }
  return out;
}

EncodeResult buildEncodingNow(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                              const std::vector<CustomTransform>& transforms, const TransformRunner& runner) {
  EncodingBuild build(table, spec, split, transforms, bool(runner));
  return runSandboxJobNow<EncodeResult>(build, runner);
}

QFuture<EncodeResult> buildEncoding(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                                    const std::vector<CustomTransform>& transforms, SandboxClient* sandbox) {
  auto build = std::make_shared<EncodingBuild>(table, spec, split, transforms, sandbox != nullptr);
  return runSandboxJob<EncodeResult>(std::move(build), sandbox, true);
}

}  // namespace kelvora
