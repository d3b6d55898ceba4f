// The element-by-element loops of the engine (the optimizers' updates, the fast exponential
// and tanh over arrays), written once and compiled into the scalar reference and into each
// register-wide version of the kernels (kernels.h); and what the kernels' files share.
#pragma once

#include <cmath>
#include <cstddef>

#include "engine/elementary.h"
#include "engine/kernels.h"

// The register-wide versions are built with GCC on x86-64 Linux.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KELVORA_X86_WIDTHS 1
#endif

namespace kelvora::kernels::detail {

// The loops are inline, and compiled into each version that calls them; the compiler spreads
// their independent elements over the registers it is given.
#if defined(__GNUC__)
#define KELVORA_INLINE __attribute__((always_inline)) inline
#define KELVORA_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KELVORA_INLINE inline
#define KELVORA_LAMBDA_INLINE
#endif

KELVORA_INLINE void sgdLoop(double* w, double* grad, double* v, size_t count, double inverseN,
                            double lambda, double mu, double eta) {
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    v[e] = mu * v[e] - eta * g;
    w[e] = w[e] + v[e];
    grad[e] = 0;
  }
}

// A bias correction that has become exactly 1 (0.9ᵗ below half an ulp of 1 after 349
// updates, 0.999ᵗ after about 36 800) divides by 1, which changes no bit: it is left out.
template <bool DivideM, bool DivideS>
KELVORA_INLINE void adamLoopWith(double* w, double* grad, double* m, double* s, size_t count, double inverseN,
                                 double lambda, double eta, double c1, double c2) {
  const double beta1 = 0.9, beta2 = 0.999;
  const double oneMinusBeta1 = 1 - beta1, oneMinusBeta2 = 1 - beta2;
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    const double mE = beta1 * m[e] + oneMinusBeta1 * g;
    const double sE = beta2 * s[e] + oneMinusBeta2 * (g * g);
    m[e] = mE;
    s[e] = sE;
    const double mHat = DivideM ? mE / c1 : mE;
    const double sHat = DivideS ? sE / c2 : sE;
    const double delta = -eta * mHat / (std::sqrt(sHat) + 1e-8);
    w[e] = w[e] + delta;
    grad[e] = 0;
  }
}

KELVORA_INLINE void adamLoop(double* w, double* grad, double* m, double* s, size_t count,
                             double inverseN, double lambda, double eta, double c1, double c2) {
  if (c1 != 1 && c2 != 1) return adamLoopWith<true, true>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
  if (c2 != 1) return adamLoopWith<false, true>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
  if (c1 != 1) return adamLoopWith<true, false>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
  adamLoopWith<false, false>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
}

// All elements are checked first, so that the second loop has no branch.
KELVORA_INLINE bool expLoop(const double* in, double* out, size_t n) {
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= elementary::kExpFastLimit));
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = elementary::expFast(in[i]);
  return false;
}

KELVORA_INLINE bool tanhLoop(const double* in, double* out, size_t n) {
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= elementary::kTanhFastLimit));
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = elementary::tanhFast(in[i]);
  return false;
}

#if defined(KELVORA_X86_WIDTHS)
// The register-wide versions (kernels_wide.cpp).
extern const KernelSet kSse2, kAvx2, kAvx512;
#endif

}  // namespace kelvora::kernels::detail
