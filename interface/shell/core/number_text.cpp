#include "interface/shell/core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kelvora {

std::string canonicalNumberUtf8(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";
  // Shortest round-trip digits from to_chars, then JavaScript's layout rules.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const auto ePos = sci.find('e');
  std::string digits;
  for (size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exp10 = 0;
  const char* expStart = sci.c_str() + ePos + 1;
  if (*expStart == '+') ++expStart;
  std::from_chars(expStart, sci.c_str() + sci.size(), exp10);
  const int k = int(digits.size());
  const int n = exp10 + 1;  // x = 0.d1d2...dk * 10^n
  std::string out = x < 0 ? "-" : "";
  if (k <= n && n <= 21) {
    out += digits;
    out.append(size_t(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, size_t(n));
    out += '.';
    out += digits.substr(size_t(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(size_t(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += (n - 1 >= 0) ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

QString canonicalNumber(double x) { return QString::fromStdString(canonicalNumberUtf8(x)); }

namespace {

// Exact decimal expansion of |x|, as digits and point position. to_chars writes the exact
// digits with a point whatever the C library's locale (printf would write a comma under a
// French one).
DecimalDigits exactDigits(double x) {
  // 1100 decimals cover every double's exact expansion (the smallest subnormal needs 1074),
  // and 309 integer digits the largest double.
  char buf[1500];
  const auto written = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::fixed, 1100);
  *written.ptr = '\0';
  DecimalDigits d;
  const char* p = buf;
  int intDigits = 0;
  while (*p && *p != '.') {
    d.digits += *p++;
    ++intDigits;
  }
  if (*p == '.') ++p;
  d.digits += p;
  d.pointPosition = intDigits;
  // Strip trailing zeros (keep at least one digit).
  while (d.digits.size() > size_t(std::max(1, d.pointPosition)) && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `keep` leading digits of `d`, rounding half up on the magnitude.
void roundAt(DecimalDigits& d, int keep) {
  if (keep < 0) {
    d.digits = "0";
    d.pointPosition = 1;
    return;
  }
  if (size_t(keep) >= d.digits.size()) {
    d.digits.append(size_t(keep) - d.digits.size(), '0');
    return;
  }
  const bool up = d.digits[size_t(keep)] >= '5';
  d.digits.resize(size_t(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
    if (i >= 0) {
      ++d.digits[size_t(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.pointPosition;
    }
  }
}

}  // namespace

DecimalDigits roundedFixed(double x, int fixedDecimals) {
  DecimalDigits d = exactDigits(x);
  roundAt(d, d.pointPosition + fixedDecimals);
  if (d.digits.empty()) {
    d.digits = std::string(size_t(std::max(1, d.pointPosition + fixedDecimals)), '0');
  }
  // Drop leading zeros of the integer part, keeping one.
  while (d.pointPosition > 1 && d.digits.size() > 1 && d.digits[0] == '0') {
    d.digits.erase(d.digits.begin());
    --d.pointPosition;
  }
  return d;
}

DecimalDigits roundedSignificant(double x, int significant, int* exponent) {
  DecimalDigits d = exactDigits(x);
  // Move past leading zeros so that digits[0] is the first significant digit.
  size_t lead = 0;
  while (lead + 1 < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  d.pointPosition -= int(lead);
  roundAt(d, significant);
  d.digits.resize(size_t(significant), '0');
  *exponent = d.pointPosition - 1;
  return d;
}

}  // namespace kelvora
