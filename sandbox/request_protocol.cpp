/*
 * Reads request lines and writes reply lines as JSON. A line is first measured without being
 * parsed, then parsed and checked field by field; refusals are built as failed batches, so they
 * share the reply format of real results.
 */
#include "sandbox/request_protocol.h"

#include <limits>
#include <new>

#include "sandbox/protocol.h"

namespace kelvora {

bool requestTooLargeToRead(std::string_view line) {
  // Each of these characters is one character of the items' JSON text, which may hold
  // kSandboxLimits.inputBytes of them at most.
  std::size_t structural = 0;
  // Tracks JSON strings and their escapes, so that commas and brackets inside the learner's code
  // are not counted.
  bool inText = false;
  bool escaped = false;
  for (const char c : line) {
    if (inText) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == ',' || c == '[' || c == '{') {
      // Roughly one per value the parser would have to build: {"items":[1,2,3]} counts 4, two
      // openings and two commas.
      ++structural;
    }
  }
  return structural > kSandboxLimits.inputBytes;
}

std::optional<SandboxRequest> parseSandboxRequest(std::string_view line) {
  // With exceptions off, malformed JSON gives a discarded value; running out of memory still
  // throws, and the callers catch it.
  nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return std::nullopt;
  const auto id = request.find("id");
  const auto code = request.find("code");
  const auto items = request.find("items");
  if (id == request.end() || !id->is_number_integer() || code == request.end() || !code->is_string() ||
      items == request.end() || !items->is_array())
    return std::nullopt;
  // A larger unsigned id would change value when read as signed, and the reply would carry another
  // id: 9223372036854775807 passes, the next integer is refused.
  if (id->is_number_unsigned() &&
      id->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return SandboxRequest{id->get<std::int64_t>(), std::move(code->get_ref<std::string&>()), std::move(*items)};
}

std::string sandboxReplyLine(std::optional<std::int64_t> id, const SandboxBatchResult& result) {
  nlohmann::ordered_json reply;
  reply["id"] = id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json();
  reply["ok"] = result.ok;
  if (result.ok) {
    reply["result"] = {{"outputs", result.outputs},
                       {"errors", result.errors},
                       {"logs", result.logs},
                       {"durationMs", result.durationMs}};
  } else {
    reply["kind"] = result.failure.kind;
    reply["message"] = result.failure.message;
  }
  // Texts from the script were repaired on the way out; replacing here only guards the line.
  return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string unreadableRequestReply() {
  return sandboxReplyLine(std::nullopt, failedBatch("internal", "Requête illisible."));
}

std::string oversizedRequestReply(std::optional<std::int64_t> id) {
  return sandboxReplyLine(id, failedBatch("internal", "Requête trop volumineuse."));
}

// `refusal` is written only when nothing is returned. A line cut short is refused without being
// scanned or parsed.
std::optional<SandboxRequest> takeSandboxRequest(std::string& line, bool cutShort, std::string& refusal) {
  std::optional<SandboxRequest> request;
  if (cutShort || requestTooLargeToRead(line)) {
    refusal = oversizedRequestReply();
  } else {
    try {
      request = parseSandboxRequest(line);
      if (!request) refusal = unreadableRequestReply();
    } catch (const std::bad_alloc&) {
      refusal = oversizedRequestReply();
    }
  }
  // Emptied on success and refusal alike; the request holds its own code and items, not views into
  // the line.
  line = std::string();
  return request;
}

}  // namespace kelvora
