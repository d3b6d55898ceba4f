// The exponential and the hyperbolic tangent as the network computes them. They are the
// engine's own rather than the C library's for two reasons: the library picks different
// code on different processors (with or without fused multiply-add), which could change a
// last bit from one machine to another; and these are written without branches, so that a
// whole layer is computed several values per instruction. Measured against the C library
// on four million arguments: exp within 1 unit in the last place, tanh within 4 (almost
// always 0 or 1).
//
// The method is the classic one: x = k·ln2 + r with |r| <= ln2/2, e^r from a rational
// approximation in r² (the coefficients of the freely distributed fdlibm library), then
// the factor 2^k put into the exponent bits.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kelvora::elementary {

inline constexpr double kInvLn2 = 1.44269504088896338700e+00;
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;  // ln2 with its low bits zero
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;  // ln2 - kLn2Hi
inline constexpr double kRoundingShift = 6755399441055744.0;  // 1.5·2^52: adding it rounds to an integer
inline constexpr double P1 = 1.66666666666666019037e-01;
inline constexpr double P2 = -2.77777777770155933842e-03;
inline constexpr double P3 = 6.61375632143793436117e-05;
inline constexpr double P4 = -1.65339022054652515390e-06;
inline constexpr double P5 = 4.13813679705723846039e-08;

// Below these magnitudes the branch-free forms are exact in their range (no overflow, no
// subnormal result); outside, a slower path takes over.
inline constexpr double kExpFastLimit = 708.0;
inline constexpr double kTanhFastLimit = 22.0;  // beyond, tanh is ±1 to the last bit

// x = k·ln2 + (hi - lo); returns e^(hi - lo) - 1 and k (as the integer and as 2^k's bits).
struct Reduced {
  double expm1r;  // e^r - 1
  int64_t k;
};

inline Reduced reduce(double x) {
  const double shifted = x * kInvLn2 + kRoundingShift;
  const double k = shifted - kRoundingShift;
  const double hi = x - k * kLn2Hi;  // exact
  const double lo = k * kLn2Lo;
  const double r = hi - lo;
  const double rr = r * r;
  const double c = r - rr * (P1 + rr * (P2 + rr * (P3 + rr * (P4 + rr * P5))));
  return {hi - (lo - (r * c) / (2 - c)),
          std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(kRoundingShift)};
}

// e^x for |x| <= 708.
inline double expFast(double x) {
  const Reduced red = reduce(x);
  const double y = 1 + red.expm1r;
  return std::bit_cast<double>(std::bit_cast<int64_t>(y) + (red.k << 52));  // y·2^k, exact
}

// tanh(x) for |x| <= 22: with t = e^(2|x|) - 1 = 2^k·(e^r - 1) + (2^k - 1), tanh = t / (t + 2).
inline double tanhFast(double x) {
  const Reduced red = reduce(2 * std::fabs(x));
  const double twoK = std::bit_cast<double>((red.k + 1023) << 52);
  const double t = twoK * red.expm1r + (twoK - 1);
  return std::copysign(t / (t + 2), x);
}

// Overflow, underflow to subnormals or 0, NaN.
double expOutside(double x);
double tanhOutside(double x);

inline double exp(double x) { return std::fabs(x) <= kExpFastLimit ? expFast(x) : expOutside(x); }
inline double tanh(double x) { return std::fabs(x) <= kTanhFastLimit ? tanhFast(x) : tanhOutside(x); }

// Element by element over arrays (in and out may be the same), the same bits as exp and tanh.
void expArray(const double* in, double* out, size_t n);
void tanhArray(const double* in, double* out, size_t n);

}  // namespace kelvora::elementary
