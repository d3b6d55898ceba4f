#include "interface/data/column_profile.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <span>
#include <thread>

#include "interface/data/import_limits.h"
#include "interface/data/profile_list_room.h"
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

// The word's ASCII letters packed into one integer, a byte each, first letter lowest.
constexpr uint64_t packedWord(std::string_view w) {
  uint64_t packed = 0;
  for (size_t i = 0; i < w.size(); ++i) packed |= uint64_t(uint8_t(w[i])) << (8 * i);
  return packed;
}

// Compared as one packed integer: a byte buffer compared as a string would be read back
// before the processor has finished writing it.
bool isYesNoWord(QAnyStringView t) {
  if (t.size() < 2 || t.size() > 5) return false;
  uint64_t packed = 0;
  for (qsizetype i = 0; i < t.size(); ++i) {
    char16_t c = unitAt(t, i);
    if (c > 0x7F) return false;  // none of the words lower-cases from a non-ASCII letter
    if (c >= 'A' && c <= 'Z') c += 32;
    packed |= uint64_t(c) << (8 * i);
  }
  switch (packed) {
    case packedWord("true"):
    case packedWord("false"):
    case packedWord("vrai"):
    case packedWord("faux"):
    case packedWord("oui"):
    case packedWord("non"):
    case packedWord("yes"):
    case packedWord("no"):
      return true;
    default:
      return false;
  }
}

// A text written as most data files write numbers ("12", "-3,5", "0.25"): an optional sign,
// 1 to 15 digits, and at most one decimal point or comma with digits on both sides. Such a
// text is trimmed, not missing and no yes/no word, and it is known exactly by a 62-bit code
// (its digits as an integer, how many stand before and after the separator, which separator,
// which sign). Its number is the integer over a power of ten, both exact, as readNumberText
// reads it: one pass over the characters replaces the trimming, hashing and number reading.
struct PlainDecimal {
  uint64_t code;
  double value;
};

template <typename Unit>
bool readPlainDecimalUnits(const Unit* p, qsizetype n, PlainDecimal& out) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  if (n == 0 || n > 17) return false;
  qsizetype i = 0;
  uint64_t sign = 0;
  if (p[0] == u'-' || p[0] == u'+') {
    sign = p[0] == u'-' ? 1 : 2;
    i = 1;
  }
  uint64_t mantissa = 0;
  const qsizetype intStart = i;
  for (; i < n && char16_t(p[i] - u'0') < 10; ++i) mantissa = mantissa * 10 + uint64_t(p[i] - u'0');
  const qsizetype intDigits = i - intStart;
  if (intDigits == 0) return false;
  uint64_t separator = 0;
  qsizetype fracDigits = 0;
  if (i < n) {
    if (p[i] != u'.' && p[i] != u',') return false;
    separator = p[i] == u'.' ? 1 : 2;
    const qsizetype fracStart = ++i;
    for (; i < n && char16_t(p[i] - u'0') < 10; ++i) mantissa = mantissa * 10 + uint64_t(p[i] - u'0');
    fracDigits = i - fracStart;
    if (fracDigits == 0 || i != n) return false;
  }
  if (intDigits + fracDigits > 15) return false;
  const double value = double(mantissa) / kPowers[fracDigits];
  out.value = sign == 1 ? -value : value;
  out.code = mantissa | uint64_t(intDigits) << 50 | uint64_t(fracDigits) << 54 | separator << 58 | sign << 60;
  return true;
}

bool readPlainDecimal(QAnyStringView text, PlainDecimal& out) {
  if (isUtf16Text(text))
    return readPlainDecimalUnits(static_cast<const char16_t*>(text.data()), text.size(), out);
  return readPlainDecimalUnits(static_cast<const unsigned char*>(text.data()), text.size(), out);
}

QString vectorPlainText(std::span<const double> values) {
  QString out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += u',';
    out += canonicalNumber(values[i]);
  }
  return out;
}

// A value beyond the small dictionaries, one per cell: `key` is a 32-bit hash above the row
// (bit 31 set for a number, bit 30 for a plain decimal text), `check` the value itself for a
// number, the code of a plain decimal, else 64 more bits of the text's hash. Sorting these
// 16 bytes keeps a value's cells together without going back to the texts, which lie at
// random places of a text of up to 100 MB. Two distinct texts share the 96 bits with a
// chance near 1e-19 among 200 000 values.
struct Occurrence {
  uint64_t key;
  uint64_t check;
};
constexpr uint64_t kNumberFlag = uint64_t(1) << 31;
constexpr uint64_t kDecimalFlag = uint64_t(1) << 30;  // a text known by its PlainDecimal code
constexpr uint64_t kRowMask = kDecimalFlag - 1;
static_assert(uint64_t(kImportLimits.rows) <= kRowMask, "a row must fit below the flags");

// Stable sort of occurrences by the low 22 bits of their hash: two passes of 11 bits over
// contiguous memory, where a hash table of 200 000 distinct values would miss the cache at
// nearly every cell. Equal hashes stay in row order. Both counts are taken in one read.
constexpr int kSortBits = 11;
constexpr uint64_t kSortMask = (uint64_t(1) << (2 * kSortBits)) - 1;

void sortByHash(RoomList<Occurrence>& items, RoomList<Occurrence>& buffer) {
  buffer.resize(items.size());
  constexpr size_t kBuckets = size_t(1) << kSortBits;
  std::array<std::array<uint32_t, kBuckets>, 2> counts{};
  for (const Occurrence& o : items) {
    ++counts[0][(o.key >> 32) & (kBuckets - 1)];
    ++counts[1][(o.key >> (32 + kSortBits)) & (kBuckets - 1)];
  }
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t offset = 0;
    for (uint32_t& c : counts[size_t(pass)]) {
      const uint32_t n = c;
      c = offset;
      offset += n;
    }
    const int shift = 32 + kSortBits * pass;
    uint32_t* const slot = counts[size_t(pass)].data();
    for (const Occurrence& o : items) buffer[slot[(o.key >> shift) & (kBuckets - 1)]++] = o;
    items.swap(buffer);
  }
}

// Groups occurrences: runs of equal sorted bits are split by the actual value (whole hash,
// kind and `check`), so a collision of hashes never merges two values. Calls
// onGroup(first occurrence, count), values in the order of their sorted bits, then of first
// appearance.
template <typename OnGroup>
void groupValues(RoomList<Occurrence>& items, RoomList<Occurrence>& buffer, OnGroup&& onGroup) {
  sortByHash(items, buffer);
  const size_t n = items.size();
  if (n == 0) return;
  auto sameValue = [](const Occurrence& a, const Occurrence& b) {
    return (a.check == b.check) & (((a.key ^ b.key) & ~kRowMask) == 0);
  };
  auto sameBits = [](const Occurrence& a, const Occurrence& b) {
    return (((a.key ^ b.key) >> 32) & kSortMask) == 0;
  };
  // Where each run of equal neighbours starts, noted without a branch per occurrence: in a
  // column of many distinct values a run is one or two occurrences long, and a branch on
  // whether it goes on would guess wrong at every other one. The sort's room, free again,
  // holds the starts.
  Occurrence* const starts = buffer.data();
  size_t runs = 1;
  starts[0].key = 0;
  for (size_t i = 1; i < n; ++i) {
    starts[runs].key = i;
    runs += !sameValue(items[i - 1], items[i]);
  }
  auto startOf = [&](size_t r) { return r < runs ? size_t(starts[r].key) : n; };
  std::vector<std::pair<size_t, qsizetype>> merged;  // (first occurrence of a value, its count)
  for (size_t r = 0; r < runs;) {
    const size_t first = startOf(r), end = startOf(r + 1);
    if (end == n || !sameBits(items[first], items[end])) {
      onGroup(items[first], qsizetype(end - first));
      ++r;
      continue;
    }
    // Values sharing the sorted bits: their occurrences, in row order, may alternate.
    merged.clear();
    for (; r < runs && sameBits(items[first], items[startOf(r)]); ++r) {
      const size_t i = startOf(r);
      const qsizetype count = qsizetype(startOf(r + 1) - i);
      auto it = std::find_if(merged.begin(), merged.end(),
                             [&](const auto& g) { return sameValue(items[g.first], items[i]); });
      if (it == merged.end())
        merged.push_back({i, count});
      else
        it->second += count;
    }
    for (const auto& [i, count] : merged) onGroup(items[i], count);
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
    uint64_t check;  // what an occurrence of the same value carries
    qsizetype count;
    qsizetype first;
  };

  // Counts the value and returns true, or returns false when it is new and the table is full.
  template <typename Same>
  bool count(const Key& key, uint32_t hash, uint64_t check, qsizetype row, Same&& same) {
    for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const uint8_t slot = slots_[i];
      if (slot == 0) {
        if (entries_.size() == kCapacity) return false;
        entries_.push_back({key, hash, check, 1, row});
        slots_[i] = uint8_t(entries_.size());
        const uint32_t bit = filterBit(hash);
        filter_[bit / 64] |= uint64_t(1) << (bit % 64);
        return true;
      }
      Entry& e = entries_[slot - 1];
      if (e.hash == hash && same(e.key, key)) {
        ++e.count;
        return true;
      }
    }
  }
  // The entry of a value known by its occurrence, if it has one.
  Entry* find(uint32_t hash, uint64_t check) {
    const uint32_t bit = filterBit(hash);
    if (!(filter_[bit / 64] >> (bit % 64) & 1)) return nullptr;
    for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const uint8_t slot = slots_[i];
      if (slot == 0) return nullptr;
      Entry& e = entries_[slot - 1];
      if (e.hash == hash && e.check == check) return &e;
    }
  }
  bool full() const { return entries_.size() == kCapacity; }
  const std::vector<Entry>& entries() const { return entries_; }
  void clear() {
    std::fill(std::begin(slots_), std::end(slots_), 0);
    std::fill(std::begin(filter_), std::end(filter_), 0);
    entries_.clear();
  }

 private:
  static constexpr size_t kSlots = 2 * kCapacity;
  static constexpr uint32_t kFilterBits = 2048;
  // Hash bits above those of the slot: a value out of the table finds its bit clear 31 times
  // in 32, where a probe of the slots, half of them taken, would branch at random.
  static uint32_t filterBit(uint32_t hash) { return (hash >> 7) & (kFilterBits - 1); }
  uint8_t slots_[kSlots] = {};
  uint64_t filter_[kFilterBits / 64] = {};  // a bit set for each entry's hash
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

// The bits of a finite double as an integer of the same order.
uint64_t orderKey(uint64_t bits) { return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63); }

double fromOrderKey(uint64_t key) {
  return std::bit_cast<double>((key >> 63) ? key & ~(uint64_t(1) << 63) : ~key);
}

// The key of rank k (0-based, ascending) among keys[0, n), with how many keys lie below it
// and the highest of those. Eleven bits at a time, the keys of the bucket that holds rank k
// are kept at the front, the next bits of those are counted in the same pass, and the
// others are only looked at for the highest key below: one pass over contiguous memory per
// eleven bits instead of the many unpredictable comparisons of a selection by comparisons.
// Overwrites the keys.
struct Rank {
  uint64_t key = 0;
  size_t below = 0;
  uint64_t highestBelow = 0;
};

using KeyCounts = std::array<uint32_t, 2048>;

// `counts`: how many keys have each value of their digit at `shift`, the keys' highest
// eleven bits (no key reaches 2^(shift + 11)).
Rank keyOfRank(uint64_t* keys, size_t n, size_t k, KeyCounts& counts, int shift) {
  Rank rank;
  for (;; shift = std::max(shift - 11, 0)) {
    uint64_t bucket = 0;
    for (; k >= counts[bucket]; ++bucket) {
      k -= counts[bucket];
      rank.below += counts[bucket];
    }
    size_t kept = 0;
    uint64_t highest = rank.highestBelow;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t key = keys[i];
      const uint64_t digit = (key >> shift) & 2047;
      keys[kept] = key;
      kept += digit == bucket;
      highest = digit < bucket ? std::max(highest, key) : highest;
    }
    rank.highestBelow = highest;
    n = kept;
    if (shift == 0) {  // every key left is the same
      rank.key = keys[0];
      return rank;
    }
    if (n <= 32) {
      std::sort(keys, keys + n);
      rank.key = keys[k];
      const size_t lower = size_t(std::lower_bound(keys, keys + n, rank.key) - keys);
      rank.below += lower;
      if (lower > 0) rank.highestBelow = std::max(rank.highestBelow, keys[lower - 1]);
      return rank;
    }
    // The next digit is counted over the few keys kept only.
    const int nextShift = std::max(shift - 11, 0);
    counts.fill(0);
    for (size_t i = 0; i < n; ++i) ++counts[(keys[i] >> nextShift) & 2047];
  }
}

// The summary of finite numbers given by their bits, in row order; reorders them. Two passes:
// the sum, bounds and zeros, then the squares about the mean with the order keys of the
// median and their first count. The keys are counted from the lowest, so that the first digit
// already parts the span from the lowest to the highest finely. The median is the middle
// value, or the mean of the two middle values for an even count. Equal numbers have equal
// bits, except 0 and -0: a list holding both takes the selection by comparisons, so that
// which zero stands in the middle stays as it was.
NumericSummary summarize(RoomList<uint64_t>& bits) {
  constexpr uint64_t kNegativeZero = uint64_t(1) << 63;
  NumericSummary s;
  const double n = double(bits.size());
  double sum = 0;
  double lowest = std::bit_cast<double>(bits.front()), highest = lowest;
  bool zero = false, negativeZero = false;
  for (uint64_t b : bits) {
    const double x = std::bit_cast<double>(b);
    sum += x;
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    zero |= b == 0;
    negativeZero |= b == kNegativeZero;
  }
  s.min = lowest;
  s.max = highest;
  s.mean = sum / n;
  const double mean = s.mean;
  double squares = 0;
  const size_t mid = bits.size() / 2;
  if (zero && negativeZero) {
    for (uint64_t b : bits) {
      const double x = std::bit_cast<double>(b);
      squares += (x - mean) * (x - mean);
    }
    std::vector<double> values(bits.size());
    std::transform(bits.begin(), bits.end(), values.begin(),
                   [](uint64_t b) { return std::bit_cast<double>(b); });
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    const double upper = values[mid];
    s.median = values.size() % 2 == 1
                   ? upper
                   : (*std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid)) + upper) / 2;
  } else {
    const uint64_t base = orderKey(std::bit_cast<uint64_t>(s.min));
    const uint64_t span = orderKey(std::bit_cast<uint64_t>(s.max)) - base;
    const int shift = std::max(int(std::bit_width(span)) - 11, 0);
    KeyCounts counts{};
    for (uint64_t& b : bits) {
      const double x = std::bit_cast<double>(b);
      squares += (x - mean) * (x - mean);
      b = orderKey(b) - base;
      ++counts[b >> shift];
    }
    const Rank rank = keyOfRank(bits.data(), bits.size(), mid, counts, shift);
    const uint64_t upper = rank.key + base;
    if (bits.size() % 2 == 1) {
      s.median = fromOrderKey(upper);
    } else {
      // The key just below the middle is the middle one again, unless no key equal to it
      // stands below the middle.
      const uint64_t lower = rank.below < mid ? upper : rank.highestBelow + base;
      s.median = (fromOrderKey(lower) + fromOrderKey(upper)) / 2;
    }
  }
  s.std = std::sqrt(squares / n);
  return s;
}

// The profile of one column, fed its cells in row order. One accumulator serves column after
// column (reset between them), so that its lists are allocated and faulted in once per thread.
class ColumnAccumulator {
 public:
  explicit ColumnAccumulator(ListRoom* room)
      : others_(RoomAllocator<Occurrence>(room)), finite_(RoomAllocator<uint64_t>(room)) {}

  // Room for every row at once: untouched room costs no memory, and growing by copies would
  // briefly hold twice the list.
  void reset(qsizetype rows) {
    smallTexts_.clear();
    smallNumbers_.clear();
    smallDecimals_.clear();
    textProbe_ = numberProbe_ = decimalProbe_ = Probing();
    others_.clear();
    finite_.clear();
    lengths_.clear();
    lastLength_ = -1;
    notANumberRows_.clear();
    present_ = vectors_ = yesNoLike_ = numeric_ = nonFinite_ = notANumber_ = decimals_ = 0;
    totalLength_ = 0;
    finite_.reserve(size_t(rows));
    others_.reserve(size_t(rows));
  }

  void add(qsizetype row, const CellView& cell) {
    switch (cell.kind) {
      case CellKind::missing:
        return;
      case CellKind::vector:
        ++present_;
        ++vectors_;
        if (qsizetype(cell.vector.size()) != lastLength_) {
          lastLength_ = qsizetype(cell.vector.size());
          lengths_.insert(lastLength_);
        }
        countNotANumber(row);
        return;
      case CellKind::number:
        addNumber(row, cell.number);
        return;
      case CellKind::boolean:
        ++present_;
        ++yesNoLike_;
        ++numeric_;
        finite_.push_back(std::bit_cast<uint64_t>(cell.boolean ? 1.0 : 0.0));
        countText(cell.boolean ? QStringView(u"true") : QStringView(u"false"), row);
        return;
      case CellKind::text:
        addText(row, cell.text);
        return;
    }
  }

  // `sortBuffer`: scratch room, shared by the accumulators of a thread.
  ColumnProfile finish(const Table& table, qsizetype columnIndex, RoomList<Occurrence>& sortBuffer);

 private:
  void addNumber(qsizetype row, double number) {
    if (std::isnan(number)) return;
    ++present_;
    // Keyed by value: two numbers share a text exactly when they are equal (0 and -0 too).
    const double x = number == 0 ? 0.0 : number;
    const uint32_t hash = hashNumber(x);
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (numberProbe_.on) {
      if (smallNumbers_.count(x, hash, bits, row, [](double a, double b) { return a == b; })) {
        if (smallNumbers_.full()) numberProbe_.hit();
        return countFinite(number);
      }
      numberProbe_.miss();
    }
    others_.push_back({uint64_t(hash) << 32 | kNumberFlag | uint64_t(row), bits});
    countFinite(number);
  }
  void countFinite(double number) {
    if (std::isfinite(number)) {
      ++numeric_;
      finite_.push_back(std::bit_cast<uint64_t>(number));
    } else {
      ++nonFinite_;
    }
  }
  void addText(qsizetype row, QAnyStringView text) {
    PlainDecimal d;
    if (readPlainDecimal(text, d)) return addDecimal(row, text.size(), d);
    const QAnyStringView t = trimmedFast(text);
    // " 3,5" is the value "3,5": it must be known by the same code.
    if (t.size() != text.size() && readPlainDecimal(t, d)) return addDecimal(row, t.size(), d);
    if (isMissingCellText(t)) return;
    ++present_;
    countText(t, row);
    if (isYesNoWord(t)) ++yesNoLike_;
    const ReadNumber r = readNumberCellText(t);
    if (r.reading != NumberReading::number)
      countNotANumber(row);
    else
      countFinite(r.value);
  }
  void countText(QAnyStringView t, qsizetype row) {
    totalLength_ += t.size();
    const TextHash hash = hashText(t);
    const uint32_t h = uint32_t(hash.first);
    if (textProbe_.on) {
      if (smallTexts_.count(t, h, hash.second, row, sameText)) {
        if (smallTexts_.full()) textProbe_.hit();
        return;
      }
      textProbe_.miss();
    }
    others_.push_back({uint64_t(h) << 32 | uint64_t(row), hash.second});
  }
  // A plain decimal is present, a number and finite: one count stands for the three.
  void addDecimal(qsizetype row, qsizetype length, const PlainDecimal& d) {
    ++decimals_;
    totalLength_ += length;
    countDecimal(d.code, row);
    finite_.push_back(std::bit_cast<uint64_t>(d.value));
  }
  void countDecimal(uint64_t code, qsizetype row) {
    const uint32_t h = uint32_t(mix(code));
    if (decimalProbe_.on) {
      if (smallDecimals_.count(code, h, code, row, [](uint64_t a, uint64_t b) { return a == b; })) {
        if (smallDecimals_.full()) decimalProbe_.hit();
        return;
      }
      decimalProbe_.miss();
    }
    others_.push_back({uint64_t(h) << 32 | kDecimalFlag | uint64_t(row), code});
  }
  void countNotANumber(qsizetype row) {
    if (++notANumber_ <= 5) notANumberRows_.push_back(row);
  }

  // Whether cells still look their value up in a full small dictionary. In a column of many
  // distinct values nearly every look-up misses after the first few rows: later cells then
  // go straight to the occurrences, and the end adds those of the dictionary's own values
  // back to their entries.
  struct Probing {
    bool on = true;
    uint32_t hits = 0, misses = 0;
    void hit() { ++hits; }
    void miss() {
      if (++misses >= 1024 && misses > 2 * hits) on = false;
    }
  };

  SmallDictionary<QAnyStringView> smallTexts_;
  SmallDictionary<double> smallNumbers_;
  SmallDictionary<uint64_t> smallDecimals_;  // plain decimal texts, by their code
  Probing textProbe_, numberProbe_, decimalProbe_;
  RoomList<Occurrence> others_;  // the cells of values beyond the small dictionaries
  qsizetype present_ = 0, vectors_ = 0, yesNoLike_ = 0, numeric_ = 0, nonFinite_ = 0, notANumber_ = 0;
  qsizetype decimals_ = 0;     // plain decimal cells, counted in neither present_ nor numeric_
  qsizetype totalLength_ = 0;  // UTF-16 units of the texts counted (a whole number of them)
  RoomList<uint64_t> finite_;  // the finite numbers' bits, in row order
  std::set<qsizetype> lengths_;
  qsizetype lastLength_ = -1;              // vectors of a column mostly share one length
  std::vector<qsizetype> notANumberRows_;  // the first five, for the invalid samples
};

// The cellText of a present text or yes/no cell, as a view.
QAnyStringView valueText(const CellView& cell) {
  if (cell.kind == CellKind::boolean) return cell.boolean ? QStringView(u"true") : QStringView(u"false");
  return trimmedFast(cell.text);
}

ColumnProfile ColumnAccumulator::finish(const Table& table, qsizetype columnIndex,
                                        RoomList<Occurrence>& sortBuffer) {
  ColumnProfile profile;
  profile.name = table.columns.value(columnIndex);
  profile.index = columnIndex;
  profile.count = table.rowCount();
  present_ += decimals_;
  numeric_ += decimals_;
  decimals_ = 0;
  profile.missing = profile.count - present_;
  profile.nonFinite = nonFinite_;

  // Distinct values: texts by their cellText, numbers by value; numbers then join the texts
  // that write the same ("3" and 3 are one value), which only a column holding both needs.
  auto textOf = [&](qsizetype row) { return valueText(table.cell(row, columnIndex)); };
  const bool mixed = !(smallTexts_.entries().empty() && smallDecimals_.entries().empty()) &&
                     !smallNumbers_.entries().empty();
  TopValues top;
  double totalLength = double(totalLength_);
  std::vector<Value> texts, numbers;  // only for a column of both kinds
  auto onText = [&](const Value& v) { mixed ? texts.push_back(v) : top.offer(v); };
  auto onNumber = [&](const Value& v) {
    totalLength += double(v.count) * double(canonicalNumberUtf8(v.number).size());
    mixed ? numbers.push_back(v) : top.offer(v);
  };
  groupValues(others_, sortBuffer, [&](const Occurrence& o, qsizetype count) {
    const qsizetype row = qsizetype(o.key & kRowMask);
    const uint32_t hash = uint32_t(o.key >> 32);
    if (o.key & kNumberFlag) {
      if (!numberProbe_.on)
        if (auto* e = smallNumbers_.find(hash, o.check)) return void(e->count += count);
      double x;
      std::memcpy(&x, &o.check, sizeof x);
      onNumber({count, row, true, x});
    } else if (o.key & kDecimalFlag) {
      if (!decimalProbe_.on)
        if (auto* e = smallDecimals_.find(hash, o.check)) return void(e->count += count);
      onText({count, row, false});
    } else {
      if (!textProbe_.on)
        if (auto* e = smallTexts_.find(hash, o.check)) return void(e->count += count);
      onText({count, row, false});
    }
  });
  for (const auto& e : smallTexts_.entries()) onText({e.count, e.first, false});
  for (const auto& e : smallDecimals_.entries()) onText({e.count, e.first, false});
  for (const auto& e : smallNumbers_.entries()) onNumber({e.count, e.first, true, e.key});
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
    profile.numeric = summarize(finite_);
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
// going unused, and in a wide table each row of the walk is a new page to look up.
// Neighbouring columns are therefore profiled in one walk, as many as keep their lists (24
// bytes a cell, and 16 more for the thread's sorting room) within a few MiB: profiling is
// the moment of an import that holds the most memory.
constexpr qsizetype kCellsPerWalk = qsizetype(1) << 17;
constexpr qsizetype kMostColumnsPerWalk = 16;

// What a thread keeps from walk to walk.
struct Walker {
  ListRoom room;  // first, so that it outlives the lists
  std::vector<ColumnAccumulator> accumulators;
  RoomList<Occurrence> sortBuffer{RoomAllocator<Occurrence>(&room)};
};

// Profiles columns [first, first + count) in one walk down the rows, into `profiles`.
void profileColumns(Walker& walker, const Table& table, qsizetype first, qsizetype count,
                    std::vector<ColumnProfile>& profiles) {
  std::vector<ColumnAccumulator>& accumulators = walker.accumulators;
  const TableCells& cells = table.cells();
  const qsizetype rows = cells.rowCount();
  while (qsizetype(accumulators.size()) < count) accumulators.emplace_back(&walker.room);
  walker.sortBuffer.reserve(size_t(rows));  // once, rather than grown by copies in the room
  for (qsizetype k = 0; k < count; ++k) accumulators[size_t(k)].reset(rows);
  // The texts of a row further down are asked for ahead of use: the work on one cell is long
  // enough that the processor would not reach the next row's loads before a miss is over, so
  // a walk a row of text apart would wait on memory at each row. The first and last columns'
  // texts bound the row's stretch of text. The store's own prefetch takes the address from
  // the cell's bits: decoding the whole cell for it cost more.
  constexpr qsizetype kAhead = 16;
  const qsizetype last = first + count - 1;
  cells.forEachInColumns(first, count, [&](qsizetype row, qsizetype k, const CellView& cell) {
    if (k == 0 && row + kAhead < rows) {
      cells.prefetch(row + kAhead, first);
      if (last != first) cells.prefetch(row + kAhead, last);
    }
    accumulators[size_t(k)].add(row, cell);
  });
  // The lists stay for the next walk rather than being faulted in again.
  for (qsizetype k = 0; k < count; ++k)
    profiles[size_t(first + k)] = accumulators[size_t(k)].finish(table, first + k, walker.sortBuffer);
}

}  // namespace

ColumnProfile profileColumn(const Table& table, qsizetype columnIndex) {
  Walker walker;
  std::vector<ColumnProfile> profiles(size_t(table.columnCount()));
  profileColumns(walker, table, columnIndex, 1, profiles);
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
    Walker walker;
    for (qsizetype w = nextWalk++; w < walks; w = nextWalk++) {
      const qsizetype first = w * perWalk;
      profileColumns(walker, table, first, std::min(perWalk, columns - first), profiles);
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
