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

// Every element through the branch-free form; returns whether some were outside its range
// (they are then redone one by one).
KELVORA_VECTOR_CLONES
bool expFastArray(const double* in, double* out, size_t n) {
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= kExpFastLimit));
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = expFast(in[i]);
  return false;
}

KELVORA_VECTOR_CLONES
bool tanhFastArray(const double* in, double* out, size_t n) {
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= kTanhFastLimit));
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = tanhFast(in[i]);
  return false;
}

}  // namespace

void expArray(const double* in, double* out, size_t n) {
  if (expFastArray(in, out, n))
    for (size_t i = 0; i < n; ++i) out[i] = exp(in[i]);
}

void tanhArray(const double* in, double* out, size_t n) {
  if (tanhFastArray(in, out, n))
    for (size_t i = 0; i < n; ++i) out[i] = tanh(in[i]);
}

}  // namespace kelvora::elementary
