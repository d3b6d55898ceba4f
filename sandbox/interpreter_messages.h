// The interpreter's own messages in French, for those the program recognises.
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

// The French text of an interpreter message ("'x' is not defined" gives "« x » n’est pas
// défini ('x' is not defined)"), the original kept in parentheses; any other text as it is.
std::string frenchInterpreterMessage(std::string_view message);

}  // namespace kelvora
