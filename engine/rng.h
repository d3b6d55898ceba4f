// The one pseudo-random generator of the program (Mulberry32 with a Box-Muller normal).
// Its whole state is one 32-bit word plus a cached second normal draw, so the same seed
// always gives the same split, the same initial weights and the same example order.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora {

class Rng {
 public:
  // The seed truncated toward zero and taken modulo 2^32; NaN or infinite gives 0.
  explicit Rng(double seed);

  double next();     // in [0, 1)
  double normal();   // standard normal draw
  int64_t integer(int64_t n);  // in [0, n): floor(next() * n)

  // Fisher-Yates from the end.
  template <typename T>
  void shuffle(std::vector<T>& list) {
    for (size_t i = list.size(); i-- > 1;) {
      const auto j = size_t(integer(int64_t(i) + 1));
      std::swap(list[i], list[j]);
    }
  }

  uint32_t state() const { return state_; }
  const std::optional<double>& spare() const { return spare_; }

 private:
  uint32_t state_;
  std::optional<double> spare_;
};

// The seed as the generator stores it.
uint32_t seedToState(double seed);

}  // namespace kelvora
