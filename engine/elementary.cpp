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

double logOutside(double x) {
  if (std::isnan(x)) return x;
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(x)) return x;
  return logKernel(x * 0x1p54, 0.0, -54);  // subnormal: scaled up exactly
}

double log1p(double x) {
  if (!(x > -1 && x <= std::numeric_limits<double>::max())) {
    if (x == -1) return -std::numeric_limits<double>::infinity();
    return x < -1 ? std::numeric_limits<double>::quiet_NaN() : x;  // NaN or +∞
  }
  if (x == 0) return x;  // keeps the sign of a zero
  // u = 1 + x rounded; c/u restores what the rounding lost, ln(1 + x) = ln u + c/u to first
  // order. Both differences are exact: Sterbenz's lemma, or 1 + x exact when x < -1/2.
  const double u = 1 + x;
  const double c = (u <= 2 ? x - (u - 1) : 1 - (u - x)) / u;
  return logKernel(u, c, 0);
}

double expm1(double x) {
  if (!(std::fabs(x) <= kExpFastLimit)) {
    if (std::isnan(x)) return x;
    return x < 0 ? -1.0 : exp(x);  // e^x is then either below 2^-1000 or far above 2^53
  }
  if (x == 0) return x;
  // As in tanhFast: e^x - 1 = 2^k·(e^r - 1) + (2^k - 1), the last term exact.
  const Reduced red = reduce(x);
  const double twoK = std::bit_cast<double>((red.k + 1023) << 52);
  return twoK * red.expm1r + (twoK - 1);
}

namespace {

// Dekker's product: a·b = p + the returned error, exactly, with plain multiplies and adds.
double productError(double a, double b, double p) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1: splits a double into two 26-bit halves
  const double ca = kSplitter * a, cb = kSplitter * b;
  const double aHi = ca - (ca - a), aLo = a - aHi;
  const double bHi = cb - (cb - b), bLo = b - bHi;
  return ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
}

// sin(x + y) and cos(x + y) for |x| <= π/4, y a tail below x's last bit (fdlibm's kernels).
double sinKernel(double x, double y) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * x;
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double cosKernel(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// A double-double value hi + lo, |lo| at most half of hi's last bit.
struct Pair {
  double hi;
  double lo;
};

Pair times(Pair a, Pair b) {
  const double p = a.hi * b.hi;
  const double e = productError(a.hi, b.hi, p) + (a.hi * b.lo + a.lo * b.hi);
  const double hi = p + e;
  return {hi, e - (hi - p)};
}

}  // namespace

SinCos sinCosTurns(double turns) {
  if (!(std::fabs(turns) <= 0x1p49)) return {std::nan(""), std::nan("")};
  // turns = q/4 + r with q the nearest integer to 4·turns: both steps exact, |r| <= 1/8.
  const double shifted = 4 * turns + kRoundingShift;
  const double q = shifted - kRoundingShift;
  const double r = (4 * turns - q) * 0.25;
  const int64_t quadrant = (std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(kRoundingShift)) & 3;
  // The angle 2π·r as x + y, 2π itself given to 107 bits.
  constexpr double kTwoPiHi = 6.28318530717958623200e+00;
  constexpr double kTwoPiLo = 2.44929359829470635445e-16;
  const double p = r * kTwoPiHi;
  const double e = productError(r, kTwoPiHi, p) + r * kTwoPiLo;
  const double x = p + e;
  const double y = e - (x - p);
  const double s = sinKernel(x, y), c = cosKernel(x, y);
  // Turning by a quarter: (sin, cos) -> (cos, -sin).
  const double sinOut = quadrant & 1 ? c : s;
  const double cosOut = quadrant & 1 ? s : c;
  return {quadrant & 2 ? -sinOut : sinOut, (quadrant + 1) & 2 ? -cosOut : cosOut};
}

double powInteger(double base, int64_t n) {
  Pair result{1.0, 0.0}, square{base, 0.0};
  for (; n > 0; n >>= 1) {
    if (n & 1) result = times(result, square);
    square = times(square, square);
  }
  return result.hi;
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
