// Values as they cross into the script sandbox: a text is a string, a number a number (an
// infinite or NaN number becomes null), a yes/no value a boolean, a missing cell null, a
// vector a list of numbers; a row is an object with one member per column.
#pragma once

#include "interface/data/table.h"
#include "interface/encoding/encode_result.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

Json sandboxValue(const CellView& value);
// The table row's raw cells by column name, in column order.
Json sandboxRow(const Table& table, qsizetype row);
Json sandboxRow(const NamedRow& row);

}  // namespace kelvora
