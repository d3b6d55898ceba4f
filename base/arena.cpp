/*
 * Serves pieces by moving a pointer through the newest block it allocated, while the blocks stay
 * at fixed addresses, so pieces remain valid when an arena is moved or adopted.
 */
#include "base/arena.h"

#include <algorithm>

namespace kelvora {

Arena::Arena(Arena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      nextBlock_(std::exchange(other.nextBlock_, other.firstBlock_)),
      largestBlock_(other.largestBlock_),
      firstBlock_(other.firstBlock_) {
  other.blocks_.clear();
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    // Frees the blocks held until now, which ends every piece taken from this arena before.
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    next_ = std::exchange(other.next_, nullptr);
    left_ = std::exchange(other.left_, 0);
    nextBlock_ = std::exchange(other.nextBlock_, other.firstBlock_);
    largestBlock_ = other.largestBlock_;
    firstBlock_ = other.firstBlock_;
  }
  return *this;
}

void* Arena::take(std::size_t bytes) {
  bytes = (bytes + 63) & ~std::size_t(63);
  if (left_ < bytes) {
    constexpr std::size_t kLargePagesFrom = std::size_t(2) << 20;
    // The rest of the current block is given up. With blocks from 64 KiB up to 1 MiB, sizes run 64
    // KiB, 256 KiB, 1 MiB, 1 MiB.
    const std::size_t size = std::max(bytes, nextBlock_);
    nextBlock_ = std::min(nextBlock_ * 4, largestBlock_);
    blocks_.push_back(size >= kLargePagesFrom ? allocateOnLargePages(size) : allocateBlock(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  void* room = next_;
  next_ += bytes;
  left_ -= bytes;
  return room;
}

// next_ and left_ stay on this arena's own current block, even though the adopted blocks now
// follow it in blocks_.
void Arena::adopt(Arena&& other) {
  for (LargeBlock& block : other.blocks_) blocks_.push_back(std::move(block));
  other.blocks_.clear();
  other.next_ = nullptr;
  other.left_ = 0;
  other.nextBlock_ = other.firstBlock_;
}

}  // namespace kelvora
