#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/large_pages.h"

namespace kelvora {
namespace {

// Pieces of an arena never overlap, start on 64-byte lines, and stay valid when another
// arena adopts them, however they were sized.
TEST(Arena, PiecesAreDistinctAlignedAndOutliveTheirArenaOnceAdopted) {
  Arena keeper(4096, 1 << 20);
  std::vector<std::pair<unsigned char*, size_t>> pieces;
  {
    Arena arena(4096, 1 << 16);
    for (const size_t bytes : {1, 64, 65, 4000, 4096, 5000, 70000, 3 << 20, 10, 200000}) {
      auto* p = static_cast<unsigned char*>(arena.take(bytes));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << bytes;
      std::memset(p, int(pieces.size() + 1), bytes);
      pieces.emplace_back(p, bytes);
    }
    keeper.adopt(std::move(arena));
    // The adopted arena starts afresh: its next piece is new room, not the keeper's.
    auto* fresh = static_cast<unsigned char*>(arena.take(100));
    std::memset(fresh, 0xEE, 100);
  }
  for (size_t i = 0; i < pieces.size(); ++i)
    for (size_t b = 0; b < pieces[i].second; ++b)
      ASSERT_EQ(pieces[i].first[b], i + 1) << "piece " << i << ", byte " << b;
}

TEST(LargePages, ResizeLargeKeepsTheValuesAndZeroesTheNewOnes) {
  std::vector<double> v = {1.5, -2, 3};
  resizeLarge(v, size_t(3) << 20);  // 24 MiB: past the size where large pages are asked for
  ASSERT_EQ(v.size(), size_t(3) << 20);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(v.back(), 0);
  resizeLarge(v, 2);
  EXPECT_EQ(v, (std::vector<double>{1.5, -2}));
}

}  // namespace
}  // namespace kelvora
