// Texts leaving the interpreter may hold lone UTF-16 surrogates, which neither UTF-8 nor a
// strict JSON reader accepts. These turn them (and any other malformed sequence) into
// U+FFFD, so that one odd character in a script's string never fails a whole batch.
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

// Every byte sequence that is not well-formed UTF-8 (encoded surrogates, overlong forms,
// truncated sequences) becomes U+FFFD.
std::string repairUtf8(std::string_view text);

// In JSON text, every \uXXXX escape of a lone surrogate becomes \ufffd; pairs are kept.
std::string repairJsonSurrogateEscapes(std::string_view json);

}  // namespace kelvora
