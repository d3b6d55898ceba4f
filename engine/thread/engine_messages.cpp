/*
 * Small lookups on the message types: a status's text, the rows of a data part and the request id
 * of a command.
 */
#include "engine/thread/engine_messages.h"

namespace kelvora {

std::string_view engineStatusName(EngineStatus status) {
  switch (status) {
    case EngineStatus::idle:
      return "idle";
    case EngineStatus::running:
      return "running";
    case EngineStatus::paused:
      return "paused";
    case EngineStatus::done:
      return "done";
    case EngineStatus::error:
      return "error";
  }
  return "idle";
}

// The result refers into data and is valid only while data lives.
const std::vector<int32_t>& rowsOf(const EncodedData& data, DataPart part) {
  switch (part) {
    case DataPart::train:
      return data.split.train;
    case DataPart::validation:
      return data.split.validation;
    case DataPart::test:
      return data.split.test;
  }
  return data.split.train;
}

std::optional<int64_t> requestIdOf(const EngineCommand& message) {
  return std::visit(
      [](const auto& m) -> std::optional<int64_t> {
        // Detected by member name: commands such as PauseCommand have none, so their error replies
        // carry no id.
        if constexpr (requires { m.requestId; })
          return m.requestId;
        else
          return std::nullopt;
      },
      message);
}

}  // namespace kelvora
