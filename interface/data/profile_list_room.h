// Room for a profiling thread's lists, on large pages. A walk's lists hold a few MiB (24
// bytes a cell of the columns walked, and the sorting room), and each of their fresh 4 KiB
// pages would cost a page fault: on a virtual machine, about as long as the work on the
// cells of that page. Lists are sized for a whole column once and kept from walk to walk, so
// the room only ever grows, and goes with the thread's walker.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/arena.h"

namespace kelvora {

// Blocks of 4 MiB (or one list's size, when larger), all on large pages.
class ListRoom : public Arena {
 public:
  static constexpr std::size_t kFrom = std::size_t(64) << 10;  // smaller lists come from the heap

  ListRoom() : Arena(std::size_t(4) << 20, std::size_t(4) << 20) {}
  ListRoom(const ListRoom&) = delete;
  ListRoom& operator=(const ListRoom&) = delete;
};

// Lists of a ListRoom (the heap without one). Lists of one room swap and move freely.
template <typename T>
struct RoomAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ListRoom* room = nullptr;

  RoomAllocator() = default;
  explicit RoomAllocator(ListRoom* r) : room(r) {}
  template <typename U>
  RoomAllocator(const RoomAllocator<U>& other) : room(other.room) {}  // NOLINT: allocators convert

  T* allocate(std::size_t n) {
    if (room && n * sizeof(T) >= ListRoom::kFrom) return static_cast<T*>(room->take(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (room && n * sizeof(T) >= ListRoom::kFrom) return;  // given back with the room
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  friend bool operator==(const RoomAllocator& a, const RoomAllocator<U>& b) {
    return a.room == b.room;
  }
};

template <typename T>
using RoomList = std::vector<T, RoomAllocator<T>>;

}  // namespace kelvora
