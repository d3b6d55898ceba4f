// What goes into the script sandbox and what comes back, on the program's side.
#pragma once

#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "interface/shell/core/json_text.h"

namespace kelvora {

// One call of transform(value, row). Values cross as JSON: a text is a string, a number a
// number (non-finite numbers become null), a yes/no value a boolean, a missing cell null, a
// vector a list of numbers; `row` is an object with one member per column.
struct SandboxItem {
  Json value;
  Json row = Json::object();
};

// One item's output: a number or a list of numbers.
using TransformOutput = std::variant<double, std::vector<double>>;

// One entry per item, same order: an output, or (exclusively) the item's error.
struct TransformRunResult {
  std::vector<std::optional<TransformOutput>> outputs;
  std::vector<std::optional<QString>> errors;
};

enum class TransformTestStatus { pass, fail, error };

struct TransformTestResult {
  TransformTestStatus status = TransformTestStatus::error;
  std::optional<TransformOutput> output;
  QString message;
};

}  // namespace kelvora
