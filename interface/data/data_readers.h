// The four readers behind parseDataFile, and the checks they share. Each reads `text` from
// `start` (after one dropped byte order mark); cells that appear verbatim in the text are
// stored as slices of it.
#pragma once

#include "interface/data/table.h"

#include <QString>

namespace kelvora::readers {

Table readCsv(const QString& text, qsizetype start, const QString& fileName);
Table readJson(const QString& text, qsizetype start, const QString& fileName);
Table readJsonLines(const QString& text, qsizetype start, const QString& fileName);
Table readText(const QString& text, qsizetype start, const QString& fileName);

// The JSON readers through nlohmann's parser alone: what readJson and readJsonLines fall back
// to when the program's own parser finds a fault (exposed so that tests and the fuzzer can
// hold the two paths to the same results).
Table readJsonWithNlohmann(const QString& text, qsizetype start, const QString& fileName);
Table readJsonLinesWithNlohmann(const QString& text, qsizetype start, const QString& fileName);

// No row, too many rows, too many columns: the ImportError of each, in that order.
void checkTable(qsizetype rows, qsizetype columns);

// Cells beyond the limits are not stored, since the table check will refuse the table anyway.
bool withinLimits(qsizetype rows, qsizetype columns);

}  // namespace kelvora::readers
