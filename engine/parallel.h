// The work of one kernel call split across threads by its outputs: each part owns a range of
// neurons, rows or elements and computes them exactly as one thread would (no sum is ever
// split), so the bits do not depend on the number of threads. One thread (no worker at all)
// unless setThreads asks for more; only calls with enough work are split.
#pragma once

#include <type_traits>

namespace kelvora::parallel {

// From 1 (the default: everything on the calling thread) to any count; starts or stops the
// workers. Not to be called while another thread uses them.
void setThreads(int count);
int threads();

// The multiply-adds below which a part is not worth handing to another thread (waking one
// costs tens of microseconds); an element of an update counts as 16.
inline constexpr double kMinimumWork = 1 << 22;

// How many parts a call of `work` operations over `outputs` outputs is worth, each part at
// least `grain` outputs: 1 with one thread.
int partsFor(double work, int outputs, int grain);

// Calls part(context, k) for every k in [0, parts), on the workers and the calling thread,
// and returns once all have finished. On the calling thread alone when parts is 1 or when
// the workers are already busy for another caller.
void forEach(int parts, void (*part)(void* context, int k), void* context);

template <typename F>
void forEach(int parts, F&& f) {
  using Body = std::remove_reference_t<F>;
  forEach(parts, [](void* context, int k) { (*static_cast<Body*>(context))(k); },
          const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace kelvora::parallel
