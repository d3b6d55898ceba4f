/*
 * Builds tables around a shared cell store, either handed in ready or filled here by fromRows, and
 * copies single rows back out as owned values.
 */
#include "interface/data/table.h"

#include "interface/shell/core/errors.h"

namespace kelvora {

// An empty store rather than a null pointer, so rowCount() and cells() work on a default table.
Table::Table() : cells_(std::make_shared<const TableCells>()) {}

Table::Table(QString name, QString format, QStringList columns, std::shared_ptr<const TableCells> cells,
             QStringList warnings)
    : name(std::move(name)),
      format(std::move(format)),
      columns(std::move(columns)),
      warnings(std::move(warnings)),
      cells_(std::move(cells)) {}

Table Table::fromRows(QString name, QString format, QStringList columns,
                      const std::vector<std::vector<CellValue>>& rows, QStringList warnings) {
  // There is no source text to slice, so setCell copies texts into the store's arena.
  auto cells = std::make_shared<TableCells>(QString(), columns.size());
  for (const auto& row : rows) {
    // Checked before any cell is set, since a longer row would index past the store's columns.
    if (qsizetype(row.size()) != columns.size())
      throw KelvoraError(
          QStringLiteral("Ligne de %1 cellules pour %2 colonnes.").arg(row.size()).arg(columns.size()));
    cells->beginRow();
    for (size_t c = 0; c < row.size(); ++c) cells->setCell(qsizetype(c), row[c]);
  }
  cells->finish();
  return Table(std::move(name), std::move(format), std::move(columns), std::move(cells), std::move(warnings));
}

std::vector<CellValue> Table::row(qsizetype r) const {
  std::vector<CellValue> out;
  out.reserve(size_t(columnCount()));
  for (qsizetype c = 0; c < columnCount(); ++c) out.push_back(CellValue::fromView(cell(r, c)));
  return out;
}

}  // namespace kelvora
