#include "interface/data/column_profile.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <span>
#include <thread>

#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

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

namespace {

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// Two independent 64-bit hashes of a text, read four UTF-16 units at a time (a Latin-1 text
// widened on the way, so that both forms of one text hash alike).
struct TextHash {
  uint64_t first, second;
};

TextHash hashText(QAnyStringView t) {
  qsizetype n = t.size();
  uint64_t a = 0x9E3779B97F4A7C15ull ^ uint64_t(n);
  uint64_t b = 0xC2B2AE3D27D4EB4Full + uint64_t(n);
  auto step = [&](uint64_t w) {
    a = (a ^ w) * 0x100000001B3ull;
    a ^= a >> 29;
    b = (b + w) * 0xFF51AFD7ED558CCDull;
    b ^= b >> 31;
  };
  uint64_t w = 0;
  if (isUtf16Text(t)) {
    const char16_t* p = static_cast<const char16_t*>(t.data());
    for (; n >= 4; n -= 4, p += 4) {
      std::memcpy(&w, p, 8);
      step(w);
    }
    w = 0;
    for (int i = 0; i < n; ++i) w |= uint64_t(p[i]) << (16 * i);
  } else {
    const unsigned char* p = static_cast<const unsigned char*>(t.data());
    for (; n >= 4; n -= 4, p += 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      // The four bytes spread into four 16-bit lanes.
      uint64_t x = v;
      x = (x | x << 16) & 0x0000FFFF0000FFFFull;
      x = (x | x << 8) & 0x00FF00FF00FF00FFull;
      step(x);
    }
    w = 0;
    for (int i = 0; i < n; ++i) w |= uint64_t(p[i]) << (16 * i);
  }
  return {mix(a ^ w), mix(b + w + 0x5851F42D4C957F2Dull)};
}

uint32_t hashNumber(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return uint32_t(mix(bits) >> 32);
}

bool sameText(QAnyStringView a, QAnyStringView b) {
  if (a.size() != b.size()) return false;
  if (isUtf16Text(a) != isUtf16Text(b)) return QAnyStringView::equal(a, b);
  return std::memcmp(a.data(), b.data(), size_t(a.size_bytes())) == 0;
}

// The trim of the program, with a shortcut for the usual field that starts and ends with a
// visible ASCII character.
QAnyStringView trimmedFast(QAnyStringView t) {
  if (t.size() == 0) return t;
  const char16_t first = unitAt(t, 0), last = unitAt(t, t.size() - 1);
  if (first > 0x20 && first < 0x7F && last > 0x20 && last < 0x7F) return t;
  return trimmedCellText(t);
}

bool isYesNoWord(QAnyStringView t) {
  if (t.size() < 2 || t.size() > 5) return false;
  char lower[5];
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = unitAt(t, i);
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

// Stable sort of (hash << 32 | row) words by their hash: three passes of 11 bits over
// contiguous memory, where a hash table of 200 000 distinct values would miss the cache at
// nearly every cell. Equal hashes stay in row order.
void sortByHash(std::vector<uint64_t>& keys, std::vector<uint64_t>& buffer) {
  buffer.resize(keys.size());
  for (int shift = 32; shift < 64; shift += 11) {
    size_t counts[2048] = {};
    for (uint64_t k : keys) ++counts[(k >> shift) & 2047];
    size_t offset = 0;
    for (size_t& c : counts) {
      const size_t n = c;
      c = offset;
      offset += n;
    }
    for (uint64_t k : keys) buffer[counts[(k >> shift) & 2047]++] = k;
    keys.swap(buffer);
  }
}

// Groups (hash, index) words, the index counting the values in row order: runs of one hash
// are split by the actual value (`same(indexA, indexB)`), so a collision of hashes never
// merges two values. Calls onGroup(index of the group's first value, its count).
template <typename Same, typename OnGroup>
void groupValues(std::vector<uint64_t>& keys, std::vector<uint64_t>& buffer, Same&& same, OnGroup&& onGroup) {
  sortByHash(keys, buffer);
  std::vector<std::pair<uint32_t, qsizetype>> run;  // (first index of a value, its count)
  for (size_t i = 0; i < keys.size();) {
    const uint32_t hash = uint32_t(keys[i] >> 32);
    run.clear();
    for (; i < keys.size() && uint32_t(keys[i] >> 32) == hash; ++i) {
      const uint32_t index = uint32_t(keys[i]);
      auto it = std::find_if(run.begin(), run.end(), [&](const auto& g) { return same(g.first, index); });
      if (it == run.end())
        run.push_back({index, 1});
      else
        ++it->second;
    }
    for (const auto& [index, count] : run) onGroup(index, count);
  }
}

// The first distinct values of a column, counted as they come: a category column never
// leaves this small table, which stays in the processor's cache and compares each cell while
// its text is at hand. Values beyond its capacity go to the sorted grouping instead.
template <typename Key>
class SmallDictionary {
 public:
  static constexpr size_t kCapacity = 64;
  struct Entry {
    Key key;
    uint32_t hash;
    qsizetype count;
    qsizetype first;
  };

  // Counts the value and returns true, or returns false when it is new and the table is full.
  template <typename Same>
  bool count(const Key& key, uint32_t hash, qsizetype row, Same&& same) {
    for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const uint8_t slot = slots_[i];
      if (slot == 0) {
        if (entries_.size() == kCapacity) return false;
        entries_.push_back({key, hash, 1, row});
        slots_[i] = uint8_t(entries_.size());
        return true;
      }
      Entry& e = entries_[slot - 1];
      if (e.hash == hash && same(e.key, key)) {
        ++e.count;
        return true;
      }
    }
  }
  const std::vector<Entry>& entries() const { return entries_; }
  void clear() {
    std::fill(std::begin(slots_), std::end(slots_), 0);
    entries_.clear();
  }

 private:
  static constexpr size_t kSlots = 2 * kCapacity;
  uint8_t slots_[kSlots] = {};
  std::vector<Entry> entries_;
};

// A distinct value of a column: how often, its first row, and whether it is a number.
struct Value {
  qsizetype count, first;
  bool isNumber;
  double number = 0;  // the value of a number, kept so as not to read the table again
};

// The count of distinct values and the eight most frequent, ties in order of first appearance.
class TopValues {
 public:
  void offer(const Value& v) {
    ++distinct_;
    auto before = [](const Value& a, const Value& b) {
      return a.count != b.count ? a.count > b.count : a.first < b.first;
    };
    if (size_ == best_.size() && !before(v, best_[size_ - 1])) return;
    size_t i = size_ < best_.size() ? size_++ : size_ - 1;
    for (; i > 0 && before(v, best_[i - 1]); --i) best_[i] = best_[i - 1];
    best_[i] = v;
  }
  qsizetype distinct() const { return distinct_; }
  std::span<const Value> best() const { return {best_.data(), size_}; }

 private:
  qsizetype distinct_ = 0;
  std::array<Value, 8> best_{};
  size_t size_ = 0;
};

// The profile of one column, fed its cells in row order. One accumulator serves column after
// column (reset between them), so that its lists are allocated once per thread.
class ColumnAccumulator {
 public:
  // Room for every row at once: untouched room costs no memory, and growing by copies would
  // briefly hold twice the list.
  void reset(qsizetype rows) {
    smallTexts_.clear();
    smallNumbers_.clear();
    textKeys_.clear();
    otherTexts_.clear();
    numberKeys_.clear();
    otherNumbers_.clear();
    finite_.clear();
    lengths_.clear();
    notANumberRows_.clear();
    present_ = vectors_ = yesNoLike_ = numeric_ = nonFinite_ = notANumber_ = 0;
    totalLength_ = 0;
    finite_.reserve(size_t(rows));
    textKeys_.reserve(size_t(rows));
    otherTexts_.reserve(size_t(rows));
    numberKeys_.reserve(size_t(rows));
    otherNumbers_.reserve(size_t(rows));
  }

  void add(qsizetype row, const CellView& cell) {
    switch (cell.kind) {
      case CellKind::missing:
        return;
      case CellKind::vector:
        ++present_;
        ++vectors_;
        lengths_.insert(qsizetype(cell.vector.size()));
        countNotANumber(row);
        return;
      case CellKind::number: {
        if (std::isnan(cell.number)) return;
        ++present_;
        // Keyed by value: two numbers share a text exactly when they are equal (0 and -0 too).
        const double x = cell.number == 0 ? 0.0 : cell.number;
        const uint32_t hash = hashNumber(x);
        if (!smallNumbers_.count(x, hash, row, [](double a, double b) { return a == b; })) {
          numberKeys_.push_back(uint64_t(hash) << 32 | uint64_t(otherNumbers_.size()));
          otherNumbers_.push_back({uint32_t(row), x});
        }
        if (std::isfinite(cell.number)) {
          ++numeric_;
          finite_.push_back(cell.number);
        } else {
          ++nonFinite_;
        }
        return;
      }
      case CellKind::boolean:
        ++present_;
        ++yesNoLike_;
        ++numeric_;
        finite_.push_back(cell.boolean ? 1.0 : 0.0);
        countText(cell.boolean ? QStringView(u"true") : QStringView(u"false"), row);
        return;
      case CellKind::text: {
        const QAnyStringView t = trimmedFast(cell.text);
        if (isMissingCellText(t)) return;
        ++present_;
        countText(t, row);
        if (isYesNoWord(t)) ++yesNoLike_;
        const ReadNumber r = readNumberCellText(t);
        if (r.reading != NumberReading::number) {
          countNotANumber(row);
        } else if (std::isfinite(r.value)) {
          ++numeric_;
          finite_.push_back(r.value);
        } else {
          ++nonFinite_;
        }
        return;
      }
    }
  }

  ColumnProfile finish(const Table& table, qsizetype columnIndex);

  // Gives the per-cell lists back: the next column touches only the lists its own kind of
  // values needs, instead of keeping both a text column's and a number column's.
  void release() {
    std::vector<uint64_t>().swap(textKeys_);
    std::vector<OtherText>().swap(otherTexts_);
    std::vector<uint64_t>().swap(numberKeys_);
    std::vector<OtherNumber>().swap(otherNumbers_);
    std::vector<uint64_t>().swap(sortBuffer_);
    std::vector<double>().swap(finite_);
  }

 private:
  void countText(QAnyStringView t, qsizetype row) {
    const TextHash hash = hashText(t);
    if (!smallTexts_.count(t, uint32_t(hash.first), row, sameText)) {
      textKeys_.push_back(hash.first >> 32 << 32 | uint64_t(otherTexts_.size()));
      otherTexts_.push_back({hash, uint32_t(row)});
    }
    totalLength_ += double(t.size());
  }
  void countNotANumber(qsizetype row) {
    if (++notANumber_ <= 5) notANumberRows_.push_back(row);
  }

  SmallDictionary<QAnyStringView> smallTexts_;
  SmallDictionary<double> smallNumbers_;
  // Values beyond the small dictionaries: (hash, index) keys, and what each index stands for.
  // A text is known by two 64-bit hashes: going back to the texts themselves would read the
  // whole file again at random places, and two distinct texts share 128 hash bits with a
  // chance near 1e-28 among 200 000 values.
  struct OtherText {
    TextHash hash;
    uint32_t row;
  };
  struct OtherNumber {
    uint32_t row;
    double value;
  };
  std::vector<uint64_t> textKeys_;
  std::vector<OtherText> otherTexts_;
  std::vector<uint64_t> numberKeys_;
  std::vector<OtherNumber> otherNumbers_;
  std::vector<uint64_t> sortBuffer_;
  qsizetype present_ = 0, vectors_ = 0, yesNoLike_ = 0, numeric_ = 0, nonFinite_ = 0, notANumber_ = 0;
  double totalLength_ = 0;
  std::vector<double> finite_;
  std::set<qsizetype> lengths_;
  std::vector<qsizetype> notANumberRows_;  // the first five, for the invalid samples
};

// The cellText of a present text or yes/no cell, as a view.
QAnyStringView valueText(const CellView& cell) {
  if (cell.kind == CellKind::boolean) return cell.boolean ? QStringView(u"true") : QStringView(u"false");
  return trimmedFast(cell.text);
}

ColumnProfile ColumnAccumulator::finish(const Table& table, qsizetype columnIndex) {
  ColumnProfile profile;
  profile.name = table.columns.value(columnIndex);
  profile.index = columnIndex;
  profile.count = table.rowCount();
  profile.missing = profile.count - present_;
  profile.nonFinite = nonFinite_;

  // Distinct values: texts by their cellText, numbers by value; numbers then join the texts
  // that write the same ("3" and 3 are one value), which only a column holding both needs.
  auto textOf = [&](qsizetype row) { return valueText(table.cell(row, columnIndex)); };
  const bool mixed = (!smallTexts_.entries().empty()) && (!smallNumbers_.entries().empty());
  TopValues top;
  double totalLength = totalLength_;
  std::vector<Value> texts, numbers;  // only for a column of both kinds
  auto onText = [&](const Value& v) { mixed ? texts.push_back(v) : top.offer(v); };
  auto onNumber = [&](const Value& v) {
    totalLength += double(v.count) * double(canonicalNumberUtf8(v.number).size());
    mixed ? numbers.push_back(v) : top.offer(v);
  };
  for (const auto& e : smallTexts_.entries()) onText({e.count, e.first, false});
  groupValues(
      textKeys_, sortBuffer_,
      [&](uint32_t a, uint32_t b) {
        return otherTexts_[a].hash.first == otherTexts_[b].hash.first &&
               otherTexts_[a].hash.second == otherTexts_[b].hash.second;
      },
      [&](uint32_t i, qsizetype count) {
        onText({count, otherTexts_[i].row, false});
      });
  for (const auto& e : smallNumbers_.entries()) onNumber({e.count, e.first, true, e.key});
  groupValues(
      numberKeys_, sortBuffer_,
      [&](uint32_t a, uint32_t b) { return otherNumbers_[a].value == otherNumbers_[b].value; },
      [&](uint32_t i, qsizetype count) {
        onNumber({count, otherNumbers_[i].row, true, otherNumbers_[i].value});
      });
  if (mixed) {
    QHash<QString, size_t> textIndex;
    for (size_t i = 0; i < texts.size(); ++i) textIndex.insert(textOf(texts[i].first).toString(), i);
    for (const Value& n : numbers) {
      const auto it = textIndex.constFind(canonicalNumber(n.number));
      if (it == textIndex.constEnd()) {
        texts.push_back(n);
        continue;
      }
      Value& v = texts[*it];
      v.count += n.count;
      if (n.first < v.first) v = {v.count, n.first, true, n.number};  // the number came first
    }
    for (const Value& v : texts) top.offer(v);
  }
  const qsizetype distinctValues = top.distinct();
  const double p = double(present_);

  if (present_ == 0)
    profile.kind = ColumnKind::empty;
  else if (vectors_ == present_)
    profile.kind = ColumnKind::vector;
  else if (yesNoLike_ == present_)
    profile.kind = ColumnKind::boolean;
  else if (double(numeric_ + nonFinite_) >= std::max(1.0, 0.8 * p))
    profile.kind = ColumnKind::number;
  else if (double(distinctValues) <= std::max(20.0, std::min(50.0, 0.05 * p)) && totalLength / p < 40)
    profile.kind = ColumnKind::category;
  else
    profile.kind = ColumnKind::text;

  if (profile.kind == ColumnKind::number) {
    profile.invalid = notANumber_;
    for (qsizetype row : notANumberRows_) {
      const CellView cell = table.cell(row, columnIndex);
      profile.invalidSamples.append(cell.kind == CellKind::vector ? vectorPlainText(cell.vector)
                                                                  : cell.text.toString());
    }
  }

  if ((profile.kind == ColumnKind::number || profile.kind == ColumnKind::boolean) && !finite_.empty()) {
    NumericSummary s;
    const double n = double(finite_.size());
    double sum = 0;
    s.min = s.max = finite_.front();
    for (double x : finite_) {
      sum += x;
      s.min = std::min(s.min, x);
      s.max = std::max(s.max, x);
    }
    s.mean = sum / n;
    double squares = 0;
    for (double x : finite_) squares += (x - s.mean) * (x - s.mean);
    s.std = std::sqrt(squares / n);
    // The median needs order only around the middle.
    const size_t mid = finite_.size() / 2;
    std::nth_element(finite_.begin(), finite_.begin() + std::ptrdiff_t(mid), finite_.end());
    const double upper = finite_[mid];
    if (finite_.size() % 2 == 1) {
      s.median = upper;
    } else {
      const double lower = *std::max_element(finite_.begin(), finite_.begin() + std::ptrdiff_t(mid));
      s.median = (lower + upper) / 2;
    }
    profile.numeric = s;
  }

  for (const Value& v : top.best())
    profile.top.push_back({v.isNumber ? canonicalNumber(v.number) : textOf(v.first).toString(), v.count});

  profile.distinct = distinctValues + (vectors_ > 0 ? qsizetype(lengths_.size()) : 0);
  profile.vectorLengths.assign(lengths_.begin(), lengths_.end());
  profile.meanLength = present_ > 0 ? totalLength / p : 0;
  return profile;
}

// Columns walked together: a walk down one column of a text kept row after row reads a
// line of memory per row for a few bytes of it, the neighbouring cells of the same line
// going unused. Neighbouring columns are therefore profiled in one walk, as many as keep
// their lists (up to about 40 bytes a cell) within a few MiB.
constexpr qsizetype kCellsPerWalk = qsizetype(1) << 17;
constexpr qsizetype kMostColumnsPerWalk = 16;

// Profiles columns [first, first + count) in one walk down the rows, into `profiles`.
void profileColumns(std::vector<ColumnAccumulator>& accumulators, const Table& table, qsizetype first,
                    qsizetype count, std::vector<ColumnProfile>& profiles) {
  const TableCells& cells = table.cells();
  const qsizetype rows = cells.rowCount();
  if (qsizetype(accumulators.size()) < count) accumulators.resize(size_t(count));
  for (qsizetype k = 0; k < count; ++k) accumulators[size_t(k)].reset(rows);
  constexpr qsizetype kAhead = 16;
  const qsizetype last = first + count - 1;
  cells.forEachInColumns(first, count, [&](qsizetype row, qsizetype k, const CellView& cell) {
    if (k == 0 && row + kAhead < rows) {
      cells.prefetch(row + kAhead, first);
      if (last != first) cells.prefetch(row + kAhead, last);
    }
    accumulators[size_t(k)].add(row, cell);
  });
  for (qsizetype k = 0; k < count; ++k) {
    profiles[size_t(first + k)] = accumulators[size_t(k)].finish(table, first + k);
    // A walk of one column is a long table, whose lists are megabytes; a wide table's short
    // lists are kept for the next walk rather than faulted in again.
    if (count == 1) accumulators[size_t(k)].release();
  }
}

}  // namespace

ColumnProfile profileColumn(const Table& table, qsizetype columnIndex) {
  std::vector<ColumnAccumulator> accumulator(1);
  std::vector<ColumnProfile> profiles(size_t(table.columnCount()));
  profileColumns(accumulator, table, columnIndex, 1, profiles);
  return std::move(profiles[size_t(columnIndex)]);
}

std::vector<ColumnProfile> profileTable(const Table& table) {
  const qsizetype columns = table.columnCount();
  const qsizetype rows = table.rowCount();
  std::vector<ColumnProfile> profiles(static_cast<size_t>(columns));
  if (columns == 0) return profiles;
  const qsizetype perWalk = std::clamp<qsizetype>(kCellsPerWalk / std::max<qsizetype>(rows, 1), 1,
                                                  std::min(kMostColumnsPerWalk, columns));
  const qsizetype walks = (columns + perWalk - 1) / perWalk;
  // Columns are independent and the table is immutable: on a large table a second thread
  // takes walks too, each thread the next one not yet taken, and writes only its own profiles.
  const bool twoThreads = std::thread::hardware_concurrency() >= 2 && walks >= 2 && rows * columns >= 40000;
  std::atomic<qsizetype> nextWalk{0};
  auto work = [&] {
    std::vector<ColumnAccumulator> accumulators;
    for (qsizetype w = nextWalk++; w < walks; w = nextWalk++) {
      const qsizetype first = w * perWalk;
      profileColumns(accumulators, table, first, std::min(perWalk, columns - first), profiles);
    }
  };
  std::exception_ptr helperFailure;
  std::thread helper;
  if (twoThreads)
    helper = std::thread([&] {
      try {
        work();
      } catch (...) {
        helperFailure = std::current_exception();
        nextWalk = walks;
      }
    });
  try {
    work();
  } catch (...) {
    nextWalk = walks;
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helperFailure) std::rethrow_exception(helperFailure);
  return profiles;
}

}  // namespace kelvora
