// The worker's checks on what the driver script returned for a batch: the whole text first,
// then each item's record, which becomes that item's output or error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/batch_result.h"

namespace kelvora {

// `text` is the JSON text of one record per item: [result], ["__undefined__"],
// [null, message], with non-finite numbers written "__nonfini__". On success fills
// `result.outputs` and `result.errors` and sets ok; otherwise sets the batch failure.
void checkResults(std::string_view text, std::size_t itemCount, SandboxBatchResult& result);

// One record's verdict: fills `output` (number or list) or returns the item's error.
// Returns an empty optional when the record is a valid output.
std::optional<std::string> checkRecord(const nlohmann::json& record, nlohmann::json& output);

}  // namespace kelvora
