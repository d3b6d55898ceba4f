// How a failure of the interpreter becomes a kind and a French message.
#pragma once

#include <string_view>

#include "sandbox/batch_result.h"

namespace kelvora {

// `text` is "{name}: {message}" of the error, or the thrown value's text. First match wins:
// interrupted -> timeout, out of memory -> memory, stack overflow / call stack -> memory,
// SyntaxError -> syntax, anything else -> contract with the text itself.
SandboxFailure classifyInterpreterFailure(std::string_view text);

}  // namespace kelvora
