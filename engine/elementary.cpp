#include "engine/elementary.h"

#include <limits>

#include "engine/kernels.h"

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

void expArray(const double* in, double* out, size_t n) {
  if (kernels::active().expFastArray(in, out, n))
    for (size_t i = 0; i < n; ++i) out[i] = exp(in[i]);
}

void tanhArray(const double* in, double* out, size_t n) {
  if (kernels::active().tanhFastArray(in, out, n))
    for (size_t i = 0; i < n; ++i) out[i] = tanh(in[i]);
}

}  // namespace kelvora::elementary
