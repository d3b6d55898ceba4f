// Reading a document's text into a JSON tree, with the same limits the store applies: no
// byte-order mark, nothing after the top-level value but white space, at most 128 levels.
#pragma once

#include <optional>
#include <string_view>

#include "interface/shell/core/json_text.h"

namespace kelvora {

// Deepest nesting of arrays and objects in a document; the top-level value is level 1.
inline constexpr int kMaxDocumentDepth = 128;

// The tree, or none when the text is not one JSON value within those limits. The depth is
// checked while the text is read, so a hostile text never builds more than 128 levels.
std::optional<Json> parseDocumentJson(std::string_view utf8);

}  // namespace kelvora
