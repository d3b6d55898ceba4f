// One request line to one reply line, in-process: what the worker does for each line,
// without its watchdog and confinement.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/request_protocol.h"

namespace kelvora {

// The reply line (without its newline) for one request line: the batch's result, or an
// `internal` failure with a null id for a line that is not a request. Never throws.
std::string handleSandboxRequest(std::string_view line);

}  // namespace kelvora
