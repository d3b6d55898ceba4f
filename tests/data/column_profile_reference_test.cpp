// The profiler against a plain rendering of its rules (a map of cellTexts in order of first
// appearance, a sorted copy for the median), on columns built to reach every shortcut the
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

ColumnProfile referenceProfile(const Table& table, qsizetype c) {
  ColumnProfile p;
  p.name = table.columns.value(c);
  p.index = c;
  p.count = table.rowCount();
  struct Entry {
    qsizetype count, first;
  };
  QHash<QString, qsizetype> index;
  std::vector<std::pair<QString, Entry>> values;
  std::vector<double> finite;
  std::set<qsizetype> lengths;
  qsizetype present = 0, vectors = 0, yesNo = 0, numeric = 0;
  double totalLength = 0;
  std::vector<qsizetype> notANumber;
  static const QStringList words = {"true", "false", "vrai", "faux", "oui", "non", "yes", "no"};
  for (qsizetype row = 0; row < table.rowCount(); ++row) {
    const CellView cell = table.cell(row, c);
    if (isMissing(cell)) continue;
    ++present;
    const ReadNumber r = readNumber(cell);
    if (!r.isNumber()) notANumber.push_back(row);
    if (cell.kind == CellKind::vector) {
      ++vectors;
      lengths.insert(qsizetype(cell.vector.size()));
      continue;
    }
    const QString text = *cellText(cell);
    auto it = index.constFind(text);
    if (it == index.constEnd()) {
      it = index.insert(text, qsizetype(values.size()));
      values.push_back({text, {0, row}});
    }
    ++values[size_t(*it)].second.count;
    totalLength += double(text.size());
    if (cell.kind == CellKind::boolean || words.contains(text.toLower())) ++yesNo;
    if (r.isNumber() && std::isfinite(r.value)) {
      ++numeric;
      finite.push_back(r.value);
    } else if (r.isNumber()) {
      ++p.nonFinite;
    }
  }
  p.missing = p.count - present;
  const double n = double(present);
  const qsizetype distinctValues = qsizetype(values.size());
  if (present == 0)
    p.kind = ColumnKind::empty;
  else if (vectors == present)
    p.kind = ColumnKind::vector;
  else if (yesNo == present)
    p.kind = ColumnKind::boolean;
  else if (double(numeric + p.nonFinite) >= std::max(1.0, 0.8 * n))
    p.kind = ColumnKind::number;
  else if (double(distinctValues) <= std::max(20.0, std::min(50.0, 0.05 * n)) && totalLength / n < 40)
    p.kind = ColumnKind::category;
  else
    p.kind = ColumnKind::text;
  if (p.kind == ColumnKind::number) {
    p.invalid = qsizetype(notANumber.size());
    for (size_t i = 0; i < notANumber.size() && i < 5; ++i) {
      const CellView cell = table.cell(notANumber[i], c);
      QString sample;
      if (cell.kind == CellKind::vector)
        for (size_t k = 0; k < cell.vector.size(); ++k)
          sample += (k ? "," : "") + canonicalNumber(cell.vector[k]);
      else
        sample = cell.text.toString();
      p.invalidSamples << sample;
    }
  }
  if ((p.kind == ColumnKind::number || p.kind == ColumnKind::boolean) && !finite.empty()) {
    NumericSummary s;
    double sum = 0;
    for (double x : finite) sum += x;
    s.mean = sum / double(finite.size());
    double squares = 0;
    for (double x : finite) squares += (x - s.mean) * (x - s.mean);
    s.std = std::sqrt(squares / double(finite.size()));
    std::sort(finite.begin(), finite.end());
    s.min = finite.front();
    s.max = finite.back();
    const size_t mid = finite.size() / 2;
    s.median = finite.size() % 2 ? finite[mid] : (finite[mid - 1] + finite[mid]) / 2;
    p.numeric = s;
  }
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  for (size_t i = 0; i < values.size() && i < 8; ++i)
    p.top.push_back({values[i].first, values[i].second.count});
  p.distinct = distinctValues + (vectors > 0 ? qsizetype(lengths.size()) : 0);
  p.vectorLengths.assign(lengths.begin(), lengths.end());
  p.meanLength = present > 0 ? totalLength / n : 0;
  return p;
}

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
      const ColumnProfile want = referenceProfile(table, c);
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
    expectSameProfile(profileColumn(table, 0), referenceProfile(table, 0), "median");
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
    expectSameProfile(all[size_t(c)], referenceProfile(table, c), "rare values");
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
      expectSameProfile(profileColumn(table, 0), referenceProfile(table, 0), "span");
      rows.pop_back();  // an even count
      const Table even = Table::fromRows("t.json", "json", {"n"}, rows);
      expectSameProfile(profileColumn(even, 0), referenceProfile(even, 0), "span, even");
    }
  }
}
