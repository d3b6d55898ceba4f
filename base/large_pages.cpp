/*
 * Gets blocks of memory from the system and, on Linux, asks for large pages through madvise, whose
 * result is ignored because the memory works either way. An allocation returns an owned block or
 * throws std::bad_alloc. The deleter has to match the allocator, so each platform branch defines
 * both together.
 */
#include "base/large_pages.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvora {

void preferLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
  if (bytes < 4 * kLarge) return;
  // Only whole large pages inside the buffer: its first and last bytes may share pages with
  // other allocations.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  // An 8 MiB buffer that starts 1 MiB past a boundary is advised from 2 MiB to 8 MiB, so 6 MiB of
  // it.
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

#ifdef _WIN32
// Whole pages from the system, committed on first touch; the same call serves both kinds.
void FreeLargeBlock::operator()(std::byte* p) const {
  // MEM_RELEASE requires a size of 0 and gives back the whole reservation.
  if (p) ::VirtualFree(p, 0, MEM_RELEASE);
}

namespace {
LargeBlock reservePages(std::size_t bytes) {
  // VirtualAlloc fails on a size of 0, hence at least one byte.
  LargeBlock block(static_cast<std::byte*>(
      ::VirtualAlloc(nullptr, std::max<std::size_t>(bytes, 1), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)));
  if (!block) throw std::bad_alloc();
  return block;
}
}  // namespace

LargeBlock allocateOnLargePages(std::size_t bytes) { return reservePages(bytes); }
LargeBlock allocateBlock(std::size_t bytes) { return reservePages(bytes); }
#else
void FreeLargeBlock::operator()(std::byte* p) const { std::free(p); }

LargeBlock allocateBlock(std::size_t bytes) {
  // aligned_alloc expects a multiple of the alignment: 0 becomes 64 and 65 becomes 128.
  const std::size_t size = (std::max<std::size_t>(bytes, 1) + 63) & ~std::size_t(63);
  LargeBlock block(static_cast<std::byte*>(std::aligned_alloc(64, size)));
  if (!block) throw std::bad_alloc();
  return block;
}

LargeBlock allocateOnLargePages(std::size_t bytes) {
  constexpr std::size_t kLarge = std::size_t(2) << 20;
  // 3 MiB becomes 4 MiB, so the block starts and ends on a 2 MiB boundary and the advice touches
  // no other allocation.
  const std::size_t size = (std::max<std::size_t>(bytes, 1) + kLarge - 1) & ~(kLarge - 1);
  LargeBlock block(static_cast<std::byte*>(std::aligned_alloc(kLarge, size)));
  if (!block) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(block.get(), size, MADV_HUGEPAGE);
#endif
  return block;
}
#endif

}  // namespace kelvora
