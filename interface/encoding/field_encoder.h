// One field's encoding inside a build: its chain of steps fitted on the training rows and
// applied to every usable row, its drops with their reasons, and its numbers written straight
// into the dataset's rows. Used by encoding_builder.cpp only; it knows no threads (the build
// decides which fields run side by side, and which rows each thread writes).
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "interface/data/table.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/sandbox_job.h"
#include "interface/encoding/step_applier.h"

namespace kelvora {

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
  FieldEncoder(const BuildContext& context, const FieldSpec& field);

  // Runs the chain until the field is ready to write (none) or a custom step needs the
  // sandbox. A report error ends the field with `error` set.
  std::optional<SandboxRequest> run();

  void provide(TransformRunResult result) { answer_ = std::move(result); }

  // The numbers of the usable positions [first, last) that have not failed, each row's
  // `width()` numbers at out + p * stride; the rows that fail go to `failures`.
  void write(size_t first, size_t last, double* out, size_t stride, WriteDrops& failures);

  // How many numbers the field gives each row (once run() is over without error).
  qsizetype width() const { return width_; }

  // The drops of the writing, after the others of the field, as the build replays them.
  void addWriteDrops(const WriteDrops& failures);
  void endWriteDrops();

  // The chain's values are no longer needed once the numbers are written.
  void release();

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

  void prefetch(size_t p) const;

  CellView valueAt(size_t p) const;

  // For steps that only ever read a value as a number: a table text that reads as a finite
  // number is handed over as that number, read once per row for the whole chain (the steps
  // would read the same number from the text; any other value goes as it is, so that messages
  // quote it). Threads writing distinct rows touch distinct entries.
  CellView numericValueAt(size_t p);

  static bool readsNumbersOnly(const StepSpec& spec);

  // Values made by steps are kept only for the rows that have one (an imputation that fills
  // a few missing texts costs a few records, not one per row).
  void setValue(size_t p, CellValue&& value);

  // Ends the field with a report error; returns false, for the caller to return.
  bool stop(const QString& message);

  void begin();

  void fail(size_t p, QString reason);

  QString stepReasonStart(const StepSpec& spec) const;

  // Fits the step on the current values of the training rows still alive, read in place.
  // None when the step refuses (the field then ends with `error`).
  std::optional<FittedStep> fit(const StepSpec& spec, bool numeric);

  // Each false when the field ended with `error`.
  bool fitAndApply(const StepSpec& spec);

  // The chain's last step is fitted here and applied by write(), row by row.
  bool fitLast(const StepSpec& spec);

  // The value of position p at the end of the chain, checked and written into `out` (none:
  // only checked); `width` is the field's, or negative while it is not known (it is then
  // set by this row).
  Written encodeAt(size_t p, double* out, qsizetype& width, QString& reason);

  // The width comes from the first row that passes, in row order (the rows before it fail
  // again when written); then the field's names and record.
  bool prepareWrite();

  std::optional<SandboxRequest> requestCustom(const StepSpec& spec);

  void takeCustomAnswer();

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

}  // namespace kelvora
