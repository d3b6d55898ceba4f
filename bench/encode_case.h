// The encode bench's table and plan, which the window bench applies in the real window too.
#pragma once

#include "interface/data/table.h"
#include "interface/encoding/encoding_spec.h"

namespace kelvora::bench {

// 20 fields of `rows` rows: numbers (some read from texts with decimal commas, a few missing),
// categories, a free text, a vector of 16 numbers and a class.
Table encodeBenchTable(int rows);
// impute + standardize, impute + one-hot, a bag of words, the vector, the class as target.
EncodingSpec encodeBenchPlan(const Table& table);

}  // namespace kelvora::bench
