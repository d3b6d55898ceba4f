/*
 * Turns lists of doubles into base64 text and back, and checks that nothing is lost on the way.
 * Encoding is pinned to exact strings, then round trips compare sizes, signs and bits, and
 * decoding alone is given loosely written and broken text. Bad text is refused with a
 * DocumentFormatError whose message separates invalid base64 from a byte count that is not a
 * multiple of eight.
 */
#include "interface/documents/weights_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/shell/core/errors.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

TEST(WeightsText, LittleEndianDoublesInStandardBase64) {
  // 1.0 is 3F F0 00 .. 00; little-endian puts 3F last. -2.5 is C0 04 00 .. 00.
  EXPECT_EQ(encodeWeights(std::vector<double>{1.0}), QStringLiteral("AAAAAAAA8D8="));
  // The values form one byte stream, with no padding between them: 16 bytes give 24 characters
  // ending in "==", where 8 bytes give 12 ending in "=".
  EXPECT_EQ(encodeWeights(std::vector<double>{1.0, -2.5}), QStringLiteral("AAAAAAAA8D8AAAAAAAAEwA=="));
  EXPECT_EQ(encodeWeights(std::vector<double>{}), QString());
}

TEST(WeightsText, EveryBitPatternComesBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values{0.0,   -0.0, 0.1,  -1e-300,    std::numeric_limits<double>::denorm_min(),
                                   1e308, inf,  -inf, 123456.789, 3.0};
  for (size_t n = 0; n <= values.size(); ++n) {
    const std::vector<double> part(values.begin(), values.begin() + long(n));
    const QString text = encodeWeights(part);
    // Three bytes take four characters, rounded up: n = 1 gives 4 * (10 / 3) = 12, n = 2 gives 24,
    // n = 0 gives 0.
    EXPECT_EQ(text.size(), qsizetype(4 * ((8 * n + 2) / 3))) << n;
    const std::vector<double> back = decodeWeights(text);
    ASSERT_EQ(back.size(), n);
    // 0.0 and -0.0 compare equal, so the vector comparison below would not notice a lost sign.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(std::signbit(back[i]), std::signbit(part[i])) << i;
    EXPECT_EQ(back, part);
  }
  // NaN keeps its payload bits.
  const double nan = std::nan("7");
  const double back = decodeWeights(encodeWeights(std::vector<double>{nan})).at(0);
  // A NaN is unequal to itself, so the bits are compared instead of the values.
  EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(nan));
}

TEST(WeightsText, WhiteSpaceAndMissingPaddingAreAccepted) {
  const std::vector<double> expected{1.0, -2.5};
  EXPECT_EQ(decodeWeights(QStringLiteral(" AAAAAAAA\n8D8AAAA\tAAAAEwA\r\n")), expected);
  EXPECT_EQ(decodeWeights(QStringLiteral("AAAAAAAA8D8AAAAAAAAEwA")), expected);
  EXPECT_EQ(decodeWeights(QStringLiteral("AAAAAAAA8D8")), std::vector<double>{1.0});
}

TEST(WeightsText, RefusalsNameTheirCause) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"AAAAAAAA8D8*", "Poids illisibles (base64 invalide)."},   // outside the alphabet
      {"AAAAAAAA-D8=", "Poids illisibles (base64 invalide)."},   // the URL-safe alphabet is not ours
      {"AAAAAAAA8D8=A", "Poids illisibles (base64 invalide)."},  // data after the padding
      {"AAAAAAAA8D8AA", "Poids illisibles (base64 invalide)."},  // one dangling character
      {"AAAAAAAAAAAA", "Poids tronqués."},                       // 9 bytes
      {"AAAA", "Poids tronqués."},                               // 3 bytes
      {"AAAAAAAA8D8AAAAAAAAEwA=\xC3\xA9", "Poids illisibles (base64 invalide)."},  // a non-ASCII letter
  };
  // Another exception type is not caught here and would fail the test.
  for (const auto& c : cases) {
    try {
      decodeWeights(QString::fromUtf8(c.text));
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const DocumentFormatError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.text;
    }
  }
  // Empty text is no truncation: it is the encoding of an empty list.
  EXPECT_TRUE(decodeWeights(QString()).empty());
}

}  // namespace
}  // namespace kelvora
