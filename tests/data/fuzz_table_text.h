// A table as one text for the data fuzz targets to compare two readings: its format, columns,
// warnings, then each cell's kind and text in row order.
#pragma once

#include <QString>

#include "interface/data/cell_value.h"
#include "interface/data/table.h"

namespace kelvora {

inline QString dump(const Table& t) {
  QString out = t.format + u'\n' + t.columns.join(u'\x1f') + u'\n' + t.warnings.join(u'\x1f') + u'\n';
  for (qsizetype r = 0; r < t.rowCount(); ++r)
    for (qsizetype c = 0; c < t.columnCount(); ++c) {
      const CellView cell = t.cell(r, c);
      out += QString::number(int(cell.kind)) + cellString(cell) + u'\x1e';
    }
  return out;
}

}  // namespace kelvora
