#include "interface/data/column_profile.h"

#include "interface/shell/number_text.h"
#include "interface/shell/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>

namespace kelvora {

QString columnKindLabel(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::number: return QStringLiteral("Nombre");
    case ColumnKind::category: return QStringLiteral("Catégorie");
    case ColumnKind::text: return QStringLiteral("Texte");
    case ColumnKind::boolean: return QStringLiteral("Booléen");
    case ColumnKind::vector: return QStringLiteral("Vecteur");
    case ColumnKind::empty: return QStringLiteral("Vide");
  }
  return QString();
}

QString columnKindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::number: return QStringLiteral("number");
    case ColumnKind::category: return QStringLiteral("category");
    case ColumnKind::text: return QStringLiteral("text");
    case ColumnKind::boolean: return QStringLiteral("boolean");
    case ColumnKind::vector: return QStringLiteral("vector");
    case ColumnKind::empty: return QStringLiteral("empty");
  }
  return QString();
}

namespace {

// Value counts in order of first appearance, keyed by a text view or by a number's bits.
// Open addressing over indices into the entry list: 200 000 distinct values cost a few MB.
template <typename Key>
class ValueCounts {
 public:
  struct Entry {
    Key key;
    qsizetype count;
    qsizetype first;  // row of first appearance
    uint64_t hash;
    qsizetype textLength;  // for numbers: the length of their text, computed once
  };

  template <typename Equal>
  Entry& add(const Key& key, uint64_t hash, qsizetype row, Equal&& equal, bool* inserted) {
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) {
        entries_.push_back({key, 0, row, hash, 0});
        slots_[i] = uint32_t(entries_.size());
        *inserted = true;
        return entries_.back();
      }
      Entry& e = entries_[slot - 1];
      if (e.hash == hash && equal(e.key, key)) {
        *inserted = false;
        return e;
      }
    }
  }
  std::vector<Entry>& entries() { return entries_; }

 private:
  void grow() {
    std::vector<uint32_t> grown(std::max<size_t>(64, slots_.size() * 2), 0);
    const size_t mask = grown.size() - 1;
    for (size_t k = 0; k < entries_.size(); ++k) {
      size_t i = size_t(entries_[k].hash) & mask;
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = uint32_t(k + 1);
    }
    slots_.swap(grown);
  }
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;
};

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

uint64_t hashText(QStringView t) {
  const auto* p = reinterpret_cast<const char*>(t.utf16());
  size_t n = size_t(t.size()) * 2;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return mix(h ^ w);
}

bool isYesNoWord(QStringView t) {
  if (t.size() < 2 || t.size() > 5) return false;
  char lower[5];
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c > 0x7F) return false;  // none of the words lower-cases from a non-ASCII letter
    lower[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  const std::string_view w(lower, size_t(t.size()));
  return w == "true" || w == "false" || w == "vrai" || w == "faux" || w == "oui" || w == "non" ||
         w == "yes" || w == "no";
}

QString vectorPlainText(std::span<const double> values) {
  QString out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += u',';
    out += canonicalNumber(values[i]);
  }
  return out;
}

}  // namespace

ColumnProfile profileColumn(const Table& table, qsizetype columnIndex) {
  ColumnProfile profile;
  profile.name = table.columns.value(columnIndex);
  profile.index = columnIndex;
  profile.count = table.rowCount();

  using TextCounts = ValueCounts<QStringView>;
  using NumberCounts = ValueCounts<double>;
  TextCounts texts;
  NumberCounts numbers;
  auto sameText = [](QStringView a, QStringView b) { return a == b; };
  auto sameNumber = [](double a, double b) { return a == b; };

  qsizetype present = 0, vectors = 0, yesNoLike = 0, numeric = 0, notANumber = 0;
  double totalLength = 0;
  std::vector<double> finite;
  std::set<qsizetype> lengths;
  std::vector<qsizetype> notANumberRows;  // the first five, for the invalid samples
  static const QString trueText = QStringLiteral("true"), falseText = QStringLiteral("false");

  auto countText = [&](QStringView t, qsizetype row) {
    bool inserted;
    ++texts.add(t, hashText(t), row, sameText, &inserted).count;
    totalLength += double(t.size());
  };
  auto countNotANumber = [&](qsizetype row) {
    if (++notANumber <= 5) notANumberRows.push_back(row);
  };

  table.cells().forEachInColumn(columnIndex, [&](qsizetype row, const CellView& cell) {
    switch (cell.kind) {
      case CellKind::missing: return;
      case CellKind::vector:
        ++present;
        ++vectors;
        lengths.insert(qsizetype(cell.vector.size()));
        countNotANumber(row);
        return;
      case CellKind::number: {
        if (std::isnan(cell.number)) return;
        ++present;
        // Keyed by value: two numbers share a text exactly when they are equal (0 and -0 too).
        const double x = cell.number == 0 ? 0.0 : cell.number;
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bool inserted;
        auto& e = numbers.add(x, mix(bits), row, sameNumber, &inserted);
        ++e.count;
        if (std::isfinite(x)) {
          ++numeric;
          finite.push_back(cell.number);
        } else {
          ++profile.nonFinite;
        }
        // The length of the number's text, computed once per distinct value.
        if (inserted) e.textLength = qsizetype(canonicalNumberUtf8(x).size());
        totalLength += double(e.textLength);
        return;
      }
      case CellKind::boolean:
        ++present;
        ++yesNoLike;
        ++numeric;
        finite.push_back(cell.boolean ? 1.0 : 0.0);
        countText(cell.boolean ? trueText : falseText, row);
        return;
      case CellKind::text: {
        const QStringView t = trimmedView(cell.text);
        if (isMissingToken(t)) return;
        ++present;
        countText(t, row);
        if (isYesNoWord(t)) ++yesNoLike;
        const ReadNumber r = readNumberText(t);
        if (r.reading != NumberReading::number) {
          countNotANumber(row);
        } else if (std::isfinite(r.value)) {
          ++numeric;
          finite.push_back(r.value);
        } else {
          ++profile.nonFinite;
        }
        return;
      }
    }
  });

  profile.missing = profile.count - present;

  // Numbers and texts that write the same ("3" and 3) are one value.
  std::deque<QString> numberTexts;
  if (!numbers.entries().empty() && !texts.entries().empty()) {
    for (const auto& n : numbers.entries()) {
      numberTexts.push_back(canonicalNumber(n.key));
      const QStringView t = numberTexts.back();
      bool inserted;
      auto& e = texts.add(t, hashText(t), n.first, sameText, &inserted);
      e.count += n.count;
      e.first = std::min(e.first, n.first);
    }
    numbers.entries().clear();
  }
  const qsizetype distinctValues = qsizetype(texts.entries().size() + numbers.entries().size());

  if (present == 0) profile.kind = ColumnKind::empty;
  else if (vectors == present) profile.kind = ColumnKind::vector;
  else if (yesNoLike == present) profile.kind = ColumnKind::boolean;
  else if (double(numeric + profile.nonFinite) >= std::max(1.0, 0.8 * double(present))) profile.kind = ColumnKind::number;
  else if (double(distinctValues) <= std::max(20.0, std::min(50.0, 0.05 * double(present))) &&
           totalLength / double(present) < 40)
    profile.kind = ColumnKind::category;
  else profile.kind = ColumnKind::text;

  if (profile.kind == ColumnKind::number) {
    profile.invalid = notANumber;
    for (qsizetype row : notANumberRows) {
      const CellView cell = table.cell(row, columnIndex);
      profile.invalidSamples.append(cell.kind == CellKind::vector ? vectorPlainText(cell.vector)
                                                                  : cell.text.toString());
    }
  }

  if ((profile.kind == ColumnKind::number || profile.kind == ColumnKind::boolean) && !finite.empty()) {
    NumericSummary s;
    const double n = double(finite.size());
    double sum = 0;
    s.min = s.max = finite.front();
    for (double x : finite) {
      sum += x;
      s.min = std::min(s.min, x);
      s.max = std::max(s.max, x);
    }
    s.mean = sum / n;
    double squares = 0;
    for (double x : finite) squares += (x - s.mean) * (x - s.mean);
    s.std = std::sqrt(squares / n);
    // The median needs order only around the middle.
    const size_t mid = finite.size() / 2;
    std::nth_element(finite.begin(), finite.begin() + std::ptrdiff_t(mid), finite.end());
    const double upper = finite[mid];
    if (finite.size() % 2 == 1) {
      s.median = upper;
    } else {
      const double lower = *std::max_element(finite.begin(), finite.begin() + std::ptrdiff_t(mid));
      s.median = (lower + upper) / 2;
    }
    profile.numeric = s;
  }

  // The eight most frequent values, ties in order of first appearance.
  struct Candidate {
    qsizetype count, first;
    bool isNumber;
    size_t index;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(size_t(distinctValues));
  for (size_t i = 0; i < texts.entries().size(); ++i)
    candidates.push_back({texts.entries()[i].count, texts.entries()[i].first, false, i});
  for (size_t i = 0; i < numbers.entries().size(); ++i)
    candidates.push_back({numbers.entries()[i].count, numbers.entries()[i].first, true, i});
  const size_t topCount = std::min<size_t>(8, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(topCount), candidates.end(),
                    [](const Candidate& a, const Candidate& b) {
                      return a.count != b.count ? a.count > b.count : a.first < b.first;
                    });
  for (size_t i = 0; i < topCount; ++i) {
    const Candidate& c = candidates[i];
    profile.top.push_back({c.isNumber ? canonicalNumber(numbers.entries()[c.index].key)
                                      : texts.entries()[c.index].key.toString(),
                           c.count});
  }

  profile.distinct = distinctValues + (vectors > 0 ? qsizetype(lengths.size()) : 0);
  profile.vectorLengths.assign(lengths.begin(), lengths.end());
  profile.meanLength = present > 0 ? totalLength / double(present) : 0;
  return profile;
}

std::vector<ColumnProfile> profileTable(const Table& table) {
  std::vector<ColumnProfile> profiles;
  profiles.reserve(size_t(table.columnCount()));
  for (qsizetype c = 0; c < table.columnCount(); ++c) profiles.push_back(profileColumn(table, c));
  return profiles;
}

}  // namespace kelvora
