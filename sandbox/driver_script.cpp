#include "sandbox/driver_script.h"

#include "sandbox/batch_input.h"
#include "sandbox/protocol.h"

namespace kelvora {

namespace {

// pilote.js, embedded at build time (cmake/embed_file.cmake) as `kDriverSource`.
#include "pilote_js.inc"

void replaceOnce(std::string& text, const std::string& placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

// Everything the driver relies on is taken before the learner's code runs, so replacing
// JSON, Object.freeze, Array.prototype.join and the like in that code cannot change how
// items are handed over or how results come back. Each item's record is turned into text on
// its own, so a result that cannot be written (a cyclic object) fails that item only.
// Resource errors (memory, stack, interruption) are rethrown: they end the whole batch, except
// a stack overflow while writing a result, which only says that result is nested too deep.
// The global object is cut down to a fixed list of names before the learner's code runs:
// the base objects carry a clock (__date_clock) that scripts must not reach, and whatever a
// later interpreter adds is removed rather than trusted. The limits the script applies are
// the protocol's, written into its text once.
const std::string& driverScript() {
  static const std::string source = [] {
    std::string text(kDriverSource, sizeof kDriverSource);
    replaceOnce(text, "@MESSAGE_UNITS@", std::to_string(kErrorTextUnits + 1));
    replaceOnce(text, "@NESTING_LIMIT@", std::to_string(kItemNestingLimit));
    return text;
  }();
  return source;
}

}  // namespace kelvora
