// A data file's text to a Table: CSV/TSV, JSON, JSON Lines (also .ndjson) and plain text,
// with fixed limits, readable French warnings and ImportError failures (message and hint).
#pragma once

#include <QString>
#include <QStringView>

#include "interface/data/data_text.h"
#include "interface/data/table.h"

namespace kelvora {

// Pure function of its two arguments; the format comes from the file name's extension.
// Fails with ImportError. The table's text cells are slices of `text` where they can be.
Table parseDataFile(const DataText& text, const QString& fileName);

// The CSV delimiter of a text (BOM already dropped): comma, semicolon, tab or vertical bar,
// chosen on the first 20 non-blank lines; the comma when nothing fits.
char16_t detectDelimiter(QStringView text);

}  // namespace kelvora
