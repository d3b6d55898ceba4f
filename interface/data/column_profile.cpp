#include "interface/data/column_profile.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <set>

#include "interface/shell/core/number_text.h"

namespace kelvora {

QString columnKindLabel(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::number:
      return QStringLiteral("Nombre");
    case ColumnKind::category:
      return QStringLiteral("Catégorie");
    case ColumnKind::text:
      return QStringLiteral("Texte");
    case ColumnKind::boolean:
      return QStringLiteral("Booléen");
    case ColumnKind::vector:
      return QStringLiteral("Vecteur");
    case ColumnKind::empty:
      return QStringLiteral("Vide");
  }
  return QString();
}

QString columnKindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::number:
      return QStringLiteral("number");
    case ColumnKind::category:
      return QStringLiteral("category");
    case ColumnKind::text:
      return QStringLiteral("text");
    case ColumnKind::boolean:
      return QStringLiteral("boolean");
    case ColumnKind::vector:
      return QStringLiteral("vector");
    case ColumnKind::empty:
      return QStringLiteral("empty");
  }
  return QString();
}
ColumnKind guessColumnKind(const KindEvidence& e) {
  const double present = double(e.present);
  if (e.present == 0) return ColumnKind::empty;
  if (e.vectors == e.present) return ColumnKind::vector;
  if (e.yesNo == e.present) return ColumnKind::boolean;
  if (double(e.numbers) >= std::max(1.0, 0.8 * present)) return ColumnKind::number;
  if (double(e.distinct) <= std::max(20.0, std::min(50.0, 0.05 * present)) && e.totalLength / present < 40)
    return ColumnKind::category;
  return ColumnKind::text;
}

namespace {

// What one pass down a column finds, cell by cell, with nothing but the cell functions.
struct ColumnTally {
  qsizetype present = 0;
  qsizetype vectors = 0;
  qsizetype yesNo = 0;  // yes/no cells and texts that are one of the eight words
  qsizetype finiteCount = 0;
  qsizetype nonFinite = 0;                            // cells that read as an infinity
  double totalLength = 0;                             // UTF-16 units of the non-vector cellTexts
  std::vector<std::pair<QString, qsizetype>> values;  // cellText and count, in order of first appearance
  std::vector<double> finite;                         // finite numbers, in row order
  std::set<qsizetype> lengths;                        // distinct vector lengths
  std::vector<qsizetype> notANumberRows;              // present cells that do not read as a number
};

bool isYesNoText(const QString& text) {
  static const QStringList words = {"true", "false", "vrai", "faux", "oui", "non", "yes", "no"};
  return words.contains(text.toLower());
}

ColumnTally tallyColumn(const Table& table, qsizetype c) {
  ColumnTally t;
  QHash<QString, size_t> position;  // where a text stands in t.values
  for (qsizetype row = 0; row < table.rowCount(); ++row) {
    const CellView cell = table.cell(row, c);
    if (isMissing(cell)) continue;
    ++t.present;
    const ReadNumber number = readNumber(cell);
    if (!number.isNumber()) t.notANumberRows.push_back(row);
    if (cell.kind == CellKind::vector) {
      ++t.vectors;
      t.lengths.insert(qsizetype(cell.vector.size()));
      continue;
    }
    const QString text = *cellText(cell);
    const auto found = position.constFind(text);
    if (found == position.constEnd()) {
      position.insert(text, t.values.size());
      t.values.push_back({text, 1});
    } else {
      ++t.values[*found].second;
    }
    t.totalLength += double(text.size());
    if (cell.kind == CellKind::boolean || isYesNoText(text)) ++t.yesNo;
    if (number.isNumber() && std::isfinite(number.value))
      t.finite.push_back(number.value);
    else if (number.isNumber())
      ++t.nonFinite;
  }
  return t;
}

// Min, max, mean, population standard deviation and median (the middle value, or the mean
// of the two middle ones), summed in row order.
NumericSummary summarizeNumbers(std::vector<double> numbers) {
  NumericSummary s;
  const double n = double(numbers.size());
  double sum = 0;
  for (double x : numbers) sum += x;
  s.mean = sum / n;
  double squares = 0;
  for (double x : numbers) squares += (x - s.mean) * (x - s.mean);
  s.std = std::sqrt(squares / n);
  std::sort(numbers.begin(), numbers.end());
  s.min = numbers.front();
  s.max = numbers.back();
  const size_t mid = numbers.size() / 2;
  s.median = numbers.size() % 2 ? numbers[mid] : (numbers[mid - 1] + numbers[mid]) / 2;
  return s;
}

// A cell counted in invalid, as the data view shows it.
QString invalidSample(const CellView& cell) {
  if (cell.kind != CellKind::vector) return cell.text.toString();
  QString sample;
  for (size_t k = 0; k < cell.vector.size(); ++k) sample += (k ? "," : "") + canonicalNumber(cell.vector[k]);
  return sample;
}

// The eight most frequent values, ties in order of first appearance.
std::vector<TopValue> mostFrequent(std::vector<std::pair<QString, qsizetype>> values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<TopValue> top;
  for (size_t i = 0; i < values.size() && i < 8; ++i) top.push_back({values[i].first, values[i].second});
  return top;
}

}  // namespace

ColumnProfile profileColumnReference(const Table& table, qsizetype columnIndex) {
  const ColumnTally t = tallyColumn(table, columnIndex);
  ColumnProfile p;
  p.name = table.columns.value(columnIndex);
  p.index = columnIndex;
  p.count = table.rowCount();
  p.missing = p.count - t.present;
  p.nonFinite = t.nonFinite;
  const qsizetype distinctTexts = qsizetype(t.values.size());
  p.kind = guessColumnKind({t.present, t.vectors, t.yesNo, qsizetype(t.finite.size()) + t.nonFinite,
                            distinctTexts, t.totalLength});
  if (p.kind == ColumnKind::number) {
    p.invalid = qsizetype(t.notANumberRows.size());
    for (size_t i = 0; i < t.notANumberRows.size() && i < 5; ++i)
      p.invalidSamples << invalidSample(table.cell(t.notANumberRows[i], columnIndex));
  }
  if ((p.kind == ColumnKind::number || p.kind == ColumnKind::boolean) && !t.finite.empty())
    p.numeric = summarizeNumbers(t.finite);
  p.top = mostFrequent(t.values);
  p.distinct = distinctTexts + (t.vectors > 0 ? qsizetype(t.lengths.size()) : 0);
  p.vectorLengths.assign(t.lengths.begin(), t.lengths.end());
  p.meanLength = t.present > 0 ? t.totalLength / double(t.present) : 0;
  return p;
}

}  // namespace kelvora
