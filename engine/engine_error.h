// The engine's failures. The engine uses only the standard library, so its errors carry
// their French message as UTF-8 in what(); errorText turns them into the shown text.
#pragma once

#include <stdexcept>

namespace kelvora {

class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kelvora
