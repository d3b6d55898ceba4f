// Numbers inside the engine's French messages (the engine has no access to the
// interface's formatting helpers, which need Qt).
#pragma once

#include <string>

namespace kelvora {

// The shortest text that reads back to the same double, with a decimal comma: 3, 2,5, -0,01.
std::string plainNumber(double value);
// Like plainNumber, with the integer digits grouped by three with U+202F: 2 000 000.
std::string groupedNumber(double value);

}  // namespace kelvora
