/*
 * Converts doubles to Base64 text and back bit for bit, with no decimal rounding. Encoding lays
 * all the bytes end to end, then turns each three into four characters; decoding reverses both
 * stages. The intermediate byte buffer is needed because an 8-byte double does not end on a 3-byte
 * group.
 */
#include "interface/documents/weights_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

// The position of a character is its 6-bit value; sextetOf is the inverse and must agree with it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The byte of a double in little-endian order, whatever the processor's order.
std::array<unsigned char, 8> littleEndianBytes(double value) {
  // Shifting the integer value, not reading memory, fixes the order: 1.0 is 0x3FF0000000000000 and
  // gives six zero bytes, then F0, 3F.
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::array<unsigned char, 8> bytes{};
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(bits & 0xFF);
    bits >>= 8;
  }
  return bytes;
}

int sextetOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

bool isAsciiWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

[[noreturn]] void unreadable() {
  throw DocumentFormatError(QStringLiteral("Poids illisibles (base64 invalide)."));
}

}  // namespace

// For example, 1.0 becomes "AAAAAAAA8D8=": two full groups, then two bytes left over. No values
// give an empty text.
QString encodeWeights(std::span<const double> values) {
  std::string bytes;
  bytes.reserve(values.size() * 8);
  for (double v : values) {
    const auto b = littleEndianBytes(v);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  QString out;
  out.reserve(qsizetype((bytes.size() + 2) / 3 * 4));
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to uint8_t comes before widening because char may be signed: F0 would otherwise
    // spread ones over the higher bits.
    const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                            std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
    out += QLatin1Char(kAlphabet[n >> 18 & 63]);
    out += QLatin1Char(kAlphabet[n >> 12 & 63]);
    out += QLatin1Char(kAlphabet[n >> 6 & 63]);
    out += QLatin1Char(kAlphabet[n & 63]);
  }
  // One byte left gives two characters and "==", two bytes give three and "=".
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += QLatin1Char(kAlphabet[n >> 18 & 63]);
    out += QLatin1Char(kAlphabet[n >> 12 & 63]);
    out += rest == 2 ? QLatin1Char(kAlphabet[n >> 6 & 63]) : QLatin1Char('=');
    out += QLatin1Char('=');
  }
  return out;
}

std::vector<double> decodeWeights(const QString& text) {
  // The sextets of the text, white space skipped; padding only at the end.
  std::vector<unsigned char> bytes;
  bytes.reserve(size_t(text.size()) / 4 * 3 + 3);
  std::uint32_t group = 0;
  int held = 0;  // sextets in `group`
  bool padding = false;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (isAsciiWhiteSpace(c)) continue;
    // Padding adds no bits; `held` alone tells how many bytes the last group carries.
    if (c == u'=') {
      padding = true;
      continue;
    }
    const int sextet = sextetOf(c);
    // A character outside the alphabet, or data after the padding.
    if (sextet < 0 || padding) unreadable();
    group = group << 6 | std::uint32_t(sextet);
    if (++held == 4) {
      bytes.push_back(static_cast<unsigned char>(group >> 16));
      bytes.push_back(static_cast<unsigned char>(group >> 8));
      bytes.push_back(static_cast<unsigned char>(group));
      group = 0;
      held = 0;
    }
  }
  if (held == 1) unreadable();  // one dangling character carries less than a byte
  // Two characters hold 12 bits, of which the low 4 are filler; three hold 18, with 2 of filler.
  // "8D8" thus yields F0 and 3F.
  if (held == 2) bytes.push_back(static_cast<unsigned char>(group >> 4));
  if (held == 3) {
    bytes.push_back(static_cast<unsigned char>(group >> 10));
    bytes.push_back(static_cast<unsigned char>(group >> 2));
  }
  // Empty text passes this test and gives an empty vector.
  if (bytes.size() % 8 != 0) throw DocumentFormatError(QStringLiteral("Poids tronqués."));
  std::vector<double> values(bytes.size() / 8);
  for (size_t k = 0; k < values.size(); ++k) {
    std::uint64_t bits = 0;
    // Byte 7 goes in first and ends up highest, undoing littleEndianBytes.
    for (int b = 7; b >= 0; --b) bits = bits << 8 | bytes[k * 8 + size_t(b)];
    values[k] = std::bit_cast<double>(bits);
  }
  return values;
}

}  // namespace kelvora
