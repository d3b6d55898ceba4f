// A parsed data file: named columns and rows of cells, with the warnings of the reading.
// A table is never edited after parsing; copies share one immutable cell store.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "interface/data/cell_value.h"
#include "interface/data/table_cells.h"

namespace kelvora {

class Table {
 public:
  QString name;          // the file name passed to the parser, extension included
  QString format;        // "csv" (also TSV), "json", "jsonl" (also NDJSON) or "text"
  QStringList columns;   // column names, unique, in order
  QStringList warnings;  // French remarks about the reading, in order

  Table();
  Table(QString name, QString format, QStringList columns, std::shared_ptr<const TableCells> cells,
        QStringList warnings);

  // A table of owned cells (generated data, tests): each row must have one cell per column.
  static Table fromRows(QString name, QString format, QStringList columns,
                        const std::vector<std::vector<CellValue>>& rows, QStringList warnings = {});

  qsizetype rowCount() const { return cells_->rowCount(); }
  qsizetype columnCount() const { return columns.size(); }

  // A view valid as long as this table (or a copy of it) lives.
  CellView cell(qsizetype row, qsizetype column) const { return cells_->cell(row, column); }
  // One row as owned cells, in column order.
  std::vector<CellValue> row(qsizetype row) const;
  // Index of the column with that name, or -1.
  qsizetype columnIndex(const QString& columnName) const { return columns.indexOf(columnName); }

  const TableCells& cells() const { return *cells_; }

 private:
  std::shared_ptr<const TableCells> cells_;
};

}  // namespace kelvora
