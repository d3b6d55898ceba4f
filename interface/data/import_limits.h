// The fixed limits of an import: they bound the cost of parsing and profiling.
#pragma once

#include <QtGlobal>

namespace kelvora {

struct ImportLimits {
  qint64 bytes = 52428800;  // largest accepted file, and largest accepted text (UTF-16 units)
  qsizetype rows = 200000;  // largest number of data rows
  qsizetype columns = 500;  // largest number of columns
  int warnings = 50;        // cap on warnings of one kind (ragged rows, JSON flattening)
};

inline constexpr ImportLimits kImportLimits{};

}  // namespace kelvora
