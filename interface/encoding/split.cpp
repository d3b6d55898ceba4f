#include "interface/encoding/split.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/rng.h"
#include "interface/shell/errors.h"

namespace kelvora {

namespace {

constexpr char16_t kKeySeparator = 0x241F;

void appendRowKey(QString& out, const Table& table, qsizetype row, const std::vector<qsizetype>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += QChar(kKeySeparator);
    const CellView cell = table.cell(row, columns[i]);
    if (cell.kind == CellKind::text)
      out += cell.text;  // no copy of the text itself
    else
      out += cellString(cell);
  }
}

uint64_t hashUnits(QStringView text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (QChar c : text) h = (h ^ c.unicode()) * 0x100000001b3ull;
  return h;
}

// Rows grouped by their key without keeping every key: a hash finds the candidates, and the
// key of the group's first row is rebuilt to confirm (duplicates are rare next to rows).
class RowKeyIndex {
 public:
  RowKeyIndex(const Table& table, const std::vector<qsizetype>& columns) : table_(table), columns_(columns) {}

  // The id of the row's key (the order in which keys were first seen), adding it if new.
  qsizetype idOf(qsizetype row, bool* isNew) {
    key_.clear();
    appendRowKey(key_, table_, row, columns_);
    const uint64_t h = hashUnits(key_);
    auto [first, last] = byHash_.equal_range(h);
    for (auto it = first; it != last; ++it) {
      other_.clear();
      appendRowKey(other_, table_, firstRows_[size_t(it->second)], columns_);
      if (other_ == key_) {
        *isNew = false;
        return it->second;
      }
    }
    const qsizetype id = qsizetype(firstRows_.size());
    firstRows_.push_back(row);
    byHash_.emplace(h, id);
    *isNew = true;
    return id;
  }

 private:
  const Table& table_;
  const std::vector<qsizetype>& columns_;
  std::unordered_multimap<uint64_t, qsizetype> byHash_;
  std::vector<qsizetype> firstRows_;
  QString key_, other_;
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

QString rowKey(const Table& table, qsizetype row, const std::vector<qsizetype>& columns) {
  QString key;
  appendRowKey(key, table, row, columns);
  return key;
}

SplitResult splitRows(const Table& table, const std::vector<qsizetype>& rows,
                      const std::vector<qsizetype>& columns, const SplitSettings& settings,
                      const std::optional<QStringList>& classOf) {
  const double total = settings.train + settings.validation + settings.test;
  if (!(total > 0) || settings.train <= 0)
    throw KelvoraError(QStringLiteral("Proportions de séparation invalides"));
  Rng rng(settings.seed);
  SplitResult result;

  // Groups in order of first appearance, each with its positions in `rows`.
  std::vector<std::vector<qsizetype>> groups;
  if (settings.groupDuplicates) {
    RowKeyIndex index(table, columns);
    for (size_t i = 0; i < rows.size(); ++i) {
      bool isNew;
      const qsizetype id = index.idOf(rows[i], &isNew);
      if (isNew) groups.emplace_back();
      groups[size_t(id)].push_back(qsizetype(i));
    }
    for (const auto& g : groups)
      if (g.size() >= 2) result.duplicateRows += qsizetype(g.size());
  } else {
    groups.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) groups.push_back({qsizetype(i)});
  }

  // Strata by the class of each group's first row, in code-unit order of their keys.
  std::map<QString, std::vector<qsizetype>, CodeUnitLess> strata;
  const bool byClass = settings.stratify && classOf.has_value();
  for (size_t g = 0; g < groups.size(); ++g) {
    const qsizetype first = groups[g].front();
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
    for (qsizetype g : groupIds) n += qsizetype(groups[size_t(g)].size());
    const double cut1 = roundHalfUp(double(n) * p);
    const double cut2 = roundHalfUp(double(n) * (p + q));
    qsizetype done = 0;
    for (qsizetype position : order) {
      const auto& group = groups[size_t(groupIds[size_t(position)])];
      auto* part = double(done) < cut1 ? parts[0] : double(done) < cut2 ? parts[1] : parts[2];
      for (qsizetype i : group) part->push_back(rows[size_t(i)]);
      done += qsizetype(group.size());
    }
  }

  if (!settings.groupDuplicates) {
    RowKeyIndex index(table, columns);
    std::vector<int> partOfKey;
    for (int part = 0; part < 3; ++part) {
      for (qsizetype row : *parts[part]) {
        bool isNew;
        const qsizetype id = index.idOf(row, &isNew);
        if (isNew)
          partOfKey.push_back(part);
        else if (partOfKey[size_t(id)] != part)
          ++result.crossSplitDuplicates;
      }
    }
  }

  for (auto* part : parts) std::sort(part->begin(), part->end());
  return result;
}

}  // namespace kelvora
