// The pieces the fast profiler counts values with, apart from the walk that uses them: text
// and number hashes, the trim and yes/no shortcuts, plain decimal texts known by a code,
// occurrences grouped by a radix sort, the small dictionaries and the top values. Included
// by column_profile_fast.cpp only; everything here is inline so that the per-cell work is
// compiled into the walk. The rules these shortcuts must agree with are in
// column_profile.cpp (profileColumnReference).
#pragma once

#include <QAnyStringView>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "interface/data/cell_value.h"
#include "interface/data/import_limits.h"
#include "interface/data/profile_list_room.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

namespace kelvora::profile_fast {
inline uint64_t mix(uint64_t h) {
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

inline TextHash hashText(QAnyStringView t) {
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

inline uint32_t hashNumber(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return uint32_t(mix(bits) >> 32);
}

inline bool sameText(QAnyStringView a, QAnyStringView b) {
  if (a.size() != b.size()) return false;
  if (isUtf16Text(a) != isUtf16Text(b)) return QAnyStringView::equal(a, b);
  return std::memcmp(a.data(), b.data(), size_t(a.size_bytes())) == 0;
}

// The trim of the program, with a shortcut for the usual field that starts and ends with a
// visible ASCII character.
inline QAnyStringView trimmedFast(QAnyStringView t) {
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
inline bool isYesNoWord(QAnyStringView t) {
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

inline bool readPlainDecimal(QAnyStringView text, PlainDecimal& out) {
  if (isUtf16Text(text))
    return readPlainDecimalUnits(static_cast<const char16_t*>(text.data()), text.size(), out);
  return readPlainDecimalUnits(static_cast<const unsigned char*>(text.data()), text.size(), out);
}

inline QString vectorPlainText(std::span<const double> values) {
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
inline constexpr uint64_t kNumberFlag = uint64_t(1) << 31;
inline constexpr uint64_t kDecimalFlag = uint64_t(1) << 30;  // a text known by its PlainDecimal code
inline constexpr uint64_t kRowMask = kDecimalFlag - 1;
static_assert(uint64_t(kImportLimits.rows) <= kRowMask, "a row must fit below the flags");

// Stable sort of occurrences by the low 22 bits of their hash: two passes of 11 bits over
// contiguous memory, where a hash table of 200 000 distinct values would miss the cache at
// nearly every cell. Equal hashes stay in row order. Both counts are taken in one read.
inline constexpr int kSortBits = 11;
inline constexpr uint64_t kSortMask = (uint64_t(1) << (2 * kSortBits)) - 1;

inline void sortByHash(RoomList<Occurrence>& items, RoomList<Occurrence>& buffer) {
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

}  // namespace kelvora::profile_fast
