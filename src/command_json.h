// Arguments and results of the backend commands are JSON values with their members in order.
#pragma once

#include <nlohmann/json.hpp>

namespace kelvora {

using Json = nlohmann::ordered_json;

}  // namespace kelvora
