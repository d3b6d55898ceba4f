// Room taken in order from a few large blocks and given back all at once when the arena goes:
// a table's cell blocks and a profiling thread's lists each need thousands of pieces, and each
// fresh small allocation would cost its own page faults when first filled. Blocks grow four
// times at a time, so a small input stays small; from 2 MiB on they lie on large pages.
// One arena belongs to one thread at a time (no lock).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "base/large_pages.h"

namespace kelvora {

class Arena {
 public:
  // Blocks of `firstBlock` bytes, then four times larger each up to `largestBlock`; a piece
  // larger than that has a block of its own size.
  Arena(std::size_t firstBlock, std::size_t largestBlock)
      : nextBlock_(firstBlock), largestBlock_(largestBlock), firstBlock_(firstBlock) {}
  // A moved-from arena is empty, as if new.
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;

  // Room for `bytes` (uninitialized) on whole 64-byte lines of its own, valid as long as the
  // arena (or the one that adopts it).
  void* take(std::size_t bytes);
  // Takes over the blocks of `other`, whose pieces now live as long as this arena; `other`
  // is left empty, as if new.
  void adopt(Arena&& other);

 private:
  std::vector<LargeBlock> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_;
  std::size_t largestBlock_;
  std::size_t firstBlock_;
};

}  // namespace kelvora
