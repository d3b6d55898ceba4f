/*
 * Turns a batch's code and items into the interpreter's input text, or a "limit" failure. Code
 * size and nesting are checked before the items are written out, and the written text is then
 * measured.
 */
#include "sandbox/batch_input.h"

#include <utility>
#include <vector>

#include "sandbox/protocol.h"

namespace kelvora {

std::size_t jsonNestingDepth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    // Copied, not referenced: pop_back destroys the entry.
    const auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    // For [[1]], the outer list gives 1 and the inner, queued at depth 1, gives 2.
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *v)
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

std::variant<BatchInput, SandboxFailure> prepareBatchInput(std::string_view code,
                                                           const nlohmann::json& items) {
  if (code.size() > kSandboxLimits.codeBytes)
    return SandboxFailure{"limit", "Code trop long (maximum 64 Ko)."};
  // Items are at depth 2 of the list ([ { value: ... } ]); the writer below recurses, so the
  // depth is checked first.
  if (jsonNestingDepth(items) > kItemNestingLimit + 2)
    return SandboxFailure{"limit", "Données d’entrée trop imbriquées (plus de " +
                                       std::to_string(kItemNestingLimit) + " niveaux)."};
  BatchInput input;
  // Invalid UTF-8 becomes U+FFFD here; the default handler would throw.
  input.itemsText = items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (utf16Length(input.itemsText) > kSandboxLimits.inputBytes)
    return SandboxFailure{"limit", "Données d’entrée trop volumineuses pour un lot."};
  // size() would count an object's members, or 1 for a number.
  input.itemCount = items.is_array() ? items.size() : 0;
  return input;
}

}  // namespace kelvora
