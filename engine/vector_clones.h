// Inner loops marked KELVORA_VECTOR_CLONES are compiled several times, for AVX-512, AVX2 and
// the baseline instruction set, and the widest one the processor has is chosen when the
// program starts. The loops only use separate multiplies and adds (no fused multiply-add:
// the build forbids contraction) and keep every sum in its stated order, so each version
// gives exactly the same bits; the wider ones just do more neurons per instruction.
#pragma once

#include <cstring>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KELVORA_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define KELVORA_INLINE __attribute__((always_inline)) inline
#define KELVORA_X86_DISPATCH 1
#else
#define KELVORA_VECTOR_CLONES
#define KELVORA_INLINE inline
#endif

namespace kelvora {

#if defined(__GNUC__)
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
#endif

}  // namespace kelvora
