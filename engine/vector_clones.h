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
#else
#define KELVORA_VECTOR_CLONES
#define KELVORA_INLINE inline
#endif

namespace kelvora {

// Eight doubles that are added and multiplied lane by lane: one instruction with AVX-512,
// two with AVX2, four with the baseline. Each lane is an ordinary double computation.
#if defined(__GNUC__)
typedef double Lanes8 __attribute__((vector_size(64)));
#else
struct Lanes8 {
  double v[8];
  double& operator[](int k) { return v[k]; }
  friend Lanes8 operator+(Lanes8 a, const Lanes8& b) {
    for (int k = 0; k < 8; ++k) a.v[k] += b.v[k];
    return a;
  }
  friend Lanes8 operator*(Lanes8 a, double s) {
    for (int k = 0; k < 8; ++k) a.v[k] *= s;
    return a;
  }
};
#endif

inline constexpr int kLanes = 8;

KELVORA_INLINE Lanes8 loadLanes(const double* p) {
  Lanes8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

KELVORA_INLINE void storeLanes(double* p, const Lanes8& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace kelvora
