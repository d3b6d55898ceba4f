#include "interface/data/profile_summary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kelvora::profile_fast {

namespace {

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

}  // namespace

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

}  // namespace kelvora::profile_fast
