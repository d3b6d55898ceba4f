// The worker's protocol: one JSON request line in, one JSON reply line out.
//   request: { "id": n, "code": text, "items": [ { "value": ..., "row": {...} }, ... ] }
//   reply:   { "id": n, "ok": true, "result": { "outputs", "errors", "logs", "durationMs" } }
//         or { "id": n, "ok": false, "kind": ..., "message": ... }
// Reading and writing lines only: nothing here runs a script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/batch_result.h"

namespace kelvora {

struct SandboxRequest {
  std::int64_t id = 0;
  std::string code;
  nlohmann::json items;  // a list
};

// The line holds more lists, records and separators (outside texts) than the items of any
// batch within the limits can: reading it into memory could outgrow the process's memory cap,
// and a reader that runs out of memory half-way cannot even be unwound safely.
bool requestTooLargeToRead(std::string_view line);

// The request on one line, or nullopt when it is not one (an id outside the signed 64-bit
// range included: the reply could not carry it back).
std::optional<SandboxRequest> parseSandboxRequest(std::string_view line);

// The reply line for a batch result; `id` is null when the request could not be read.
std::string sandboxReplyLine(std::optional<std::int64_t> id, const SandboxBatchResult& result);

// The reply to a line that is not a request.
std::string unreadableRequestReply();

// The reply to a line longer than any request, or too large to hold in memory once read.
std::string oversizedRequestReply(std::optional<std::int64_t> id = std::nullopt);

// What both workers do with a line they have read (`cutShort`: the reader gave up on a line
// longer than any request): the request it holds, or none and `refusal` set to the reply that
// refuses it. The line's memory is given back either way: it is not needed during the batch.
std::optional<SandboxRequest> takeSandboxRequest(std::string& line, bool cutShort, std::string& refusal);

}  // namespace kelvora
