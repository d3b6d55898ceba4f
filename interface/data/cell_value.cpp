/*
 * Holds single table cells and decides how each one reads: as missing, as a number or as text. The
 * owning form and the view convert into each other, and the reading functions take the view, so
 * both follow the same rules. readNumber takes a text through a fixed order: trim, test for a
 * missing token, then parse, with a fast path for short decimals ahead of the general parser.
 * Nothing is remembered between calls, but a returned view borrows the storage of the text or cell
 * it came from.
 */
#include "interface/data/cell_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

namespace kelvora {

// Like the other factories, sets the kind and its one matching field and leaves the rest at their
// defaults. A NaN keeps the kind number; isMissing and readNumber later treat it as missing.
CellValue CellValue::ofNumber(double x) {
  CellValue c;
  c.kind_ = CellKind::number;
  c.number_ = x;
  return c;
}

CellValue CellValue::ofText(QString t) {
  CellValue c;
  c.kind_ = CellKind::text;
  c.text_ = std::move(t);
  return c;
}

CellValue CellValue::ofBoolean(bool b) {
  CellValue c;
  c.kind_ = CellKind::boolean;
  c.boolean_ = b;
  return c;
}

CellValue CellValue::ofVector(std::vector<double> v) {
  CellValue c;
  c.kind_ = CellKind::vector;
  c.vector_ = std::move(v);
  return c;
}

// Copies the text and the vector elements, so the result no longer depends on the table behind the
// view. A Latin-1 text becomes UTF-16 here, since the owned text is a QString.
CellValue CellValue::fromView(const CellView& view) {
  switch (view.kind) {
    case CellKind::missing:
      return {};
    case CellKind::number:
      return ofNumber(view.number);
    case CellKind::text:
      return ofText(view.text.toString());
    case CellKind::boolean:
      return ofBoolean(view.boolean);
    case CellKind::vector:
      return ofVector(std::vector<double>(view.vector.begin(), view.vector.end()));
  }
  return {};
}

// Text and vector views point into this object, so they end with it or with the next assignment to
// it. A view kept from a temporary CellValue dangles once that statement is over.
CellView CellValue::view() const {
  switch (kind_) {
    case CellKind::missing:
      return {};
    case CellKind::number:
      return CellView::ofNumber(number_);
    case CellKind::text:
      return CellView::ofText(text_);
    case CellKind::boolean:
      return CellView::ofBoolean(boolean_);
    case CellKind::vector:
      return CellView::ofVector(vector_);
  }
  return {};
}

bool operator==(const CellValue& a, const CellValue& b) {
  // Different kinds are never equal, even when they read alike: the number 1, the text "1" and the
  // boolean true all give 1 in readNumber.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case CellKind::missing:
      return true;
    case CellKind::number:
      // By IEEE rules NaN differs from itself; the second test makes two NaN number cells equal.
      return a.number_ == b.number_ || (std::isnan(a.number_) && std::isnan(b.number_));
    case CellKind::text:
      return a.text_ == b.text_;
    case CellKind::boolean:
      return a.boolean_ == b.boolean_;
    case CellKind::vector:
      return a.vector_ == b.vector_;
  }
  return false;
}

// The reading must be tested too: a missing cell carries the value 0, which is finite on its own.
bool ReadNumber::isFinite() const { return reading == NumberReading::number && std::isfinite(value); }
bool ReadNumber::isInfinite() const { return reading == NumberReading::number && std::isinf(value); }

namespace {

char asciiLower(char16_t c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Compares a text with an ASCII lower-case word, ignoring ASCII case. No other character
// lower-cases into one of the ASCII words this is used with (the only non-ASCII letters
// whose lower case is ASCII are U+0130 and U+212A, which give "i" + U+0307 and "k").
bool equalsLowerAscii(QStringView text, std::string_view word) {
  if (size_t(text.size()) != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (asciiLower(text[qsizetype(i)].unicode()) != word[i]) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "digits, comma, digits" with an optional sign: the only comma the reader understands.
bool isDecimalCommaNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t intStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  // At least one digit must come before the comma, so ",5" stops here.
  if (i == intStart || i >= s.size() || s[i] != ',') return false;
  const size_t fracStart = ++i;
  while (i < s.size() && isDigit(s[i])) ++i;
  // Needs a digit after the comma and nothing beyond: "-3,5" passes, while "3," has no fraction
  // and "1,2,3" stops at its second comma.
  return i > fracStart && i == s.size();
}

ReadNumber notANumber() { return {NumberReading::notANumber, std::numeric_limits<double>::quiet_NaN()}; }

// sign? (digits (. digits?)? | . digits) ([eE] sign? digits)?, rounded to the nearest double;
// beyond the range of doubles gives an infinity, below it a zero.
ReadNumber parseDecimal(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  // The sign is consumed here and applied at the end, because std::from_chars does not accept a
  // leading plus.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t mantissaStart = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && fracDigits == 0) return notANumber();
  const size_t mantissaEnd = i;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    const size_t expStart = i;
    while (i < s.size() && isDigit(s[i])) {
      // Stops accumulating once the exponent reaches a thousand million, so a long run of digits
      // cannot overflow it; the remaining digits are still consumed.
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (i == expStart) return notANumber();
    if (negativeExponent) exponent = -exponent;
  }
  if (i != s.size()) return notANumber();

  double value = 0;
  const char* first = s.data() + mantissaStart;
  const auto result = std::from_chars(first, s.data() + s.size(), value);
  // from_chars reports overflow and underflow with this same code and leaves value untouched, so
  // the magnitude has to be worked out from the digits.
  if (result.ec == std::errc::result_out_of_range) {
    // Decimal position of the first significant digit tells overflow from underflow.
    long long position = 0;  // 10^position is the magnitude of the first non-zero digit
    bool found = false;
    long long digitIndex = 0;
    // The scan ends at the mantissa, so the exponent's digits are not mistaken for significant
    // ones.
    for (const char* p = first; p < s.data() + mantissaEnd; ++p) {
      if (*p == '.') continue;
      if (*p != '0') {
        // In "12e400" the first digit has position 1, and 1 + 400 is positive: infinity. In
        // "0.001e-400" the 1 has digit index 3, so position is 1 - 1 - 3 = -3, and -403 gives
        // zero.
        position = (long long)intDigits - 1 - digitIndex;
        found = true;
        break;
      }
      ++digitIndex;
    }
    const bool overflow = found && position + exponent > 0;
    value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
    return notANumber();
  }
  return {NumberReading::number, negative ? -value : value};
}

}  // namespace

bool isMissingToken(QStringView text) {
  // Every token is at most 4 units long once trimmed: a longer text that starts and ends
  // with something other than white space is no token (most cells end here).
  const auto visibleAscii = [](char16_t c) { return c > 0x20 && c < 0x7F; };
  if (text.size() > 4 && visibleAscii(text.front().unicode()) && visibleAscii(text.back().unicode()))
    return false;
  // Short texts and those with white space or non-ASCII characters at an end still need the trim:
  // "  na  " has six units but is a token.
  return isMissingTrimmed(trimmedView(text));
}

bool isMissingTrimmed(QStringView t) {
  // Choosing by length first leaves at most three words to compare. The text must already be
  // trimmed: " na" has length 3 and would match nothing.
  switch (t.size()) {
    case 0:
      return true;
    case 1:
      return t[0] == u'?' || t[0] == u'-';
    case 2:
      return equalsLowerAscii(t, "na") || equalsLowerAscii(t, "nr");
    case 3:
      return equalsLowerAscii(t, "n/a") || equalsLowerAscii(t, "nan");
    case 4:
      return equalsLowerAscii(t, "null") || equalsLowerAscii(t, "none") || equalsLowerAscii(t, "#n/a");
    default:
      return false;
  }
}

bool isMissing(const CellView& cell) {
  switch (cell.kind) {
    case CellKind::missing:
      return true;
    case CellKind::number:
      return std::isnan(cell.number);
    case CellKind::text:
      return isMissingCellText(trimmedCellText(cell.text));
    case CellKind::boolean:
    case CellKind::vector:
      return false;
  }
  return true;
}

namespace {

// Plain decimals of up to 15 digits ("12", "-3,5", "0.25", "5."): the digits as an integer
// divided by a power of ten, both exact, so the one division rounds correctly. Anything else
// (exponents, long digit strings) takes the general path.
template <typename Char>
bool fastDecimal(std::basic_string_view<Char> s, double* out) {
  auto isDigit = [](Char c) { return c >= '0' && c <= '9'; };
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
  uint64_t mantissa = 0;
  int digits = 0, intDigits = 0, fracDigits = 0;
  // A long digit string may wrap the unsigned mantissa, but the digit count below then rejects it
  // before the value is used.
  for (; i < s.size() && isDigit(s[i]); ++i, ++intDigits) mantissa = mantissa * 10 + uint64_t(s[i] - '0');
  bool comma = false;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    comma = s[i] == ',';
    for (++i; i < s.size() && isDigit(s[i]); ++i, ++fracDigits)
      mantissa = mantissa * 10 + uint64_t(s[i] - '0');
  }
  digits = intDigits + fracDigits;
  // This must precede the division: it also keeps fracDigits within the table of powers. False
  // means only that this path does not apply, and the caller goes on to the general one.
  if (i != s.size() || digits == 0 || digits > 15) return false;
  // A comma needs digits on both sides, a point does not: "5." reads as 5, "5," is refused.
  if (comma && (intDigits == 0 || fracDigits == 0)) return false;
  // For "-3,5" the mantissa is 35 with one fraction digit: 35 / 10 = 3.5, then negated.
  const double value = double(mantissa) / kPowers[fracDigits];
  *out = negative ? -value : value;
  return true;
}

}  // namespace

// Expects trimmed text, as a leading space fails the first-character test. Empty text and "-" give
// not-a-number here; callers that want them as missing must check that first.
ReadNumber readNumberText(QStringView text) {
  // Only a digit, a sign, a point or the "inf" words can start a number: most texts stop here.
  if (text.isEmpty()) return notANumber();
  const char16_t lead = text[0].unicode();
  // Units from 0x80 up are replaced by 0 before narrowing; otherwise U+0131 would be cut to 0x31,
  // the digit 1.
  if (!isDigit(char(lead < 0x80 ? lead : 0)) && lead != u'+' && lead != u'-' && lead != u'.' &&
      lead != u'i' && lead != u'I')
    return notANumber();
  if (double value; fastDecimal(
          std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())), &value))
    return {NumberReading::number, value};
  // Spaces of any of the three kinds go wherever they stand; then only ASCII can be a number.
  char small[64];
  std::string large;
  char* out = small;
  // Characters are only dropped or copied one for one, so room for the text's own length is
  // enough.
  if (text.size() > qsizetype(sizeof small)) {
    large.resize(size_t(text.size()));
    out = large.data();
  }
  size_t n = 0;
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == u' ' || c == 0x00A0 || c == 0x202F) continue;
    if (c > 0x7F) return notANumber();
    out[n++] = char(c);
  }
  std::string_view s(out, n);
  if (n == 0) return notANumber();

  // Looks past a sign for the "inf" words. A lone sign yields a null character and is refused
  // later for having no digits.
  const char first = s[0] == '+' || s[0] == '-' ? (n > 1 ? s[1] : '\0') : s[0];
  if (first == 'i' || first == 'I') {
    auto isWord = [&](std::string_view word) {
      if (s.size() != word.size()) return false;
      for (size_t i = 0; i < word.size(); ++i)
        if (asciiLower(char16_t(s[i])) != word[i]) return false;
      return true;
    };
    const double inf = std::numeric_limits<double>::infinity();
    if (isWord("inf") || isWord("infinity") || isWord("+inf") || isWord("+infinity"))
      return {NumberReading::number, inf};
    if (isWord("-inf") || isWord("-infinity")) return {NumberReading::number, -inf};
    return notANumber();
  }

  // Tried again because removing the spaces may have left a plain decimal: "1 234,5" is now
  // "1234,5".
  if (double value; fastDecimal(s, &value)) return {NumberReading::number, value};
  const auto comma = s.find(',');
  if (comma != std::string_view::npos) {
    // A comma is never a thousands separator: "1,234" reads as 1.234, while "1,234,567" and
    // "3,5e2" are refused.
    if (!isDecimalCommaNumber(s)) return notANumber();
    // s is a view of this same buffer, so parseDecimal sees the point.
    out[comma] = '.';
  }
  return parseDecimal(s);
}

QAnyStringView trimmedCellText(QAnyStringView text) {
  if (isUtf16Text(text))
    return trimmedView(QStringView(static_cast<const char16_t*>(text.data()), text.size()));
  // Bytes go through unsigned char because, where char is signed, 0xA0 would widen to 0xFFA0
  // instead of U+00A0. An empty UTF-16 text also comes this way and returns empty.
  const char* p = static_cast<const char*>(text.data());
  qsizetype begin = 0, end = text.size();
  while (begin < end && isTrimSpace(char16_t(static_cast<unsigned char>(p[begin])))) ++begin;
  while (end > begin && isTrimSpace(char16_t(static_cast<unsigned char>(p[end - 1])))) --end;
  return QLatin1StringView(p + begin, end - begin);
}

ReadNumber readNumberCellText(QAnyStringView trimmedText) {
  if (isUtf16Text(trimmedText))
    return readNumberText(QStringView(static_cast<const char16_t*>(trimmedText.data()), trimmedText.size()));
  // Only a digit, a sign, a point or the "inf" words can start a number: most texts stop here
  // before being widened.
  if (trimmedText.size() == 0) return readNumberText(QStringView());
  // Keep this test in step with the one in readNumberText, or the same text would read differently
  // in Latin-1 and in UTF-16.
  const char16_t lead = unitAt(trimmedText, 0);
  if (!isDigit(char(lead < 0x80 ? lead : 0)) && lead != u'+' && lead != u'-' && lead != u'.' &&
      lead != u'i' && lead != u'I')
    return notANumber();
  Utf16Buffer buffer;
  return readNumberText(utf16Text(trimmedText, buffer));
}

bool isMissingCellText(QAnyStringView trimmedText) {
  // The longest token has four units, so longer texts are answered without widening.
  if (trimmedText.size() > 4) return false;
  Utf16Buffer buffer;
  return isMissingTrimmed(utf16Text(trimmedText, buffer));
}

ReadNumber readNumber(const CellView& cell) {
  switch (cell.kind) {
    case CellKind::missing:
      return {};
    case CellKind::number:
      // The default ReadNumber means missing, so a NaN number reads the same as an absent value.
      if (std::isnan(cell.number)) return {};
      return {NumberReading::number, cell.number};
    case CellKind::boolean:
      return {NumberReading::number, cell.boolean ? 1.0 : 0.0};
    case CellKind::vector:
      return notANumber();
    case CellKind::text: {
      const QAnyStringView t = trimmedCellText(cell.text);
      // Must come before parsing, which would call "", "-" or "nan" not-a-number instead of
      // missing.
      if (isMissingCellText(t)) return {};
      return readNumberCellText(t);
    }
  }
  return {};
}

namespace {
void appendVectorText(QString& out, std::span<const double> values, QStringView separator) {
  out += u'[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += separator;
    out += canonicalNumber(values[i]);
  }
  out += u']';
}
}  // namespace

QString cellString(const CellView& cell) {
  switch (cell.kind) {
    case CellKind::missing:
      return QString();
    case CellKind::number:
      return canonicalNumber(cell.number);
    case CellKind::text:
      return cell.text.toString();
    case CellKind::boolean:
      return cell.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case CellKind::vector: {
      QString out;
      appendVectorText(out, cell.vector, u", ");
      return out;
    }
  }
  return QString();
}

std::optional<QString> cellText(const CellView& cell) {
  // Also catches NaN numbers and texts such as "n/a", for which cellString would still return a
  // string.
  if (isMissing(cell)) return std::nullopt;
  if (cell.kind == CellKind::text) return trimmedCellText(cell.text).toString();
  return trimmed(cellString(cell));
}

}  // namespace kelvora
