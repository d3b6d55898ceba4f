// How a failure of the interpreter becomes a kind and a French message.
#pragma once

#include <exception>
#include <optional>
#include <string_view>

#include "sandbox/batch_result.h"

namespace kelvora {

// `text` is "{name}: {message}" of the error, or the thrown value's text. First match wins:
// interrupted -> timeout, out of memory -> memory, stack overflow / call stack -> memory,
// SyntaxError -> syntax, anything else -> contract with the text itself. The messages the
// program recognises are given in French with the original after them; `line` is the line of
// the learner's code a syntax error was found on, when the interpreter tells it.
SandboxFailure classifyInterpreterFailure(std::string_view text, std::optional<int> line = std::nullopt);

// A failure of the worker's own code around a batch: memory the process could not get is
// `memory` "Mémoire insuffisante pour traiter ce lot.", anything else `internal` with its
// description.
SandboxFailure unexpectedFailure(const std::exception& e);

}  // namespace kelvora
