// What the register-wide kernels are written with: W doubles in one register, loaded, stored
// and broadcast; the blocking of each width; a count made known at compile time.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/kernel_loops.h"

namespace kelvora::kernels::detail {

// W doubles added and multiplied lane by lane in one register: each lane is an ordinary
// double computation, so any W gives the same bits.
template <int W>
struct Lanes {
  typedef double type __attribute__((vector_size(W * sizeof(double))));
};

template <int W>
KELVORA_INLINE typename Lanes<W>::type loadLanes(const double* p) {
  typename Lanes<W>::type v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
KELVORA_INLINE void storeLanes(double* p, const typename Lanes<W>::type& v) {
  std::memcpy(p, &v, sizeof v);
}

// All W lanes set to d (one broadcast).
template <int W, size_t... Lane>
KELVORA_INLINE typename Lanes<W>::type splatOf(double d, std::index_sequence<Lane...>) {
  return typename Lanes<W>::type{((void)Lane, d)...};
}
template <int W>
KELVORA_INLINE typename Lanes<W>::type splat(double d) {
  return splatOf<W>(d, std::make_index_sequence<W>{});
}

// How each version blocks its loops: as many independent sums as leave room in the
// registers (32 with AVX-512, 16 otherwise) for the operands they share.
template <int W>
struct Blocking {
  static constexpr bool wide = W >= 8;
  // Forward: kNeurons neurons x kLaneRegs registers of examples.
  static constexpr int kNeurons = wide ? 6 : 3;
  static constexpr int kLaneRegs = wide ? 4 : 3;
  // Parameter gradients: one neuron x kGradRegs registers of inputs.
  static constexpr int kGradRegs = 8;
  // Input gradients: one example x kInRegs registers of inputs; for a small layer,
  // kSmallInRows examples x kSmallInRegs registers.
  static constexpr int kInRegs = 8;
  static constexpr int kSmallInRows = wide ? 4 : 3;
  static constexpr int kSmallInRegs = wide ? 5 : 3;
};

// Calls f.template operator()<N>() for the N = n known at compile time, 1 <= n <= Max.
template <int Max, typename F>
KELVORA_INLINE void withCount(int n, F&& f) {
  if constexpr (Max >= 1) {
    if (n == Max) return f.template operator()<Max>();
    withCount<Max - 1>(n, f);
  }
}


}  // namespace kelvora::kernels::detail
