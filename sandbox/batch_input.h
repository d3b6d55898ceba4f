// What the worker checks of a batch before any interpreter exists: the size of the code, the
// nesting and size of the items, and the items' JSON text that the script receives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "sandbox/batch_result.h"

namespace kelvora {

// Deepest nesting of lists and records allowed in one item's value or row. The interpreter
// reads and freezes values recursively; well before its stack would give out, a value this
// deep is refused with a message that names the value rather than the script.
inline constexpr std::size_t kItemNestingLimit = 1000;

struct BatchInput {
  std::string itemsText;  // the items as one JSON list
  std::size_t itemCount = 0;
};

// Nesting depth of a JSON value: 0 for a scalar, 1 for [1] or {}, 2 for [[1]]... Walks the
// value without recursion, so any depth can be measured.
std::size_t jsonNestingDepth(const nlohmann::json& value);

// The batch's input, or the `limit` failure that refuses it. `items` is a JSON list of
// { value, row }.
std::variant<BatchInput, SandboxFailure> prepareBatchInput(std::string_view code,
                                                           const nlohmann::json& items);

}  // namespace kelvora
