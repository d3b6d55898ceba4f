/*
 * Checks the summary made of a table column: its kind, its counts, its most frequent values and
 * its statistics. Small columns are built from lists of texts or parsed from JSON, profiled, and
 * compared with figures worked out by hand. The kind is settled from the cells that are present
 * and decides which other figures are filled in, so the threshold cases come first. The last test
 * takes large tables and requires that profiling the whole table agrees with profiling each column
 * alone.
 */
#include "interface/data/column_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/data/parse_data_file.h"
#include "profile_expectations.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// One column of text cells.
Table column(const QStringList& values) {
  // Cells stay text, as in a CSV file, so numbers and yes/no words have to be recognised from
  // their spelling.
  std::vector<std::vector<CellValue>> rows;
  for (const QString& v : values) rows.push_back({CellValue::ofText(v)});
  return Table::fromRows("t.csv", "csv", {"c"}, rows);
}

QStringList repeated(const QString& v, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << v;
  return out;
}

// Cycles through the prefix followed by 0 to distinct - 1. The total must be at least distinct for
// each value to appear, and distinct must not be 0.
QStringList numbered(const QString& prefix, int distinct, int total) {
  QStringList out;
  for (int i = 0; i < total; ++i) out << prefix + QString::number(i % distinct);
  return out;
}

}  // namespace

// Kinds are tried in order: empty, boolean, number, category, text. Most cases come in pairs on
// either side of a limit, so an off-by-one or a changed comparison fails exactly one of them.
TEST(ProfileColumn, KindThresholds) {
  // A number column needs at least 80 % numbers among its present cells: 100 of 125 is exactly
  // 0.8, 100 of 126 about 0.794. A category may have up to 20 distinct values, or 5 % of the
  // present cells up to a ceiling of 50: 600 cells allow 30, 400 allow 20, and 2000 still only 50.
  // Its mean length must also stay under 40.
  const struct {
    const char* label;
    QStringList values;
    ColumnKind kind;
  } cases[] = {
      {"100 numbers of 125 present", numbered("", 50, 100) + repeated("xyz", 25), ColumnKind::number},
      {"100 numbers of 126 present", numbered("", 10, 100) + repeated("xyz", 26), ColumnKind::category},
      {"0 and 1 are numbers", repeated("0", 5) + repeated("1", 5), ColumnKind::number},
      {"yes/no words in any case",
       {"oui", "NON", "Vrai", "faux", "yes", "No", "TRUE", "false"},
       ColumnKind::boolean},
      {"oui/non with one other word", {"oui", "non", "peut-être"}, ColumnKind::category},
      {"all missing", {"", "NA", "?"}, ColumnKind::empty},
      {"600 cells with 30 values", numbered("v", 30, 600), ColumnKind::category},
      {"600 cells with 31 values", numbered("v", 31, 600), ColumnKind::text},
      {"400 cells with 20 values", numbered("v", 20, 400), ColumnKind::category},
      {"400 cells with 21 values", numbered("v", 21, 400), ColumnKind::text},
      {"1000 cells with 50 values", numbered("v", 50, 1000), ColumnKind::category},
      {"2000 cells with 51 values", numbered("v", 51, 2000), ColumnKind::text},
      {"unique identifiers", numbered("id-", 30, 30), ColumnKind::text},
      {"prices with a currency sign", {"3,70 €", "2,10 €", "3,70 €"}, ColumnKind::category},
      {"long texts", repeated(QString(40, u'a'), 3), ColumnKind::text},
      {"texts just under 40 units", repeated(QString(39, u'a'), 3), ColumnKind::category},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profileColumn(column(c.values), 0).kind, c.kind) << c.label;
  }
}

TEST(ProfileColumn, NumberColumnWithInvalidCells) {
  // The two missing cells count in the 127 rows but not in the 80 % share; with them, 100 of 127
  // would fall short and the column would not be numeric.
  const QStringList values = numbered("", 50, 100) + repeated(" xyz", 25) + QStringList{"NA", ""};
  const ColumnProfile p = profileColumn(column(values), 0);
  EXPECT_EQ(p.kind, ColumnKind::number);
  EXPECT_EQ(p.count, 127);
  EXPECT_EQ(p.missing, 2);
  EXPECT_EQ(p.invalid, 25);
  // The samples are the first five invalid cells, repeats included, not five different ones.
  EXPECT_EQ(p.invalidSamples, repeated(" xyz", 5));  // untrimmed
  // 50 different numbers plus the one word, whose 25 copies count once.
  EXPECT_EQ(p.distinct, 51);
}

TEST(ProfileColumn, StatisticsOverFiniteNumbers) {
  // The infinities make the column numeric but stay out of the statistics, which cover 4, 1, 2.5
  // and 2: their sum of 9.5 over 4 gives 2.375.
  const ColumnProfile p = profileColumn(column({"4", "inf", "1", "-Infinity", "2,5", "2", "NA"}), 0);
  EXPECT_EQ(p.kind, ColumnKind::number);
  EXPECT_EQ(p.nonFinite, 2);
  EXPECT_EQ(p.invalid, 0);
  ASSERT_TRUE(p.numeric);
  EXPECT_EQ(p.numeric->min, 1);
  EXPECT_EQ(p.numeric->max, 4);
  EXPECT_EQ(p.numeric->mean, 2.375);
  // The squares are divided by the count, 4, and not by 3: this is the population deviation.
  EXPECT_DOUBLE_EQ(p.numeric->std,
                   std::sqrt((1.625 * 1.625 + 1.375 * 1.375 + 0.125 * 0.125 + 0.375 * 0.375) / 4));
  EXPECT_EQ(p.numeric->median, 2.25);  // mean of the two middle values
  EXPECT_EQ(profileColumn(column({"3", "1", "2"}), 0).numeric->median, 2);
}

TEST(ProfileColumn, TopValuesCountsAndLengths) {
  // Trimming joins "Nord " to "Nord", but letter case still separates "nord".
  const ColumnProfile p = profileColumn(column({"b", "Nord", "a", "Nord ", "nord", "a", "b", "c", "NA"}), 0);
  EXPECT_EQ(p.kind, ColumnKind::category);
  // Sorted by falling count, with ties in order of first appearance: b, Nord and a each occur
  // twice and keep the order of the rows.
  EXPECT_EQ(p.top, (std::vector<TopValue>{{"b", 2}, {"Nord", 2}, {"a", 2}, {"nord", 1}, {"c", 1}}));
  EXPECT_EQ(p.distinct, 5);
  EXPECT_EQ(p.missing, 1);
  // Lengths are taken after trimming and the missing cell is left out: 17 characters over 8 cells.
  EXPECT_DOUBLE_EQ(p.meanLength, (1 + 4 + 1 + 4 + 4 + 1 + 1 + 1) / 8.0);
  EXPECT_FALSE(p.numeric);
  // Twelve values, but the list of frequent ones stops at eight.
  EXPECT_EQ(profileColumn(column(numbered("v", 12, 12)), 0).top.size(), 8u);
}

TEST(ProfileColumn, JsonKinds) {
  const Table t = parseDataFile(
      R"([{"v":[1,2,3],"b":true,"n":3,"m":"3","w":[1,2]},
          {"v":[4,5,6],"b":false,"n":-0,"m":3,"w":[1]},
          {"v":[7,8,9],"b":true,"n":0,"m":"x","w":"[1]"}])",
      "j.json");
  const auto profiles = profileTable(t);
  ASSERT_EQ(profiles.size(), 5u);
  EXPECT_EQ(profiles[0].kind, ColumnKind::vector);
  // Vectors are told apart by length alone, so three different vectors of 3 elements count as one.
  EXPECT_EQ(profiles[0].distinct, 1);
  EXPECT_EQ(profiles[0].vectorLengths, std::vector<qsizetype>{3});
  EXPECT_TRUE(profiles[0].top.empty());
  EXPECT_EQ(profiles[0].meanLength, 0);

  EXPECT_EQ(profiles[1].kind, ColumnKind::boolean);  // true/false values have 0/1 statistics
  ASSERT_TRUE(profiles[1].numeric);
  // True and false read as 1 and 0, so the mean is the share of true values.
  EXPECT_DOUBLE_EQ(profiles[1].numeric->mean, 2.0 / 3);
  EXPECT_EQ(profiles[1].top, (std::vector<TopValue>{{"true", 2}, {"false", 1}}));

  EXPECT_EQ(profiles[2].top, (std::vector<TopValue>{{"0", 2}, {"3", 1}}));  // 0 and -0 write the same
  EXPECT_EQ(profiles[2].distinct, 2);

  EXPECT_EQ(profiles[3].top, (std::vector<TopValue>{{"3", 2}, {"x", 1}}));  // the text "3" and the number 3

  EXPECT_EQ(profiles[4].kind, ColumnKind::category);  // two vectors and one text
  EXPECT_EQ(profiles[4].distinct, 3);                 // one text and two vector lengths
  EXPECT_EQ(profiles[4].vectorLengths, (std::vector<qsizetype>{1, 2}));
  // Only the text "[1]" adds characters, 3 of them, but the two vectors still count in the
  // divisor.
  EXPECT_DOUBLE_EQ(profiles[4].meanLength, 3.0 / 3);
}

TEST(ProfileColumn, VectorsCountAsInvalidInNumberColumns) {
  std::vector<std::vector<CellValue>> rows;
  // Nine numbers out of ten cells pass the 80 % mark, so the vector becomes an invalid cell
  // instead of changing the kind.
  for (int i = 0; i < 9; ++i) rows.push_back({CellValue::ofNumber(i)});
  rows.push_back({CellValue::ofVector({1, 2.5})});
  const ColumnProfile p = profileColumn(Table::fromRows("t.json", "json", {"x"}, rows), 0);
  EXPECT_EQ(p.kind, ColumnKind::number);
  EXPECT_EQ(p.invalid, 1);
  // A sample joins the elements with bare commas, without the brackets and spaces of the cell's
  // usual text.
  EXPECT_EQ(p.invalidSamples, QStringList{"1,2.5"});
  // Nine numbers plus one vector length.
  EXPECT_EQ(p.distinct, 10);
}

TEST(ProfileColumn, YesNoWordsFromCsvHaveNoStatistics) {
  // These words make the column boolean but do not read as numbers, so there is nothing to
  // average; true/false values from JSON do have statistics.
  const ColumnProfile p = profileColumn(column({"oui", "non", "oui"}), 0);
  EXPECT_EQ(p.kind, ColumnKind::boolean);
  EXPECT_FALSE(p.numeric);
}

TEST(ProfileTable, LargeTablesGiveTheSameProfilesAsColumnByColumn) {
  // Long tables are profiled a column at a time, wide ones several neighbouring columns in one
  // walk, by two threads; both shapes have values beyond the first 64 of each column.
  const struct {
    int rows, columns;
    // The first column pairs i % 977 with i % 7, which repeats only after 977 * 7 = 6839 rows.
    // Hence 6839 values in 30000 rows, but 2000 different ones in 2000 rows. The third column
    // steps by 3 modulo 3001, so it reaches all 3001 values in the long table and 2000 in the wide
    // one.
    qsizetype firstDistinct, thirdDistinct;
    // The maximum needs i % 977 = 976. The long table also reaches i % 7 = 6, giving 976.6; in
    // 2000 rows only i = 976 and 1953 qualify, with remainders 3 and 0, hence 976.3.
    double firstMax;
  } shapes[] = {{30000, 4, 977 * 7, 3001, 976.6}, {2000, 60, 2000, 2000, 976.3}};
  for (const auto& shape : shapes) {
    QString csv;
    for (int c = 0; c < shape.columns; ++c) csv += QStringLiteral("%1c%2").arg(c ? ";" : "").arg(c);
    csv += u'\n';
    for (int i = 0; i < shape.rows; ++i) {
      for (int c = 0; c < shape.columns; ++c) {
        if (c) csv += u';';
        // Four patterns repeat across the columns: decimals, five short words, many rare words,
        // and a mix with missing cells.
        switch (c % 4) {
          case 0:
            csv += QStringLiteral("%1,%2").arg((i + c) % 977).arg(i % 7);
            break;
          case 1:
            csv += QStringLiteral("c%1").arg(i % 5);
            break;
          case 2:
            // The factor changes with the column, so columns of the same pattern meet their values
            // in different orders.
            csv += QStringLiteral("mot %1").arg((i * (c + 1)) % 3001);
            break;
          default:
            // Two rows in three hold x; of the multiples of 3, odd ones are missing and even ones
            // a number. Numbers are then a fifth of the present cells, too few for a number
            // column.
            csv += i % 3 ? QStringLiteral("x") : i % 2 ? QStringLiteral("NA") : QStringLiteral("1,5");
        }
      }
      csv += u'\n';
    }
    const Table t = parseDataFile(csv, "grand.csv");
    const auto all = profileTable(t);
    // Stops here on a wrong size, because the loop below indexes the result by column.
    ASSERT_EQ(all.size(), size_t(shape.columns));
    for (qsizetype c = 0; c < shape.columns; ++c) {
      EXPECT_EQ(all[size_t(c)].index, c);
      expectSameProfile(all[size_t(c)], profileColumn(t, c), "whole table against one column:");
    }
    EXPECT_EQ(all[0].kind, ColumnKind::number);
    EXPECT_EQ(all[0].distinct, shape.firstDistinct);
    EXPECT_EQ(all[2].distinct, shape.thirdDistinct);
    // This word falls on rows 0, 3001, 6002 and so on: 10 times in 30000 rows, once in 2000. Other
    // words are as frequent, and it leads because it is seen first.
    EXPECT_EQ(all[2].top.front(), (TopValue{"mot 0", shape.rows / 3001 + 1}));
    ASSERT_TRUE(all[0].numeric);
    EXPECT_EQ(all[0].numeric->min, 0);
    EXPECT_EQ(all[0].numeric->max, shape.firstMax);
  }
  // The other extreme, a table with a single cell.
  EXPECT_EQ(profileColumn(parseDataFile(QStringLiteral("a\n1\n"), "petit.csv"), 0).count, 1);
}
