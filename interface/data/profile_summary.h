// The fast profiler's numeric summary: min, max, mean, population standard deviation and
// median of a column's finite numbers, with the median found by a radix selection rather
// than a sort. It gives the bits of the plain summary in column_profile.cpp.
#pragma once

#include <cstdint>

#include "interface/data/column_profile.h"
#include "interface/data/profile_list_room.h"

namespace kelvora::profile_fast {

// The summary of finite numbers given by their bits, in row order; reorders them. Not empty.
NumericSummary summarize(RoomList<uint64_t>& bits);

}  // namespace kelvora::profile_fast
