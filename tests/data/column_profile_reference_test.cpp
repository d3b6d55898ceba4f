// The fast profiler against the plain rules (profileColumnReference: a map of cellTexts in
// order of first appearance, a sorted copy for the median), first on a table of small
// columns that each show one rule, then on columns built to reach every shortcut the
// profiler takes: values beyond its small dictionaries, frequent values that come back once
// it has stopped looking them up, numbers written in many ways, both zeros, mixed kinds.
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "interface/data/column_profile.h"
#include "interface/shell/core/number_text.h"
#include "profile_expectations.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// A decimal written one of the ways data files write them: sign or not, point or comma,
// leading zeros, spaces around, or not a plain decimal at all.
QString decimalText(std::mt19937& rng, int value) {
  const int whole = value / 100, cents = value % 100;
  switch (rng() % 10) {
    case 0:
      return QStringLiteral("%1.%2").arg(whole).arg(cents, 2, 10, QChar('0'));
    case 1:
      return QStringLiteral("-%1,%2").arg(whole).arg(cents, 2, 10, QChar('0'));
    case 2:
      return QStringLiteral("+%1").arg(value);
    case 3:
      return QStringLiteral("0%1,%2").arg(whole).arg(cents);
    case 4:
      return QStringLiteral(" %1,%2 ").arg(whole).arg(cents, 2, 10, QChar('0'));
    case 5:
      return QStringLiteral("%1e2").arg(whole);
    case 6:
      return rng() % 2 ? QStringLiteral("-0") : QStringLiteral("-0,00");
    default:
      return QStringLiteral("%1,%2").arg(whole).arg(cents, 2, 10, QChar('0'));
  }
}

// Mostly rare values, with a few frequent ones among them: the frequent ones are counted
// early, and come back long after the rare ones have filled any small table of values.
int skewed(std::mt19937& rng, int rare) { return rng() % 5 == 0 ? int(rng() % 6) : 6 + int(rng() % rare); }

CellValue styledCell(std::mt19937& rng, int style, int rare) {
  if (rng() % 40 == 0) return rng() % 2 ? CellValue() : CellValue::ofText(rng() % 2 ? "NA" : " ");
  switch (style) {
    case 0:
      return CellValue::ofText(decimalText(rng, skewed(rng, rare)));
    case 1: {
      const int v = skewed(rng, rare);
      return CellValue::ofText(v % 7 == 0 ? QStringLiteral("Mot%1 ").arg(v) : QStringLiteral("mot%1").arg(v));
    }
    case 2: {  // numbers, texts of numbers and words together
      const int v = skewed(rng, rare);
      switch (rng() % 8) {
        case 0:
          return CellValue::ofText(QString::number(v));
        case 1:
          return CellValue::ofText("x" + QString::number(v % 9));
        case 2:
          return CellValue::ofNumber(rng() % 2 ? 0.0 : -0.0);
        case 3:
          return CellValue::ofNumber(rng() % 2 ? std::numeric_limits<double>::infinity()
                                               : std::numeric_limits<double>::quiet_NaN());
        default:
          return CellValue::ofNumber(v / 8.0 - 40);
      }
    }
    case 3: {  // yes/no words and values
      static const char* const words[] = {"oui", "Non", "TRUE", "false", "vrai", "faux", "yes", "no"};
      return rng() % 3 ? CellValue::ofText(words[rng() % 8]) : CellValue::ofBoolean(rng() % 2);
    }
    case 4: {  // vectors among numbers
      if (rng() % 4) return CellValue::ofNumber(double(skewed(rng, rare)));
      return CellValue::ofVector(std::vector<double>(rng() % 3 + 1, 0.5 * double(rng() % 5)));
    }
    default:  // both zeros and a few values, as numbers and as texts
      return rng() % 2 ? CellValue::ofNumber(rng() % 3 ? 0.0 : -0.0)
                       : CellValue::ofText(rng() % 3 ? QStringLiteral("-0") : QString::number(rng() % 4));
  }
}

}  // namespace

// One column of CSV texts per case, the case named after the rule it shows.
struct RuleCase {
  const char* rule;
  std::vector<QString> cells;
};

const std::vector<RuleCase> kRuleCases = {
    {"EmptyColumnHasNoKind", {"", "NA", " ", "null"}},
    {"CommaIsDecimalOnlyBetweenDigits", {"3,5", "1,25", ",5", "7,", "2"}},
    {"SpacesAroundANumberAreTrimmed", {" 3,5", "3,5 ", "3.5", "+3.5", "-0", "0"}},
    {"EightyPercentNumbersMakeANumberColumn", {"1", "2", "3", "4", "x", "5", "6", "7", "8", "y"}},
    {"InfinitiesCountAsNumbersNotInTheSummary", {"inf", "-Infinity", "1", "2,5", "NA"}},
    {"YesNoWordsInAnyCaseMakeABoolean", {"oui", "NON", "True", "faux", "yes", "No"}},
    {"FewShortValuesMakeACategory", {"nord", "sud", "Nord", "nord ", "est", "sud"}},
    {"LongValuesMakeAText", {QString(45, u'a'), QString(41, u'b'), "c"}},
    {"TopValuesTieInOrderOfFirstAppearance", {"b", "a", "c", "a", "b", "d", "e", "f", "g", "h", "i", "j"}},
    {"BothZerosAreOneValue", {"0", "-0", "0,0", "+0", "-0.0"}},
    {"LeadingZerosKeepTheirText", {"007", "7", "07,50", "7.5"}},
    {"InvalidSamplesAreTheFirstFiveRaw",
     {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9", "10", "11", "12", "13",
      "14", "15", "16", "17", "18", "19", "20", " a", "b", "c",  "d",  "e",  "f"}},
    {"NonAsciiTextsAndLookAlikes", {"été", "ete", "Été", "\u00e9t\u00e9", "\uFEFF1", "１"}},
};

TEST(ProfileReference, EachRuleGivesTheSameProfileBothWays) {
  for (const RuleCase& c : kRuleCases) {
    std::vector<std::vector<CellValue>> rows;
    for (const QString& text : c.cells) rows.push_back({CellValue::ofText(text)});
    const Table table = Table::fromRows("t.csv", "csv", {c.rule}, rows);
    const ColumnProfile want = profileColumnReference(table, 0);
    expectSameProfile(profileColumn(table, 0), want, c.rule);
    expectSameProfile(profileTable(table).front(), want, c.rule);
  }
}

TEST(ProfileReference, EveryFigureMatchesThePlainRules) {
  // 6 styles x 3 sizes of rare values; long enough that the profiler's small tables fill up
  // and it stops looking frequent values up there.
  std::mt19937 rng(20261215);
  for (const int rows : {7, 301, 5000}) {
    QStringList columns;
    std::vector<std::vector<CellValue>> cells(static_cast<size_t>(rows));
    for (int style = 0; style < 6; ++style)
      for (const int rare : {3, 60, 4000}) {
        columns << QStringLiteral("s%1r%2").arg(style).arg(rare);
        for (auto& row : cells) row.push_back(styledCell(rng, style, rare));
      }
    const Table table = Table::fromRows("t.json", "json", columns, cells);
    const std::vector<ColumnProfile> all = profileTable(table);
    ASSERT_EQ(all.size(), size_t(columns.size()));
    for (qsizetype c = 0; c < columns.size(); ++c) {
      const ColumnProfile want = profileColumnReference(table, c);
      expectSameProfile(all[size_t(c)], want, "profileTable");
      expectSameProfile(profileColumn(table, c), want, "profileColumn");
    }
  }
}

TEST(ProfileReference, MedianOfEvenAndOddCountsWithTiesAndBothZeros) {
  // Rows of numbers: each list is one column's finite numbers in row order.
  const std::vector<std::vector<double>> cases = {
      {5, 1, 3},
      {4, 1, 3, 2},
      {2, 2, 2, 1},
      {1, 2, 2, 2},
      {-3.5, -1e300, 7, 1e-300},
      {0.0, -0.0, 1, -1},
      {-0.0, -0.0, 0.0, 5.0},
      {-2, -2, -1, -1, 0},
      {1, 1, 1, 1, 1, 1, 1},
      {-7, 8},
  };
  for (const auto& numbers : cases) {
    std::vector<std::vector<CellValue>> rows;
    for (double x : numbers) rows.push_back({CellValue::ofNumber(x)});
    for (int i = 0; i < 300; ++i)
      rows.push_back({CellValue::ofNumber(double(i % 7) - 3)});  // past a small sort
    const Table table = Table::fromRows("t.json", "json", {"n"}, rows);
    expectSameProfile(profileColumn(table, 0), profileColumnReference(table, 0), "median");
  }
}

TEST(ProfileReference, ManyRareValuesInShuffledRows) {
  // Some 24 000 distinct values, each in one to three rows spread over the column: many of
  // them share the hash bits the profiler sorts by, with their rows alternating.
  std::mt19937 rng(16122026);
  std::vector<int> values;
  for (int v = 0; v < 24000; ++v) values.insert(values.end(), size_t(1 + v % 3), v);
  std::shuffle(values.begin(), values.end(), rng);
  std::vector<std::vector<CellValue>> rows;
  for (const int v : values) {
    const QString decimal = QStringLiteral("%1,%2").arg(v / 100 - 120).arg(v % 100, 2, 10, QChar('0'));
    rows.push_back({CellValue::ofText(decimal), CellValue::ofNumber(v / 4.0 - 3000),
                    CellValue::ofText(QStringLiteral("mot%1").arg(v))});
  }
  const Table table = Table::fromRows("t.json", "json", {"decimal", "number", "word"}, rows);
  const std::vector<ColumnProfile> all = profileTable(table);
  for (qsizetype c = 0; c < 3; ++c)
    expectSameProfile(all[size_t(c)], profileColumnReference(table, c), "rare values");
}

TEST(ProfileReference, MedianOverSpansOfEveryWidth) {
  // Numbers from one repeated value to spans across the whole range of doubles, so that the
  // first digit of the median's selection is taken at every position.
  for (const double step : {0.0, 1e-310, 1e-12, 0.01, 1.0, 3.0, 1e6, 1e150, 1e300}) {
    for (const double centre : {-1.0, 0.0, 1234.5}) {
      std::vector<std::vector<CellValue>> rows;
      for (int i = 0; i < 2001; ++i)
        rows.push_back({CellValue::ofNumber(centre + step * double((i * 7919) % 2001 - 1000))});
      const Table table = Table::fromRows("t.json", "json", {"n"}, rows);
      expectSameProfile(profileColumn(table, 0), profileColumnReference(table, 0), "span");
      rows.pop_back();  // an even count
      const Table even = Table::fromRows("t.json", "json", {"n"}, rows);
      expectSameProfile(profileColumn(even, 0), profileColumnReference(even, 0), "span, even");
    }
  }
}
