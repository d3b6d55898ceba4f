// One batch of a learner's transform, run in a fresh QuickJS interpreter: the worker's whole
// job for one request. Must run on the thread that will use the interpreter (the runtime
// records that thread's stack).
#pragma once

#include <string_view>

#include "sandbox/batch_result.h"

namespace kelvora {

// `items` is a JSON list of { value, row }. Never throws for anything the script does; the
// interpreter is created and freed inside, whatever happens.
SandboxBatchResult runSandboxBatch(std::string_view code, const nlohmann::json& items);

// An allocation of the interpreter has been refused since the last batch began. Safe to call
// from a signal handler.
bool sandboxMemoryRefused();

}  // namespace kelvora
