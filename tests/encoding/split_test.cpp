/*
 * Checks how splitRows divides table rows into training, validation and test parts, and how rowKey
 * builds the text that decides whether two rows are duplicates. Small tables are built with a
 * chosen identity column, split under various settings, and the parts compared with sizes worked
 * out by hand or counted again in the test. The tests cover rounding, repeatability for a given
 * seed, class proportions and the grouping of identical rows. Most of them go through
 * expectPartition, so that no row is lost or used twice.
 */
#include "interface/encoding/split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "interface/shell/core/errors.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// A table whose column 0 holds the given texts (identity) and column 1 the row number.
Table tableOf(const QStringList& identity) {
  std::vector<std::vector<CellValue>> rows;
  for (qsizetype i = 0; i < identity.size(); ++i)
    rows.push_back({CellValue::ofText(identity[i]), CellValue::ofNumber(double(i))});
  return Table::fromRows("t.csv", "csv", {"x", "n"}, rows);
}

QStringList distinctTexts(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QStringLiteral("r%1").arg(i);
  return out;
}

std::vector<qsizetype> allRows(qsizetype n) {
  std::vector<qsizetype> rows(static_cast<size_t>(n));
  std::iota(rows.begin(), rows.end(), 0);
  return rows;
}

// Stratification is turned off so that sizes depend on the three proportions alone. Grouping of
// duplicates keeps its default, which is on.
SplitSettings plain(double train = 0.7, double validation = 0.15, double test = 0.15) {
  SplitSettings s;
  s.train = train;
  s.validation = validation;
  s.test = test;
  s.stratify = false;
  return s;
}

// The three parts are ascending and together hold every row exactly once.
void expectPartition(const SplitResult& r, const std::vector<qsizetype>& rows) {
  for (const auto* part : {&r.train, &r.validation, &r.test})
    EXPECT_TRUE(std::is_sorted(part->begin(), part->end()));
  // Joining the parts and sorting them must give back the input list. A lost row, a repeated row
  // or a foreign one would each make the vectors differ. The input itself must therefore be
  // ascending.
  std::vector<qsizetype> all = r.train;
  all.insert(all.end(), r.validation.begin(), r.validation.end());
  all.insert(all.end(), r.test.begin(), r.test.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, rows);
}

// Rows are compared on column 0 alone. Column 1 holds the row number, so including it would make
// every row unique and hide the duplicates.
const std::vector<qsizetype> identity{0};

}  // namespace

TEST(SplitRows, SizesFollowTheRoundedCuts) {
  const struct {
    int rows;
    double train, validation, test;
    // Sizes are differences between rounded cumulative cuts, not separately rounded shares. For 3
    // rows the cuts are round(2.1) = 2 and round(2.55) = 3, which gives 2, 1 and 0: a small table
    // can leave the test part empty. Proportions of 7, 1.5 and 1.5 are divided by their sum, 10,
    // and so behave like 0.7, 0.15 and 0.15.
    size_t sizes[3];
  } cases[] = {
      {100, 0.7, 0.15, 0.15, {70, 15, 15}}, {10, 0.7, 0.15, 0.15, {7, 2, 1}},  // cut2 = round(8.5) = 9
      {3, 0.7, 0.15, 0.15, {2, 1, 0}},      {10, 7, 1.5, 1.5, {7, 2, 1}},     {10, 1, 0, 0, {10, 0, 0}},
      {4, 0.5, 0.5, 0, {2, 2, 0}},
  };
  for (const auto& c : cases) {
    const Table t = tableOf(distinctTexts(c.rows));
    const auto rows = allRows(c.rows);
    const SplitResult r = splitRows(t, rows, identity, plain(c.train, c.validation, c.test));
    EXPECT_EQ(r.train.size(), c.sizes[0]) << c.rows;
    EXPECT_EQ(r.validation.size(), c.sizes[1]) << c.rows;
    EXPECT_EQ(r.test.size(), c.sizes[2]) << c.rows;
    expectPartition(r, rows);
  }
}

TEST(SplitRows, SameInputsSameParts) {
  const Table t = tableOf(distinctTexts(100));
  const auto rows = allRows(100);
  const SplitResult a = splitRows(t, rows, identity, plain());
  const SplitResult b = splitRows(t, rows, identity, plain(7, 1.5, 1.5));  // proportions are relative
  EXPECT_EQ(a.train, b.train);
  EXPECT_EQ(a.validation, b.validation);
  EXPECT_EQ(a.test, b.test);
  SplitSettings other = plain();
  // With the same rows and proportions, the seed alone must change which rows are drawn for
  // training.
  other.seed = 1235;
  EXPECT_NE(splitRows(t, rows, identity, other).train, a.train);
  // Only the listed rows are divided.
  const std::vector<qsizetype> some{1, 5, 9, 40, 41, 42, 77, 90, 98, 99};
  // The parts hold row numbers of the table, not positions in the list passed in, so they can be
  // compared with the list directly.
  expectPartition(splitRows(t, some, identity, plain()), some);
}

TEST(SplitRows, InvalidProportions) {
  const Table t = tableOf(distinctTexts(5));
  // The training share must be above zero, while validation and test may be zero, as in the sizes
  // test. The case -1, 3, 0 has a positive sum, so checking the sum alone would not be enough; NaN
  // must be refused too.
  for (const SplitSettings& s :
       {plain(0, 0.5, 0.5), plain(0, 0, 0), plain(-1, 3, 0), plain(std::nan(""), 1, 1)}) {
    try {
      splitRows(t, allRows(5), identity, s);
      ADD_FAILURE() << s.train;
    } catch (const KelvoraError& e) {
      EXPECT_EQ(e.message(), "Proportions de séparation invalides");
    }
  }
}

TEST(SplitRows, StratifiedKeepsClassProportions) {
  const Table t = tableOf(distinctTexts(100));
  QStringList classes;
  for (int i = 0; i < 100; ++i) classes << (i % 5 < 3 ? "a" : "b");  // 60 a, 40 b, interleaved
  // The default settings leave stratification on, and it takes effect once classes are passed.
  SplitSettings s;
  const SplitResult r = splitRows(t, allRows(100), identity, s, classes);
  auto count = [&](const std::vector<qsizetype>& part, const QString& c) {
    return std::count_if(part.begin(), part.end(), [&](qsizetype row) { return classes[row] == c; });
  };
  // Each class is cut on its own. For the 60 a, the cuts at 42 and 51 give 42 training and 9
  // validation rows; for the 40 b, the cuts at 28 and 34 give 28 and 6.
  EXPECT_EQ(count(r.train, "a"), 42);
  EXPECT_EQ(count(r.train, "b"), 28);
  EXPECT_EQ(count(r.validation, "a"), 9);
  EXPECT_EQ(count(r.validation, "b"), 6);
  // Without classes the same settings make one stratum.
  const SplitResult unstratified = splitRows(t, allRows(100), identity, s);
  EXPECT_EQ(unstratified.train, splitRows(t, allRows(100), identity, plain()).train);
}

TEST(SplitRows, IdenticalRowsStayTogether) {
  QStringList texts = distinctTexts(15);
  // Each insertion lands beyond the previous ones, so the copies end up in rows 0, 3, 6, 9 and 12
  // of a table of 20.
  for (int i = 0; i < 5; ++i) texts.insert(i * 3, "pareil");
  const Table t = tableOf(texts);
  const auto rows = allRows(texts.size());
  std::vector<qsizetype> copies;
  for (qsizetype i = 0; i < texts.size(); ++i)
    if (texts[i] == "pareil") copies.push_back(i);

  // Several seeds are tried, because with a single one the copies could land together by chance.
  for (double seed : {1.0, 2.0, 3.0, 1234.0}) {
    SplitSettings s = plain();
    s.seed = seed;
    const SplitResult r = splitRows(t, rows, identity, s);
    // All the copies are counted, the first included: 5, not 4.
    EXPECT_EQ(r.duplicateRows, 5);
    EXPECT_EQ(r.crossSplitDuplicates, 0);
    int partsWithCopies = 0;
    // Each part adds at most one, however many copies it holds, so a total of 1 means the group
    // was not divided.
    for (const auto* part : {&r.train, &r.validation, &r.test})
      partsWithCopies +=
          std::any_of(part->begin(), part->end(), [&](qsizetype row) { return texts[row] == "pareil"; });
    EXPECT_EQ(partsWithCopies, 1) << seed;
    expectPartition(r, rows);
  }

  // Without grouping, copies may spread: each copy outside the first part that holds one
  // (in the order training, validation, test) counts once.
  bool spread = false;
  for (double seed = 1; seed <= 20; ++seed) {
    SplitSettings s = plain();
    s.groupDuplicates = false;
    s.seed = seed;
    const SplitResult r = splitRows(t, rows, identity, s);
    // With grouping off this count stays at zero even though five equal rows exist; the copies
    // then show up in crossSplitDuplicates.
    EXPECT_EQ(r.duplicateRows, 0);
    // -1 means that no part holding a copy has been met yet, so later parts cannot overwrite the
    // first count.
    qsizetype firstPartCopies = -1;
    for (const auto* part : {&r.train, &r.validation, &r.test}) {
      const auto n =
          std::count_if(part->begin(), part->end(), [&](qsizetype row) { return texts[row] == "pareil"; });
      if (n > 0 && firstPartCopies < 0) firstPartCopies = n;
    }
    // With 3 copies in training, none in validation and 2 in test, the first count is 3 and the
    // expected result is 5 - 3 = 2.
    EXPECT_EQ(r.crossSplitDuplicates, 5 - firstPartCopies) << seed;
    spread = spread || r.crossSplitDuplicates > 0;
  }
  // At least one seed must spread the copies; otherwise the check above would just have compared 0
  // with 5 - 5 each time.
  EXPECT_TRUE(spread);
}

TEST(RowKey, JoinsUntrimmedCellStrings) {
  const Table t =
      Table::fromRows("t.json", "json", {"a", "b", "c"},
                      {{CellValue::ofText(" NA"), CellValue::ofNumber(2.5), CellValue::ofVector({1, 2})},
                       {CellValue::ofText(""), CellValue(), CellValue::ofBoolean(true)}});
  const QChar sep(0x241F);
  // The leading space of " NA" is kept and the text is not taken for a missing value. The vector
  // is written in brackets, with a comma and a space between its numbers.
  EXPECT_EQ(rowKey(t, 0, {0, 1, 2}), " NA" + QString(sep) + "2.5" + sep + "[1, 2]");
  // The key follows the order of the column list, not that of the table. The empty text and the
  // missing cell both add nothing, so the key ends with two separators in a row.
  EXPECT_EQ(rowKey(t, 1, {2, 0, 1}), "true" + QString(sep) + sep);
  EXPECT_NE(rowKey(t, 0, {0}), rowKey(t, 1, {0}));
}

// Duplicates are rows whose joined keys are equal, whatever the kinds of their cells: the
// grouping must agree with comparing the texts of rowKey.
TEST(SplitRows, DuplicatesFollowTheKeyTextsAcrossKinds) {
  const QString sep(QChar(0x241F));
  // No case states whether its two rows are duplicates: the expectation is taken from rowKey. In
  // the separator case both rows join to the same text, a, b and c with separators between them,
  // although their cells differ, so they count as duplicates.
  const struct {
    const char* name;
    std::vector<std::vector<CellValue>> rows;  // two columns each
  } cases[] = {
      {"text 3 and number 3", {{CellValue::ofText("3"), CellValue()}, {CellValue::ofNumber(3), CellValue()}}},
      {"-0 and 0", {{CellValue::ofNumber(-0.0), CellValue()}, {CellValue::ofNumber(0), CellValue()}}},
      {"missing and empty text", {{CellValue(), CellValue()}, {CellValue::ofText(""), CellValue::ofText("")}}},
      {"vector and its text", {{CellValue::ofVector({1, 2.5}), CellValue()}, {CellValue::ofText("[1, 2.5]"), CellValue()}}},
      {"yes and true", {{CellValue::ofBoolean(true), CellValue()}, {CellValue::ofText("true"), CellValue()}}},
      {"separator inside a text",
       {{CellValue::ofText("a" + sep + "b"), CellValue::ofText("c")}, {CellValue::ofText("a"), CellValue::ofText("b" + sep + "c")}}},
      {"different numbers", {{CellValue::ofNumber(1), CellValue()}, {CellValue::ofNumber(1.0000000000000002), CellValue()}}},
      {"missing and NaN", {{CellValue(), CellValue()}, {CellValue::ofNumber(std::nan("")), CellValue()}}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<CellValue>> rows = c.rows;
    // Four distinct filler rows bring the table to six, with the pair under test in rows 0 and 1.
    // They add no duplicates of their own.
    for (int i = 0; i < 4; ++i) rows.push_back({CellValue::ofText(QStringLiteral("autre %1").arg(i)), CellValue()});
    const Table t = Table::fromRows("t.json", "json", {"a", "b"}, rows);
    const bool sameKey = rowKey(t, 0, {0, 1}) == rowKey(t, 1, {0, 1});
    const SplitResult r = splitRows(t, allRows(6), {0, 1}, plain());
    // A matching pair counts as 2 because both of its rows are included; without a match nothing
    // is counted.
    EXPECT_EQ(r.duplicateRows, sameKey ? 2 : 0) << c.name;
  }
}
