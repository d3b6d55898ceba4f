// The driver script ("pilote.js") that the worker evaluates before the learner's code.
#pragma once

#include <string>

namespace kelvora {

// Source of the driver. It expects the host functions `log` and `__memoireEpuisee` on the
// global object, and leaves `__run(json)` there.
const std::string& driverScript();

}  // namespace kelvora
