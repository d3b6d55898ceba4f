/*
 * Pins down how one table cell is interpreted: whether it counts as missing, which number it
 * holds, and how it is written as text. Missing comes first, since a missing cell has neither a
 * number nor a trimmed text. Reading a number then separates a real value, infinities included,
 * from text that merely resembles one. The two text forms differ on purpose: one writes the cell
 * as it stands, the other trims it and gives nothing for a missing cell. The cases are mostly
 * tables of input and expected result, so a new rule usually means a new row.
 */
#include "interface/data/cell_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qt_printers.h"

using namespace kelvora;

namespace {
const double inf = std::numeric_limits<double>::infinity();
// Cases are written as UTF-16 literals so that unusual spaces and signs can be given by code
// point. The text must end in a null, because no length is passed.
CellValue text(const char16_t* t) { return CellValue::ofText(QString::fromUtf16(t)); }
}  // namespace

// Tokens match in any letter case and after trimming, but only as a whole: "-" is missing while
// "--" is not. Zero, false and an empty vector are values; a NaN number is not.
TEST(IsMissing, TokensAndKinds) {
  const struct {
    CellValue cell;
    bool missing;
  } cases[] = {
      {CellValue(), true},
      {CellValue::ofNumber(std::nan("")), true},
      {CellValue::ofNumber(0), false},
      {CellValue::ofBoolean(false), false},
      {CellValue::ofVector({}), false},
      {text(u""), true},
      {text(u"  \t"), true},
      {text(u"NA"), true},
      {text(u"n/a"), true},
      {text(u" ? "), true},
      {text(u"-"), true},
      {text(u"#N/A"), true},
      {text(u"None"), true},
      {text(u"NULL"), true},
      {text(u"nan"), true},
      {text(u"nr"), true},
      {text(u"\u00A0na\u3000"), true},  // every Unicode space is trimmed
      {text(u"\uFEFFnull"), true},
      {text(u"0"), false},
      {text(u"false"), false},
      {text(u"--"), false},
      {text(u"n.a."), false},
      {text(u"\u0130"), false},  // lower-cases to two characters, not a token
  };
  for (const auto& c : cases) EXPECT_EQ(isMissing(c.cell), c.missing) << cellString(c.cell).toStdString();
}

TEST(ReadNumber, Grammar) {
  const double nan = std::nan("");
  // A NaN in the value column marks a text that must be refused. A comma is a decimal sign only
  // with digits on both sides and no exponent, whereas a point may lack digits on one side. Mixing
  // both is refused, so "1.234,5" is never guessed at. Too large an exponent gives an infinity and
  // too small a one gives 0, both still numbers.
  const struct {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"3", 3},
      {u" 1 234,5 ", 1234.5},
      {u"1\u00A0234,5", 1234.5},
      {u"1\u202F234,5", 1234.5},
      {u"3,5", 3.5},
      {u"-3,5", -3.5},
      {u"+2", 2},
      {u".5", 0.5},
      {u"5.", 5},
      {u"1e3", 1000},
      {u"1E-2", 0.01},
      {u"1e999", inf},
      {u"-1e999", -inf},
      {u"1e-999", 0},
      {u"0.000e99999", 0},
      {u"inf", inf},
      {u"+Infinity", inf},
      {u"-Infinity", -inf},
      {u"-INF", -inf},
      {u"1.234,5", nan},
      {u"1,234.5", nan},
      {u"1,5e3", nan},
      {u",5", nan},
      {u"5,", nan},
      {u"3,70 €", nan},
      {u"0x10", nan},
      {u"12%", nan},
      {u"\u22123", nan},  // Unicode minus
      {u"1e", nan},
      {u".", nan},
      {u"+", nan},
      {u"infinite", nan},
      {u"--1", nan},
      {u"1 e3", 1000},  // spaces go wherever they stand
      {u"１", nan},     // full-width digit
  };
  for (const auto& c : cases) {
    const ReadNumber r = readNumber(text(c.text));
    const std::string label = QString::fromUtf16(c.text).toStdString();
    // The marker needs its own branch, since NaN never equals itself and a plain comparison could
    // not succeed.
    if (std::isnan(c.value)) {
      EXPECT_EQ(r.reading, NumberReading::notANumber) << label;
    } else {
      ASSERT_EQ(r.reading, NumberReading::number) << label;
      EXPECT_EQ(r.value, c.value) << label;
    }
  }
}

// Booleans read as 1 and 0, yet a vector is never a number, even with a single element. A NaN is
// missing, while an infinity is a number.
TEST(ReadNumber, OtherKinds) {
  EXPECT_EQ(readNumber(CellValue()).reading, NumberReading::missing);
  EXPECT_EQ(readNumber(text(u"NA")).reading, NumberReading::missing);
  EXPECT_EQ(readNumber(CellValue::ofNumber(std::nan(""))).reading, NumberReading::missing);
  EXPECT_EQ(readNumber(CellValue::ofBoolean(true)).value, 1);
  EXPECT_EQ(readNumber(CellValue::ofBoolean(false)).value, 0);
  EXPECT_EQ(readNumber(CellValue::ofVector({1})).reading, NumberReading::notANumber);
  EXPECT_EQ(readNumber(CellValue::ofNumber(-inf)).value, -inf);
  // Correct rounding of long digit strings.
  EXPECT_EQ(readNumber(text(u"0,1")).value, 0.1);
  // This is 2^53 + 1, halfway between two doubles; the tie goes to the even neighbour, 2^53.
  EXPECT_EQ(readNumber(text(u"9007199254740993")).value, 9007199254740992.0);
}

// A negative zero is written without its sign, and text keeps its outer spaces. A missing cell
// gives an empty string here.
TEST(CellString, EveryKind) {
  EXPECT_EQ(cellString(CellValue()), "");
  EXPECT_EQ(cellString(CellValue::ofNumber(3)), "3");
  EXPECT_EQ(cellString(CellValue::ofNumber(0.5)), "0.5");
  EXPECT_EQ(cellString(CellValue::ofNumber(1e21)), "1e+21");
  EXPECT_EQ(cellString(CellValue::ofNumber(1e-7)), "1e-7");
  EXPECT_EQ(cellString(CellValue::ofNumber(inf)), "Infinity");
  EXPECT_EQ(cellString(CellValue::ofBoolean(true)), "true");
  EXPECT_EQ(cellString(CellValue::ofVector({1, 2.5, -0.0})), "[1, 2.5, 0]");
  EXPECT_EQ(cellString(CellValue::ofVector({})), "[]");
  EXPECT_EQ(cellString(text(u" a ")), " a ");
}

// An empty optional stands for missing, so callers need not compare against an empty string.
// Numbers and booleans give the same words as in the test above.
TEST(CellText, TrimmedOrNone) {
  EXPECT_EQ(cellText(text(u"  Nord ")), std::optional<QString>("Nord"));
  EXPECT_EQ(cellText(text(u" NA ")), std::nullopt);
  EXPECT_EQ(cellText(CellValue()), std::nullopt);
  EXPECT_EQ(cellText(CellValue::ofNumber(2)), std::optional<QString>("2"));
  EXPECT_EQ(cellText(CellValue::ofBoolean(false)), std::optional<QString>("false"));
}
