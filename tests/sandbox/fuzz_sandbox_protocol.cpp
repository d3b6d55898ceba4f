// libFuzzer target for the worker's request reading, result checking and messages (built on
// request with clang, never in CI; `make test` builds it with the system compiler and runs it
// on its seeds):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_sandbox_protocol
//   build-fuzz/bin/fuzz_sandbox_protocol -max_len=1048576 -max_total_time=900 corpus/
//   tests/sandbox/fuzz_seeds/
// The whole input is read as a request line, checked as the worker checks a batch's input
// before any interpreter exists, and answered with a reply line. The same bytes after the
// first are read as the driver's results text, for the number of items the first byte picks,
// and as an interpreter's error text. Besides crashes and sanitizer reports, it checks that
// every reply is one line of JSON that reads back to what was meant, that a checked batch has
// one verdict per item, and that every message stays short whatever the text it quotes.
#include <cstdio>
#include <string_view>

#include "sandbox/batch_input.h"
#include "sandbox/failure_classification.h"
#include "sandbox/interpreter_messages.h"
#include "sandbox/protocol.h"
#include "sandbox/request_protocol.h"
#include "sandbox/result_checks.h"
#include "sandbox/utf8_repair.h"
#include "tests/fuzz/fuzz_check.h"

using namespace kelvora;

namespace {

// Short enough to read: a bounded quotation of the text and a French sentence around it.
bool shortText(std::string_view text) { return utf16Length(text) <= 2 * kErrorTextUnits + 200; }

void checkMessages(std::string_view text) {
  check(shortText(frenchInterpreterMessage(text)), "a translated message is short");
  const SandboxFailure failure = classifyInterpreterFailure(text, 3);
  check(shortText(failure.message), "a batch failure's message is short");
  check(repairUtf8(failure.message) == failure.message || repairUtf8(text) != text,
        "a message cut from valid text is valid text");
}

void checkReplyLine(const std::string& line, std::optional<std::int64_t> id,
                    const SandboxBatchResult& result) {
  check(line.find('\n') == std::string::npos, "a reply is one line");
  const nlohmann::json reply = nlohmann::json::parse(line, nullptr, false);
  check(reply.is_object(), "a reply reads back");
  check(id ? reply["id"] == *id : reply["id"].is_null(), "the reply carries the request's id");
  check(reply["ok"] == result.ok, "the reply says whether the batch worked");
  if (!result.ok) check(reply["kind"] == result.failure.kind, "a failure keeps its kind");
}

void readRequest(std::string_view line) {
  if (requestTooLargeToRead(line)) return;
  const std::optional<SandboxRequest> request = parseSandboxRequest(line);
  if (!request) {
    checkReplyLine(unreadableRequestReply(), std::nullopt, failedBatch("internal", ""));
    return;
  }
  check(request->items.is_array(), "a request's items are a list");
  const auto prepared = prepareBatchInput(request->code, request->items);
  if (const auto* failure = std::get_if<SandboxFailure>(&prepared)) {
    check(failure->kind == "limit", "input is refused only for its limits");
    const SandboxBatchResult result = failedBatch(failure->kind, failure->message);
    checkReplyLine(sandboxReplyLine(request->id, result), request->id, result);
    return;
  }
  const BatchInput& input = std::get<BatchInput>(prepared);
  check(input.itemCount == request->items.size(), "every item is handed over");
  const nlohmann::json handed = nlohmann::json::parse(input.itemsText, nullptr, false);
  check(handed.is_array() && handed.size() == input.itemCount, "the items' text reads back");
}

void checkResultsText(std::size_t itemCount, std::string_view text) {
  SandboxBatchResult result;
  checkResults(text, itemCount, result);
  if (result.ok) {
    check(result.outputs.size() == itemCount && result.errors.size() == itemCount, "one verdict per item");
    for (std::size_t i = 0; i < itemCount; ++i) {
      check(result.outputs[i].is_null() != result.errors[i].is_null(), "an output or an error, not both");
      const nlohmann::json& output = result.outputs[i];
      if (output.is_number()) continue;
      if (output.is_array()) {
        check(!output.empty() && output.size() <= 4096, "a list output within the limits");
        for (const auto& e : output) check(e.is_number_float(), "a list output holds numbers only");
      } else {
        check(result.errors[i].is_string(), "an item error is a text");
        check(shortText(result.errors[i].get_ref<const std::string&>()), "an item error is short");
      }
    }
  }
  checkReplyLine(sandboxReplyLine(7, result), 7, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readRequest(bytes);
  if (size > 0) checkResultsText(data[0] % 8, bytes.substr(1));
  checkMessages(bytes);
  return 0;
}
