#include "sandbox/driver_script.h"

namespace kelvora {

namespace {

// pilote.js, embedded at build time (cmake/embed_file.cmake) as `kDriverSource`.
#include "pilote_js.inc"

}  // namespace

// Everything the driver relies on is taken before the learner's code runs, so replacing
// JSON, Object.freeze, Array.prototype.join and the like in that code cannot change how
// items are handed over or how results come back. Each item's record is turned into text on
// its own, so a result that cannot be written (a cyclic object) fails that item only.
// Resource errors (memory, stack, interruption) are rethrown: they end the whole batch.
// The global object is cut down to a fixed list of names before the learner's code runs:
// the base objects carry a clock (__date_clock) that scripts must not reach, and whatever a
// later interpreter adds is removed rather than trusted.
const std::string& driverScript() {
  static const std::string source(kDriverSource, sizeof kDriverSource);
  return source;
}

}  // namespace kelvora
