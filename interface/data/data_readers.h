// The four readers behind parseDataFile, and the checks they share. Each reads `text` from
// `start` (after one dropped byte order mark); cells that appear verbatim in the text are
// stored as slices of it.
#pragma once

#include <QString>

#include "interface/data/data_text.h"
#include "interface/data/table.h"

namespace kelvora::readers {

Table readCsv(const DataText& text, qsizetype start, const QString& fileName);
// readCsv, with the data records read in two halves at once (the second on a thread of its
// own) when they hold at least `splitFrom` characters; readCsv splits from 4 Mi characters
// on a processor of two cores or more. Exposed so that tests and the fuzzer can hold both
// ways to the same results.
Table readCsvSplitFrom(const DataText& text, qsizetype start, const QString& fileName, qsizetype splitFrom);
// The CSV rules read plainly, character by character into owned cells: the definition
// readCsv is held to by the tests and the fuzzer (same table, same failure).
Table readCsvReference(const DataText& text, qsizetype start, const QString& fileName);
Table readJson(const DataText& text, qsizetype start, const QString& fileName);
Table readJsonLines(const DataText& text, qsizetype start, const QString& fileName);
Table readText(const DataText& text, qsizetype start, const QString& fileName);

// The JSON readers through nlohmann's parser alone: what readJson and readJsonLines fall back
// to when the program's own parser finds a fault (exposed so that tests and the fuzzer can
// hold the two paths to the same results).
Table readJsonWithNlohmann(const DataText& text, qsizetype start, const QString& fileName);
Table readJsonLinesWithNlohmann(const DataText& text, qsizetype start, const QString& fileName);

// No row, too many rows, too many columns: the ImportError of each, in that order.
void checkTable(qsizetype rows, qsizetype columns);

// Cells beyond the limits are not stored, since the table check will refuse the table anyway.
bool withinLimits(qsizetype rows, qsizetype columns);

}  // namespace kelvora::readers
