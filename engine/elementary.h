// The transcendental functions of the engine. They are its own rather than the C library's
// because the library picks different code on different processors (with or without fused
// multiply-add) and systems, which changes last bits from one machine to another; a seed
// must give the same bits everywhere. They use only the four operations, sqrt and exact bit
// manipulations, never a fused multiply-add (the build forbids contraction), so they give
// the same bits on every IEEE 754 machine. exp, tanh and log have branch-free forms for the
// usual range, so that a whole layer is computed several values per instruction.
//
// Their error in units in the last place, measured on hundreds of thousands of arguments
// (tests/engine): exp within 1 and tanh within 4 (almost always 0 or 1) of the C library;
// against long-double values, log 0.80, log1p 0.75, expm1 1.51, sinCosTurns 0.76 and
// powInteger 0.50 (for results above 2^-969), the tests holding them below 1 (expm1 2).
//
// exp: the classic method, x = k·ln2 + r with |r| <= ln2/2, e^r from a rational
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
// ln(1 + f) = f - f²/2 + s·(f²/2 + R(s)) with s = f / (2 + f) (fdlibm's coefficients).
inline constexpr double Lg1 = 6.666666666666735130e-01;
inline constexpr double Lg2 = 3.999999999940941908e-01;
inline constexpr double Lg3 = 2.857142874366239149e-01;
inline constexpr double Lg4 = 2.222219843214978396e-01;
inline constexpr double Lg5 = 1.818357216161805012e-01;
inline constexpr double Lg6 = 1.531383769920937332e-01;
inline constexpr double Lg7 = 1.479819860511658591e-01;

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

// ln(x·2^kShift) + c for a positive, finite, normal x: x = 2^k·m with m in [√2/2, √2) by
// moving bits, f = m - 1, then the series above; c is a correction far below ln x.
inline double logKernel(double x, double c, int kShift) {
  const auto bits = std::bit_cast<uint64_t>(x);
  uint32_t high = uint32_t(bits >> 32) + (0x3ff00000u - 0x3fe6a09eu);
  const double k = double(int(high >> 20) - 0x3ff + kShift);
  high = (high & 0x000fffffu) + 0x3fe6a09eu;
  const double m = std::bit_cast<double>(uint64_t(high) << 32 | (bits & 0xffffffffu));
  const double f = m - 1.0;
  const double hfsq = 0.5 * f * f;
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  return s * (hfsq + (t2 + t1)) + (k * kLn2Lo + c) - hfsq + f + k * kLn2Hi;
}

// Positive, finite and normal: the range of the branch-free logarithm.
inline bool logFastRange(double x) {
  return std::bit_cast<uint64_t>(x) - 0x0010000000000000u < 0x7fe0000000000000u;
}

// Overflow, underflow to subnormals or 0, NaN; for log: 0, negative, subnormal, infinite, NaN.
double expOutside(double x);
double tanhOutside(double x);
double logOutside(double x);

inline double exp(double x) { return std::fabs(x) <= kExpFastLimit ? expFast(x) : expOutside(x); }
inline double tanh(double x) { return std::fabs(x) <= kTanhFastLimit ? tanhFast(x) : tanhOutside(x); }
inline double log(double x) { return logFastRange(x) ? logKernel(x, 0.0, 0) : logOutside(x); }

// ln(1 + x), accurate for x near 0 too.
double log1p(double x);
// e^x - 1, accurate for x near 0 too.
double expm1(double x);

// sin(2π·turns) and cos(2π·turns), for |turns| up to 2^49 (NaN beyond, and for NaN or an
// infinity). The angle is given in turns so that its reduction to the nearest quarter turn
// is exact: the generator's normal draws need the angle of a uniform draw in [0, 1).
struct SinCos {
  double sin;
  double cos;
};
SinCos sinCosTurns(double turns);

// base^n for 0 <= base <= 1 and n >= 0, by repeated squaring in double-double arithmetic;
// the optimizer's bias corrections (1 - β^t).
double powInteger(double base, int64_t n);

// Element by element over arrays (in and out may be the same), the same bits as exp and tanh.
void expArray(const double* in, double* out, size_t n);
void tanhArray(const double* in, double* out, size_t n);

}  // namespace kelvora::elementary
