/*
 * Takes one line through the size check, the parser and the batch run, and turns a refusal or an
 * exception into a reply line.
 */
#include "sandbox/request_handler.h"

#include <new>

#include "sandbox/batch_runner.h"
#include "sandbox/failure_classification.h"

namespace kelvora {

std::string handleSandboxRequest(std::string_view line) {
  std::optional<std::int64_t> id;
  try {
    if (requestTooLargeToRead(line)) return oversizedRequestReply();
    std::optional<SandboxRequest> request = parseSandboxRequest(line);
    if (!request) return unreadableRequestReply();
    // Kept outside the try block so that a failure during the run still answers under the
    // request's own id; before this point the id is null.
    id = request->id;
    return sandboxReplyLine(id, runSandboxBatch(request->code, request->items));
  } catch (const std::bad_alloc&) {  // a line of many small values outgrows the process's memory cap
    return oversizedRequestReply(id);
  } catch (const std::exception& e) {
    const SandboxFailure failure = unexpectedFailure(e);
    return sandboxReplyLine(id, failedBatch(failure.kind, failure.message));
  }
}

}  // namespace kelvora
