/*
 * Runs values through already fitted steps, either to show one field's successive values or to
 * turn a row into the flat list of input numbers. Both are resumable jobs: advance() computes
 * until it finishes or returns a sandbox request, which provide() or provideFailure() must answer
 * before it can go further. RowEncoding drives one FieldTrace per input field, passes requests and
 * answers through, and reads the outcome from the trace's last entry. The functions at the end run
 * these jobs at once or as a future.
 */
#include "interface/encoding/row_encoding.h"

#include <cmath>

#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

// A column that is not in the row, or a row with fewer cells than columns, gives a default
// CellValue instead of failing.
CellValue NamedRow::cell(const QString& column) const {
  const qsizetype i = columns.indexOf(column);
  return i >= 0 && size_t(i) < cells.size() ? cells[size_t(i)] : CellValue();
}

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// Applies one field's chain step by step and records an entry for each step. A failure becomes the
// last entry and ends the trace, so the caller still receives the values reached before it.
class FieldTrace : public SandboxJob<std::vector<TraceEntry>> {
 public:
  FieldTrace(FittedField field, CellValue value, NamedRow row, std::vector<CustomTransform> transforms,
             bool sandboxAvailable)
      : field_(std::move(field)),
        value_(std::move(value)),
        row_(std::move(row)),
        transforms_(std::move(transforms)),
        sandboxAvailable_(sandboxAvailable) {
    // The starting value is recorded first, so the list is never empty; RowEncoding counts on this
    // when it reads the last entry.
    entries_.push_back({QStringLiteral("Valeur d’origine"), QString(), value_, std::nullopt});
  }

  std::optional<SandboxRequest> advance() override {
    while (!ended_ && next_ < field_.steps.size()) {
      const FittedStep& step = field_.steps[next_];
      if (step.spec.type == StepType::custom) {
        const CustomTransform* transform = nullptr;
        // The search does not stop at a match, so the last transform with that id is used.
        for (const CustomTransform& t : transforms_)
          if (t.id == step.spec.transformId.value_or(QString())) transform = &t;
        // Checked before any request is made: without a sandbox nobody could answer it, so the
        // step fails with a message instead.
        if (!transform || !sandboxAvailable_) {
          failStep(step, QStringLiteral("transformation indisponible"));
          break;
        }
        // next_ is not moved here. It keeps pointing at the waiting step, which provide() needs to
        // record the answer under the right label.
        SandboxRequest request{*transform, {}};
        // The transform receives the value as the previous steps left it, but the row as it was
        // originally given.
        request.items.push_back({sandboxValue(value_), sandboxRow(row_)});
        return request;
      }
      try {
        // When the step throws, value_ is not assigned and the failure entry carries the error in
        // place of a value.
        value_ = applyStep(step, value_);
      } catch (const StepError& e) {
        failStep(step, e.message());
        break;
      }
      entries_.push_back({stepLabel(step.spec.type), step.explanation, value_, std::nullopt});
      ++next_;
    }
    return std::nullopt;
  }

  // Valid only after advance() has returned a request, since next_ must point at the custom step
  // in progress.
  void provide(TransformRunResult result) override {
    const FittedStep& step = field_.steps[next_];
    // An error reported for the single item is shown as it is and takes precedence over the check
    // of the outputs.
    if (result.errors.size() == 1 && result.errors[0]) return failStep(step, *result.errors[0]);
    // One item was sent, so exactly one output is expected; any other count, or an empty slot,
    // ends the trace.
    if (result.outputs.size() != 1 || !result.outputs[0])
      return failStep(step, QStringLiteral("réponse du bac à sable incohérente"));
    const TransformOutput& output = *result.outputs[0];
    value_ = std::holds_alternative<double>(output)
                 ? CellValue::ofNumber(std::get<double>(output))
                 : CellValue::ofVector(std::get<std::vector<double>>(output));
    entries_.push_back({stepLabel(step.spec.type), step.explanation, value_, std::nullopt});
    ++next_;
  }

  // A failure of the sandbox itself also becomes an entry, so the job still ends with a trace
  // rather than an exception.
  void provideFailure(std::exception_ptr failure) override {
    failStep(field_.steps[next_], errorText(failure));
  }

  std::vector<TraceEntry> takeResult() override { return std::move(entries_); }

 private:
  void failStep(const FittedStep& step, const QString& error) {
    entries_.push_back({stepLabel(step.spec.type), step.explanation, std::nullopt, error});
    // Stops the loop in advance(), so the steps after the failed one are neither run nor listed.
    ended_ = true;
  }

  FittedField field_;
  CellValue value_;
  NamedRow row_;
  std::vector<CustomTransform> transforms_;
  bool sandboxAvailable_;
  // The step to run next, or the one waiting for its sandbox answer.
  size_t next_ = 0;
  bool ended_ = false;
  std::vector<TraceEntry> entries_;
};

// Encodes a row field by field, in the fitted order, and stops at the first field that fails. The
// result holds either all the numbers or an error, not a partial list.
class RowEncoding : public SandboxJob<EncodedRow> {
 public:
  RowEncoding(FittedEncoding fitted, NamedRow row, std::vector<CustomTransform> transforms,
              bool sandboxAvailable)
      : fitted_(std::move(fitted)),
        row_(std::move(row)),
        transforms_(std::move(transforms)),
        sandboxAvailable_(sandboxAvailable) {
    // Starts as an empty list rather than none, because takeField appends to it directly.
    result_.x.emplace();
  }

  std::optional<SandboxRequest> advance() override {
    while (!result_.error && next_ < fitted_.fields.size()) {
      const FittedField& field = fitted_.fields[next_];
      // Targets and ignored fields add nothing to x, so the row needs no answer column.
      if (field.role != FieldRole::input) {
        ++next_;
        continue;
      }
      // The trace outlives a return made for a request. When advance() is called again it resumes
      // at the same step; a new trace would start the field over and ask again.
      if (!trace_)
        trace_ = std::make_unique<FieldTrace>(field, row_.cell(field.column), row_, transforms_,
                                              sandboxAvailable_);
      if (auto request = trace_->advance()) return request;
      takeField(field, trace_->takeResult());
      trace_.reset();
      ++next_;
    }
    // Discards the numbers of the fields encoded before the error.
    if (result_.error) result_.x.reset();
    return std::nullopt;
  }

  void provide(TransformRunResult result) override { trace_->provide(std::move(result)); }
  void provideFailure(std::exception_ptr failure) override { trace_->provideFailure(failure); }
  EncodedRow takeResult() override { return std::move(result_); }

 private:
  void takeField(const FittedField& field, const std::vector<TraceEntry>& entries) {
    // The last entry settles the field: either it carries an error, or its value is the output of
    // the whole chain.
    const TraceEntry& last = entries.back();
    if (last.error) {
      result_.error = quoted(field.label) + QStringLiteral(", ") + lowerCased(last.label) +
                      QStringLiteral(" : ") + *last.error;
      return;
    }
    const CellValue& value = *last.value;
    std::vector<double> numbers;
    bool convertible = true;
    // A number counts as one dimension and a vector as its length. Other kinds, such as a text
    // left by an incomplete chain, are refused.
    if (value.kind() == CellKind::number)
      numbers.push_back(value.number());
    else if (value.kind() == CellKind::vector)
      numbers = value.vector();
    else
      convertible = false;
    // One NaN or infinite component refuses the whole field.
    for (double x : numbers) convertible = convertible && std::isfinite(x);
    if (!convertible) {
      result_.error =
          quoted(field.label) +
          QStringLiteral(" : la valeur n’a pas pu être convertie en nombres (%1).").arg(plainText(value));
      return;
    }
    // The fitted names fix the field's width. If 3 names were fitted and a custom step now returns
    // 2 numbers, the row is refused with "2 dimension(s) au lieu de 3."; otherwise every later
    // field would shift by one position.
    if (qsizetype(numbers.size()) != field.names.size()) {
      result_.error =
          quoted(field.label) +
          QStringLiteral(" : %1 dimension(s) au lieu de %2.").arg(numbers.size()).arg(field.names.size());
      return;
    }
    result_.x->insert(result_.x->end(), numbers.begin(), numbers.end());
  }

  FittedEncoding fitted_;
  NamedRow row_;
  std::vector<CustomTransform> transforms_;
  bool sandboxAvailable_;
  size_t next_ = 0;
  // Set only while a field is in progress, which is when provide() and provideFailure() may be
  // called.
  std::unique_ptr<FieldTrace> trace_;
  EncodedRow result_;
};

}  // namespace

std::vector<TraceEntry> traceFieldNow(const FittedField& field, const CellValue& value, const NamedRow& row,
                                      const std::vector<CustomTransform>& transforms,
                                      const TransformRunner& runner) {
  // An empty runner makes sandboxAvailable false, so a custom step ends in an error entry and no
  // request reaches the runner.
  FieldTrace trace(field, value, row, transforms, bool(runner));
  return runSandboxJobNow<std::vector<TraceEntry>>(trace, runner);
}

QFuture<std::vector<TraceEntry>> traceField(const FittedField& field, const CellValue& value,
                                            const NamedRow& row,
                                            const std::vector<CustomTransform>& transforms,
                                            SandboxClient* sandbox) {
  // The job is built from the arguments and keeps its own field, value, row and transforms, so the
  // caller's may change or disappear before the future finishes.
  return runSandboxJob<std::vector<TraceEntry>>(
      std::make_shared<FieldTrace>(field, value, row, transforms, sandbox != nullptr), sandbox, false);
}

EncodedRow encodeRowNow(const FittedEncoding& fitted, const NamedRow& row,
                        const std::vector<CustomTransform>& transforms, const TransformRunner& runner) {
  RowEncoding encoding(fitted, row, transforms, bool(runner));
  return runSandboxJobNow<EncodedRow>(encoding, runner);
}

QFuture<EncodedRow> encodeRow(const FittedEncoding& fitted, const NamedRow& row,
                              const std::vector<CustomTransform>& transforms, SandboxClient* sandbox) {
  // As for a trace, a null sandbox is allowed: a plan without custom steps is encoded normally,
  // and a custom step on an input field gives an error in the result.
  return runSandboxJob<EncodedRow>(std::make_shared<RowEncoding>(fitted, row, transforms, sandbox != nullptr),
                                   sandbox, false);
}

}  // namespace kelvora
