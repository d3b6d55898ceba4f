// Reading a document's text into a JSON tree, with the same limits the store applies: no
// byte-order mark, nothing after the top-level value but white space, at most 128 levels.
#pragma once

#include <QtGlobal>
#include <optional>
#include <string_view>

#include "interface/shell/core/json_text.h"

namespace kelvora {

// Deepest nesting of arrays and objects in a document; the top-level value is level 1.
inline constexpr int kMaxDocumentDepth = 128;

// Largest document the store accepts, and largest document file read from anywhere.
inline constexpr qint64 kMaxDocumentBytes = 314572800;
inline const char16_t kDocumentTooLarge[] = u"document trop volumineux (plus de 300 Mo)";

// The tree, or none when the text is not one JSON value within those limits. The depth is
// checked while the text is read, so a hostile text never builds more than 128 levels.
std::optional<Json> parseDocumentJson(std::string_view utf8);

}  // namespace kelvora
