#include "engine/elementary.h"

#include <limits>

#include "engine/vector_clones.h"

namespace kelvora::elementary {

double expOutside(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.782712893383973096) return std::numeric_limits<double>::infinity();
  if (x < -745.13321910194110842) return 0.0;
  const Reduced red = reduce(x);
  return std::ldexp(1 + red.expm1r, int(red.k));  // one rounding, also for a subnormal result
}

double tanhOutside(double x) {
  if (std::isnan(x)) return x;
  return std::copysign(1.0, x);
}

namespace {

// Every element through the branch-free form; the few outside its range are redone after.
KELVORA_VECTOR_CLONES
void expFastArray(const double* in, double* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = expFast(in[i]);
}

KELVORA_VECTOR_CLONES
void tanhFastArray(const double* in, double* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = tanhFast(in[i]);
}

}  // namespace

void expArray(const double* in, double* out, size_t n) {
  bool outside = false;
  for (size_t i = 0; i < n; ++i) outside |= !(std::fabs(in[i]) <= kExpFastLimit);
  if (!outside) return expFastArray(in, out, n);
  for (size_t i = 0; i < n; ++i) out[i] = exp(in[i]);
}

void tanhArray(const double* in, double* out, size_t n) {
  bool outside = false;
  for (size_t i = 0; i < n; ++i) outside |= !(std::fabs(in[i]) <= kTanhFastLimit);
  if (!outside) return tanhFastArray(in, out, n);
  for (size_t i = 0; i < n; ++i) out[i] = tanh(in[i]);
}

}  // namespace kelvora::elementary
