// What an encoding produces: the numeric dataset for the engine, the fitted encoding that
// encodes a new row in exactly the same way, and the report the encoding view shows.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "engine/encoded_data.h"
#include "interface/encoding/transform_steps.h"

namespace kelvora {

// One reason why rows were left out.
struct DroppedRows {
  QString reason;
  qsizetype count = 0;
  std::vector<qsizetype> examples;  // up to 8 row numbers (table row index + 1), in drop order

  bool operator==(const DroppedRows&) const = default;
};

struct EncodeSplitCounts {
  qsizetype train = 0;
  qsizetype validation = 0;
  qsizetype test = 0;
  qsizetype duplicateRows = 0;
  qsizetype crossSplitDuplicates = 0;

  bool operator==(const EncodeSplitCounts&) const = default;
};

struct EncodeReport {
  qsizetype totalRows = 0;
  qsizetype usedRows = 0;            // examples assembled
  std::vector<DroppedRows> dropped;  // most frequent reason first, ties in order of first occurrence
  QStringList errors;                // why no dataset was produced; empty on success
  QStringList warnings;              // remarks that did not stop the encoding
  EncodeSplitCounts split;           // the split's counts, then the assembled examples per part

  bool operator==(const EncodeReport&) const = default;
};

struct FittedField {
  QString column;
  QString label;                  // the field label
  FieldRole role = FieldRole::input;  // input or target
  std::vector<FittedStep> steps;  // empty for a classification target
  QStringList names;              // names of the output numbers; the classes for a classification target

  bool operator==(const FittedField&) const = default;
};

struct FittedEncoding {
  Task task = Task::classification;
  std::vector<FittedField> fields;  // fitted fields in plan order, then a classification target
  QStringList classes;
  std::optional<QString> targetColumn;
  QStringList inputNames;
  QStringList outputNames;
  std::optional<std::vector<std::vector<TargetStep>>> targetSteps;
  std::map<QString, int> customVersions;  // transform id -> version at fitting time

  bool operator==(const FittedEncoding&) const = default;
};

struct EncodeResult {
  std::optional<EncodedData> data;       // none when the encoding failed
  std::optional<FittedEncoding> fitted;  // none when the encoding failed
  EncodeReport report;
  std::vector<int32_t> sourceRows;  // table row of each example; empty on failure

  bool operator==(const EncodeResult&) const = default;
};

// One line of a single-row trace.
struct TraceEntry {
  QString label;
  QString explanation;
  std::optional<CellValue> value;  // the value after the step
  std::optional<QString> error;

  bool operator==(const TraceEntry&) const = default;
};

// The inputs of one new row, or why it cannot be encoded.
struct EncodedRow {
  std::optional<std::vector<double>> x;
  std::optional<QString> error;

  bool operator==(const EncodedRow&) const = default;
};

// A row given by column name (a row typed by the learner, a witness row): cells in the
// order of the names.
struct NamedRow {
  QStringList columns;
  std::vector<CellValue> cells;

  // The cell of that column, or a missing cell when the row lacks it.
  CellValue cell(const QString& column) const;
};

}  // namespace kelvora
