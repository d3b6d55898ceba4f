// Numbers as text, the way the program writes them everywhere outside display formatting.
#pragma once

#include <QString>
#include <string>

namespace kelvora {

// Shortest text that reads back to the same double, laid out as JavaScript does:
// no exponent from 1e-6 up to below 1e21 (3, 0.5, 123456789), exponent outside
// (1e+21, 1e-7, 1.5e-10); "Infinity", "-Infinity", "NaN"; -0 gives "0".
std::string canonicalNumberUtf8(double x);
QString canonicalNumber(double x);

// Decimal digits of |x| rounded half away from zero on its exact binary value, the way
// JavaScript's toFixed and toExponential choose. `fixedDecimals` keeps that many decimals;
// the result holds the digits without a point and the position of the point.
struct DecimalDigits {
  std::string digits;   // at least one digit, no sign
  int pointPosition;    // number of digits before the decimal point (may be <= 0 or > size)
};
DecimalDigits roundedFixed(double x, int fixedDecimals);
// Scientific rounding: `significant` digits and the decimal exponent of the first one.
DecimalDigits roundedSignificant(double x, int significant, int* exponent);

}  // namespace kelvora
