#include "interface/encoding/split.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/rng.h"
#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

constexpr char16_t kKeySeparator = 0x241F;

void appendRowKey(QString& out, const Table& table, qsizetype row, const std::vector<qsizetype>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += QChar(kKeySeparator);
    const CellView cell = table.cell(row, columns[i]);
    Utf16Buffer wide;
    if (cell.kind == CellKind::text)
      out += utf16Text(cell.text, wide);  // no copy of a UTF-16 text
    else
      out += cellString(cell);
  }
}

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0x100000001b3ull;
}

// Texts are hashed four code units at a time. Equal texts give equal hashes whichever
// path they come through (a text cell, the text of another cell, an empty missing cell).
uint64_t hashUnits(uint64_t h, QStringView text, bool* separator = nullptr) {
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  const size_t n = size_t(text.size());
  constexpr uint64_t kSeparators = 0x241F'241F'241F'241Full, kOnes = 0x0001'0001'0001'0001ull,
                     kHighs = 0x8000'8000'8000'8000ull;
  uint64_t found = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + i, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    const uint64_t x = word ^ kSeparators;  // a lane equal to the separator becomes zero
    found |= (x - kOnes) & ~x & kHighs;
  }
  uint64_t tail = 0;
  for (; i < n; ++i) {
    tail = (tail << 16) | units[i];
    found |= units[i] == kKeySeparator;
  }
  h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
  if (separator && found) *separator = true;
  return mix(h, uint64_t(n));
}

// A number's bits with the two cases where different bits give one text merged: -0 and 0
// both read "0", every NaN reads "NaN".
uint64_t numberBits(double x) {
  if (x == 0) return 0;
  if (std::isnan(x)) return 0x7FF8000000000000ull;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Rows grouped by their key. Two rows are duplicates when their keys (the cellStrings
// joined by U+241F) are equal. Building that text for every row costs a number-to-text
// conversion per number, so a key column whose cells cannot give equal texts across kinds
// (no text cell beside numbers, yes/no values or vectors) is hashed and compared on the cells
// themselves: equal texts then mean equal cells. Columns that mix texts with other kinds, or
// hold a text with the separator itself (which could make two different cell lists join
// into one text), go through the text of the cells.
class RowKeyIndex {
 public:
  RowKeyIndex(const Table& table, const std::vector<qsizetype>& columns, size_t expectedRows)
      : table_(table), columns_(columns) {
    size_t capacity = 16;
    while (capacity < 2 * expectedRows) capacity *= 2;
    slots_.assign(capacity, Slot{0, -1});
    firstRows_.reserve(expectedRows);
    for (qsizetype column : columns) {
      bool texts = false, others = false;
      table.cells().forEachInColumn(column, [&](qsizetype, const CellView& cell) {
        texts = texts || cell.kind == CellKind::text;
        others = others || (cell.kind != CellKind::text && cell.kind != CellKind::missing);
      });
      viaText_.push_back(texts && others);
    }
  }

  // Whether a text met while hashing holds the separator: the grouping must then be made
  // again on whole joined keys (joinedOnly).
  bool sawSeparator() const { return sawSeparator_; }
  void compareJoinedKeys() { joinedOnly_ = true; }

  // The id of the row's key (the order in which keys were first seen), adding it if new.
  qsizetype idOf(qsizetype row, bool* isNew) {
    const uint64_t h = hashOf(row);
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(h) & mask;
    for (; slots_[i].id >= 0; i = (i + 1) & mask) {
      if (slots_[i].hash == h && sameKey(row, firstRows_[size_t(slots_[i].id)])) {
        *isNew = false;
        return slots_[i].id;
      }
    }
    const qsizetype id = qsizetype(firstRows_.size());
    firstRows_.push_back(row);
    slots_[i] = {h, id};
    *isNew = true;
    return id;
  }

 private:
  uint64_t hashOf(qsizetype row) {
    if (joinedOnly_) {
      key_.resize(0);
      appendRowKey(key_, table_, row, columns_);
      return hashUnits(0xcbf29ce484222325ull, key_);
    }
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const CellView cell = table_.cell(row, columns_[i]);
      if (viaText_[i] && cell.kind != CellKind::text) {
        h = hashUnits(h, cellString(cell));
        continue;
      }
      switch (cell.kind) {
        case CellKind::missing:
          h = hashUnits(h, QStringView());
          break;
        case CellKind::text:
          h = hashUnits(h, utf16Text(cell.text, wide_), &sawSeparator_);
          break;
        case CellKind::number:
          h = mix(mix(h, 1), numberBits(cell.number));
          break;
        case CellKind::boolean:
          h = mix(mix(h, 2), cell.boolean ? 1 : 0);
          break;
        case CellKind::vector:
          h = mix(mix(h, 3), cell.vector.size());
          for (double x : cell.vector) h = mix(h, numberBits(x));
          break;
      }
    }
    return h;
  }

  bool sameCell(const CellView& a, const CellView& b, bool viaText) const {
    const auto textOf = [](const CellView& c) {
      return c.kind == CellKind::missing ? QAnyStringView(QStringView()) : c.text;
    };
    const bool aText = a.kind == CellKind::text || a.kind == CellKind::missing;
    const bool bText = b.kind == CellKind::text || b.kind == CellKind::missing;
    if (aText && bText) return textOf(a) == textOf(b);
    if (viaText) return cellString(a) == cellString(b);
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case CellKind::number:
        return numberBits(a.number) == numberBits(b.number);
      case CellKind::boolean:
        return a.boolean == b.boolean;
      case CellKind::vector:
        return std::equal(a.vector.begin(), a.vector.end(), b.vector.begin(), b.vector.end(),
                          [](double x, double y) { return numberBits(x) == numberBits(y); });
      default:
        return false;
    }
  }

  bool sameKey(qsizetype a, qsizetype b) {
    if (joinedOnly_) {
      key_.resize(0);
      appendRowKey(key_, table_, a, columns_);
      other_.resize(0);
      appendRowKey(other_, table_, b, columns_);
      return key_ == other_;
    }
    for (size_t i = 0; i < columns_.size(); ++i)
      if (!sameCell(table_.cell(a, columns_[i]), table_.cell(b, columns_[i]), viaText_[i])) return false;
    return true;
  }

  const Table& table_;
  const std::vector<qsizetype>& columns_;
  std::vector<bool> viaText_;  // per key column: compare through the cells' texts
  bool joinedOnly_ = false;    // a text holds the separator: compare whole joined keys
  bool sawSeparator_ = false;
  struct Slot {
    uint64_t hash;
    qsizetype id;  // -1: free
  };
  std::vector<Slot> slots_;  // open addressing, at most half full
  std::vector<qsizetype> firstRows_;
  QString key_, other_;
  Utf16Buffer wide_;  // a Latin-1 text widened for hashing
};

// Nearest integer, halves up, exactly (floor(x + 0.5) would round 0.49999999999999994 up).
double roundHalfUp(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

struct CodeUnitLess {
  bool operator()(const QString& a, const QString& b) const {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
  }
};

}  // namespace

Json splitSettingsToJson(const SplitSettings& settings) {
  Json json = Json::object();
  json["seed"] = settings.seed;
  json["train"] = settings.train;
  json["validation"] = settings.validation;
  json["test"] = settings.test;
  json["stratify"] = settings.stratify;
  json["groupDuplicates"] = settings.groupDuplicates;
  return json;
}

QString rowKey(const Table& table, qsizetype row, const std::vector<qsizetype>& columns) {
  QString key;
  appendRowKey(key, table, row, columns);
  return key;
}

namespace {

// Groups in order of first appearance, each with its positions in `rows`: group g holds
// members[start[g]] to members[start[g + 1] - 1]. Without grouping, each row is its own group.
struct RowGroups {
  std::vector<qsizetype> start, members;
  size_t count() const { return start.size() - 1; }
  qsizetype size(size_t g) const { return start[g + 1] - start[g]; }
};

RowGroups groupRows(const Table& table, const std::vector<qsizetype>& rows,
                    const std::vector<qsizetype>& columns, bool groupDuplicates, qsizetype& duplicateRows) {
  RowGroups groups;
  if (!groupDuplicates) {
    groups.start.resize(rows.size() + 1);
    groups.members.resize(rows.size());
    for (size_t i = 0; i <= rows.size(); ++i) groups.start[i] = qsizetype(i);
    for (size_t i = 0; i < rows.size(); ++i) groups.members[i] = qsizetype(i);
    return groups;
  }
  std::vector<qsizetype> groupOf(rows.size());
  qsizetype groupCount = 0;
  const auto group = [&](RowKeyIndex& index) {
    groupCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      bool isNew;
      groupOf[i] = index.idOf(rows[i], &isNew);
      groupCount += isNew;
    }
  };
  RowKeyIndex index(table, columns, rows.size());
  group(index);
  if (index.sawSeparator()) {
    RowKeyIndex joined(table, columns, rows.size());
    joined.compareJoinedKeys();
    group(joined);
  }
  std::vector<qsizetype>& start = groups.start;
  start.assign(size_t(groupCount) + 1, 0);
  for (qsizetype g : groupOf) ++start[size_t(g) + 1];
  for (size_t g = 0; g < size_t(groupCount); ++g) {
    const qsizetype size = start[g + 1];
    if (size >= 2) duplicateRows += size;
    start[g + 1] += start[g];
  }
  groups.members.resize(rows.size());
  std::vector<qsizetype> next(start.begin(), start.end() - 1);
  for (size_t i = 0; i < rows.size(); ++i) groups.members[size_t(next[size_t(groupOf[i])]++)] = qsizetype(i);
  return groups;
}

// Rows that have an exact duplicate in another part (without grouping only).
qsizetype crossSplitDuplicates(const Table& table, const std::vector<qsizetype>& columns, size_t rowCount,
                               const std::vector<qsizetype>* const (&parts)[3]) {
  qsizetype duplicates = 0;
  const auto count = [&](RowKeyIndex& index) {
    std::vector<int> partOfKey;
    duplicates = 0;
    for (int part = 0; part < 3; ++part) {
      for (qsizetype row : *parts[part]) {
        bool isNew;
        const qsizetype id = index.idOf(row, &isNew);
        if (isNew)
          partOfKey.push_back(part);
        else if (partOfKey[size_t(id)] != part)
          ++duplicates;
      }
    }
  };
  RowKeyIndex index(table, columns, rowCount);
  count(index);
  if (index.sawSeparator()) {
    RowKeyIndex joined(table, columns, rowCount);
    joined.compareJoinedKeys();
    count(joined);
  }
  return duplicates;
}

}  // namespace

SplitResult splitRows(const Table& table, const std::vector<qsizetype>& rows,
                      const std::vector<qsizetype>& columns, const SplitSettings& settings,
                      const std::optional<QStringList>& classOf) {
  const double total = settings.train + settings.validation + settings.test;
  if (!(total > 0) || settings.train <= 0)
    throw KelvoraError(QStringLiteral("Proportions de séparation invalides"));
  Rng rng(settings.seed);
  SplitResult result;
  const RowGroups groups = groupRows(table, rows, columns, settings.groupDuplicates, result.duplicateRows);

  // Strata by the class of each group's first row, in code-unit order of their keys.
  std::map<QString, std::vector<qsizetype>, CodeUnitLess> strata;
  const bool byClass = settings.stratify && classOf.has_value();
  for (size_t g = 0; g < groups.count(); ++g) {
    const qsizetype first = groups.members[size_t(groups.start[g])];
    const QString key = byClass ? classOf->value(first) : QString();
    strata[key].push_back(qsizetype(g));
  }

  const double p = settings.train / total;
  const double q = settings.validation / total;
  // Rows of each part in the order they were placed, for the duplicate count below.
  std::vector<qsizetype>* parts[] = {&result.train, &result.validation, &result.test};
  for (auto& [key, groupIds] : strata) {
    std::vector<qsizetype> order(groupIds.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
    rng.shuffle(order);
    qsizetype n = 0;
    for (qsizetype g : groupIds) n += groups.size(size_t(g));
    const double cut1 = roundHalfUp(double(n) * p);
    const double cut2 = roundHalfUp(double(n) * (p + q));
    qsizetype done = 0;
    for (qsizetype position : order) {
      const size_t g = size_t(groupIds[size_t(position)]);
      auto* part = double(done) < cut1 ? parts[0] : double(done) < cut2 ? parts[1] : parts[2];
      for (qsizetype m = groups.start[g]; m < groups.start[g + 1]; ++m)
        part->push_back(rows[size_t(groups.members[size_t(m)])]);
      done += groups.size(g);
    }
  }

  if (!settings.groupDuplicates) {
    const std::vector<qsizetype>* const placed[3] = {parts[0], parts[1], parts[2]};
    result.crossSplitDuplicates = crossSplitDuplicates(table, columns, rows.size(), placed);
  }
  for (auto* part : parts) std::sort(part->begin(), part->end());
  return result;
}

}  // namespace kelvora
