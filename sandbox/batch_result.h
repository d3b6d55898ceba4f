// What the worker answers for one batch: per-item outputs and errors with the log lines,
// or the failure of the whole batch.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelvora {

struct SandboxFailure {
  std::string kind;  // "timeout", "memory", "syntax", "contract", "limit" or "internal"
  std::string message;
};

struct SandboxBatchResult {
  bool ok = false;
  nlohmann::json outputs = nlohmann::json::array();  // per item: a number, a list of numbers or null
  nlohmann::json errors = nlohmann::json::array();   // per item: a text or null
  std::vector<std::string> logs;
  double durationMs = 0;
  SandboxFailure failure;  // when !ok
};

inline SandboxBatchResult failedBatch(std::string kind, std::string message) {
  SandboxBatchResult result;
  result.failure = {std::move(kind), std::move(message)};
  return result;
}

}  // namespace kelvora
