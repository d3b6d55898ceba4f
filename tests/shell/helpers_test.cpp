/*
 * Pins down the exact text produced by the shell's helpers: numbers in canonical and French form,
 * trimming, lower case, sorting, hashing, error messages and JSON. Most tests compare literal
 * inputs with literal outputs, so a change of one character in a display format shows up here. The
 * number tests run again under each locale of `test::kNumberLocales`, because the result must not
 * follow the decimal sign of the C locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/shell/core/errors.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/json_text.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/sha256.h"
#include "interface/shell/core/text.h"
#include "c_locale.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {
const double inf = std::numeric_limits<double>::infinity();
// Narrow no-break space, the thousands separator expected below; named because it looks like an
// ordinary space in an editor.
const QString nnbsp(QChar(0x202F));
}  // namespace

// The digits are the shortest that read back as the same double, hence 0.30000000000000004. Plain
// layout runs from 1e-6 to just under 1e21: 1e20 is written out in full, while 1e21 and 1e-7 take
// an exponent. Negative zero loses its sign.
TEST(CanonicalNumber, FollowsJavaScriptLayout) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {3, "3"},
      {0.5, "0.5"},
      {-0.0, "0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},
      {1e-6, "0.000001"},
      {1.5e-10, "1.5e-10"},
      {123456789, "123456789"},
      {-2.5e30, "-2.5e+30"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {std::nan(""), "NaN"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123.456, "123.456"},
  };
  // `set` lives for one turn of the loop, so each pass over the table has its own locale.
  for (const char* locale : test::kNumberLocales) {
    const test::CLocale set(locale);
    for (const auto& c : cases) EXPECT_EQ(canonicalNumber(c.x).toStdString(), c.text) << c.text << " " << locale;
  }
}

// `d` is the largest number of decimals: the plain form drops trailing zeros, while the exponent
// form keeps two decimals. The form is chosen before rounding: 999999.9996 is still under a
// million, so it stays plain though it rounds to 1 000 000. At the small end the limit is 10^-d:
// 0.0001 takes an exponent with d = 3, but 0.00012345 with d = 4 stays plain.
TEST(FormatNumber, FrenchDecimalsGroupingAndExponents) {
  const struct {
    std::optional<double> x;
    int d;
    QString text;
  } cases[] = {
      {std::nullopt, 3, "-"},
      {std::nan(""), 3, "NaN"},
      {inf, 3, "+∞"},
      {-inf, 3, "-∞"},
      {1234.5, 3, "1" + nnbsp + "234,5"},
      {1230000, 3, "1,23e+6"},
      {0.0001, 3, "1,00e-4"},
      {0.001, 3, "0,001"},
      {0, 3, "0"},
      {2.0005, 3, "2,001"},  // exact binary value is above the half
      {999999.9996, 3, "1" + nnbsp + "000" + nnbsp + "000"},
      {-12.3456, 2, "-12,35"},
      {0.5, 0, "5,00e-1"},  // below 10^-d: exponent form
      {-1234567.0, 3, "-1,23e+6"},
      {1125000, 3, "1,13e+6"},  // halves go up in the exponent form
      {0.00012345, 4, "0,0001"},
  };
  for (const char* locale : test::kNumberLocales) {
    const test::CLocale set(locale);
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.x, c.d), c.text) << c.text.toStdString() << " " << locale;
  }
}

// Percentages start from a ratio and show one decimal unless told otherwise: 0.12345 with 2 gives
// 12.345, shown as 12,35. Infinity becomes a dash here, whereas `formatNumber` writes the sign ∞.
TEST(FormatPercentCountDuration, Examples) {
  for (const char* locale : test::kNumberLocales) {
    const test::CLocale set(locale);
    EXPECT_EQ(formatPercent(0.875), "87,5 %");
    EXPECT_EQ(formatPercent(1), "100,0 %");
    EXPECT_EQ(formatPercent(0.12345, 2), "12,35 %");
    EXPECT_EQ(formatPercent(std::nullopt), "-");
    EXPECT_EQ(formatPercent(inf), "-");
    EXPECT_EQ(formatPercent(123.456, 0), "12346 %");  // no grouping in percentages
    EXPECT_EQ(formatCount(1234567.5), "1" + nnbsp + "234" + nnbsp + "568");
    EXPECT_EQ(formatCount(999.4), "999");
    EXPECT_EQ(formatDuration(999.4), "999 ms");
    EXPECT_EQ(formatDuration(1000), "1,0 s");
    EXPECT_EQ(formatDuration(12345), "12,3 s");
    // 65 000 ms are 1 min and 5 s, with the seconds padded to two digits. Hours are not formed, so
    // 3 600 000 ms stay 60 min.
    EXPECT_EQ(formatDuration(65000), "1 min 05 s");
    EXPECT_EQ(formatDuration(3600000), "60 min 00 s");
  }
}

TEST(FormatValue, EveryKind) {
  EXPECT_EQ(formatValue(QVariant()), "∅ (manquante)");
  EXPECT_EQ(formatValue(QVariant(2.5)), "2,5");
  EXPECT_EQ(formatValue(QVariant(true)), "true");
  EXPECT_EQ(formatValue(QVariant(QStringLiteral("chat"))), "« chat »");
  // Text loses its guillemets inside a list, and items are parted by semicolons since the comma is
  // the decimal sign.
  QVariantList shortList{1.5, QStringLiteral("a")};
  EXPECT_EQ(formatValue(shortList), "[1,5 ; a]");
  // With 14 items, the first twelve (0 to 11) are shown, then an ellipsis and the full count.
  QVariantList longList;
  for (int i = 0; i < 14; ++i) longList << double(i);
  EXPECT_EQ(formatValue(longList), "[0 ; 1 ; 2 ; 3 ; 4 ; 5 ; 6 ; 7 ; 8 ; 9 ; 10 ; 11 ; … (14)]");
}

TEST(Trim, RemovesTheProgramsWhiteSpaceOnly) {
  // Includes U+FEFF, the line and paragraph separators and wide spaces. The space between a and b
  // must survive.
  const QString spaces = QString::fromUtf16(u"\t\v\f \u00A0\uFEFF\u2003\u3000\n\r\u2028\u2029");
  EXPECT_EQ(trimmed(spaces + "a b" + spaces), "a b");
  // U+0085 (next line) is not white space here, unlike QString::trimmed.
  const QString nel = QString(QChar(0x85)) + "x";
  EXPECT_EQ(trimmed(nel), nel);
  EXPECT_TRUE(isBlank(spaces));
  EXPECT_FALSE(isBlank(nel));
}

// A capital sigma at the end of a word becomes ς, not σ. The dotted capital İ becomes two code
// units, so the result can be longer than the input.
TEST(LowerCase, UnicodeDefaultMappingWithFinalSigma) {
  EXPECT_EQ(lowerCased("NaN"), "nan");
  EXPECT_EQ(lowerCased(QStringLiteral("ÉTÉ")), QStringLiteral("été"));
  EXPECT_EQ(lowerCased(QStringLiteral("ΟΔΟΣ")), QStringLiteral("οδος"));
  EXPECT_EQ(lowerCased(QStringLiteral("İ")), QString::fromUtf16(u"i\u0307"));
}

TEST(FrenchCollation, AccentsCaseAndNumbers) {
  QStringList words{"etf", QStringLiteral("été"), "Ete", "ete"};
  std::sort(words.begin(), words.end(),
            [](const QString& a, const QString& b) { return frenchCompare(a, b) < 0; });
  // Base letters decide first, so etf comes last; accents come next and case last, with lower case
  // ahead.
  EXPECT_EQ(words, (QStringList{"ete", "Ete", QStringLiteral("été"), "etf"}));
  // The third argument compares runs of digits as numbers: 2 comes before 10 with it, and after 10
  // without it, since the character 2 follows 1.
  EXPECT_LT(frenchCompare("2", "10", true), 0);
  EXPECT_GT(frenchCompare("2", "10", false), 0);
  EXPECT_LT(frenchCompare("nord", "Nord"), 0);
}

TEST(Sha256, HexOfUtf8) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A hint is joined to its message by a space. The sandbox error arrives as an `exception_ptr`, and
// its code, timeout, stays out of the text.
TEST(ErrorText, ImportHintsAndOthers) {
  EXPECT_EQ(errorText(ImportError("Fichier vide.", QStringLiteral("Choisissez un autre fichier."))),
            "Fichier vide. Choisissez un autre fichier.");
  EXPECT_EQ(errorText(ImportError("Fichier vide.")), "Fichier vide.");
  EXPECT_EQ(errorText(StepError("valeur manquante")), "valeur manquante");
  EXPECT_EQ(errorText(std::make_exception_ptr(SandboxError("timeout", "trop long"))), "trop long");
  EXPECT_EQ(errorText(std::runtime_error("boom")), "boom");
}

TEST(JsonText, CompactWithCanonicalNumbers) {
  Json v = Json::object();
  v["b"] = 1e-7;
  // Whole doubles lose their decimal part, and NaN becomes null because JSON has no such number.
  // Members keep their insertion order, b before a.
  v["a"] = Json::array({1.0, 0.5, std::nan(""), "x\"\n", true, nullptr});
  v["n"] = 42;
  EXPECT_EQ(writeJson(v), R"({"b":1e-7,"a":[1,0.5,null,"x\"\n",true,null],"n":42})");
}

TEST(JsonText, NestingDeeperThanAnyStackIsWritten) {
  // A test value typed by a learner: 300 000 levels of lists and records, read without
  // recursion, must be written back without recursion too.
  constexpr int kDepth = 300000;
  // Even levels open a list and odd ones a record; two levels would give [0,{"k":[]}]. The text is
  // already compact, so it can be compared as it stands.
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += i % 2 ? "{\"k\":" : "[0,";
  text += "[]";
  for (int i = kDepth - 1; i >= 0; --i) text += i % 2 ? '}' : ']';
  EXPECT_EQ(writeJson(Json::parse(text)), text);
}
