/*
 * Turns table cells and named rows into the JSON a script receives; both row builders pass each
 * cell through the same conversion, and a repeated column name keeps its last cell.
 */
#include "interface/encoding/sandbox_values.h"

#include <cmath>

namespace kelvora {

namespace {
// JSON has no NaN or infinity, so a script cannot tell such a number from a missing cell.
Json number(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }
}  // namespace

Json sandboxValue(const CellView& value) {
  switch (value.kind) {
    case CellKind::missing:
      return nullptr;
    case CellKind::number:
      return number(value.number);
    case CellKind::text:
      return value.text.toString().toStdString();
    case CellKind::boolean:
      return value.boolean;
    case CellKind::vector: {
      Json list = Json::array();
      for (double x : value.vector) list.push_back(number(x));
      return list;
    }
  }
  return nullptr;
}

Json sandboxRow(const Table& table, qsizetype row) {
  Json object = Json::object();
  for (qsizetype c = 0; c < table.columnCount(); ++c)
    object[table.columns[c].toStdString()] = sandboxValue(table.cell(row, c));
  return object;
}

Json sandboxRow(const NamedRow& row) {
  Json object = Json::object();
  // Stops at the shorter list: three names with two cells give two members.
  for (qsizetype c = 0; c < row.columns.size() && size_t(c) < row.cells.size(); ++c)
    object[row.columns[c].toStdString()] = sandboxValue(row.cells[size_t(c)]);
  return object;
}

}  // namespace kelvora
