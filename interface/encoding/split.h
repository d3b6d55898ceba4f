// The division of a table's usable rows into training, validation and test parts: seeded,
// optionally stratified by class, and keeping identical rows together so that no copy of a
// training example leaks into the test part.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "interface/data/table.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

struct SplitSettings {
  double seed = 1234;
  double train = 0.7;  // proportions, used relative to their sum
  double validation = 0.15;
  double test = 0.15;
  bool stratify = true;         // keep class proportions in every part (classification only)
  bool groupDuplicates = true;  // identical rows always go to the same part
  friend bool operator==(const SplitSettings&, const SplitSettings&) = default;
};

// The settings as a JSON object, members in declared order (signatures, documents).
Json splitSettingsToJson(const SplitSettings& settings);

struct SplitResult {
  std::vector<qsizetype> train;  // table row indices, ascending
  std::vector<qsizetype> validation;
  std::vector<qsizetype> test;
  qsizetype duplicateRows = 0;         // with groupDuplicates: rows that have an identical row
  qsizetype crossSplitDuplicates = 0;  // without: rows whose identical copy went to another part
};

// `rows`: the table rows to divide, ascending; `columns`: the columns that make a row's
// identity; `classOf`: none, or one class text per entry of `rows`. Fails with a
// KelvoraError "Proportions de séparation invalides" when the proportions cannot divide.
SplitResult splitRows(const Table& table, const std::vector<qsizetype>& rows,
                      const std::vector<qsizetype>& columns, const SplitSettings& settings,
                      const std::optional<QStringList>& classOf = std::nullopt);

// The cellString of each listed column of the row, in order, joined by U+241F. Cells are
// compared untrimmed: "NA" and an empty field give different keys.
QString rowKey(const Table& table, qsizetype row, const std::vector<qsizetype>& columns);

}  // namespace kelvora
