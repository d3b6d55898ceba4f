// UTF-8 validity of raw bytes, for files that must be read as text.
#pragma once

#include <string_view>

namespace kelvora {

// True when the bytes are well-formed UTF-8: no stray continuation byte, no overlong form,
// no surrogate, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view bytes);

}  // namespace kelvora
