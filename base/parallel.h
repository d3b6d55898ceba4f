// The one way the program runs a loop on several threads: import (a large CSV in two halves),
// profiling (a wide table's walks), encoding (fields side by side, rows in parts) and the
// engine's kernels all call forEach. What it guarantees to each of them:
//
// - The same bits whatever the number of threads. The caller splits its loop into parts by
//   the data alone (never by timing, nor by how many threads happen to run); each part writes
//   only what is its own and computes it exactly as one thread would. Which thread runs a part,
//   and whether any other thread runs at all, changes nothing in the result.
// - No lock on the hot path. Threads take the next part with one atomic increment; a lock is
//   taken only to wake the kept workers and wait for them, once per call, and when a part fails.
// - No worker outlives its call. forEach returns only once every part it started has ended:
//   the workers it starts for the call are joined before it returns, and the kept workers of
//   setThreads hold nothing of a call once it has returned.
// - A failure comes back to the caller as a plain loop would throw it. Parts are handed out in
//   increasing order; once one has failed no further part starts, and once the running ones
//   have ended, the failure of the lowest part is thrown again on the calling thread (no
//   exception is let loose on another thread).
// - Nothing is paid where nothing is split: one part, or one thread, runs on the caller with
//   no worker at all. The kernels use one thread unless setThreads asks for more.
#pragma once

#include <type_traits>

namespace kelvora::parallel {

// Kept workers, for loops that run many times a second (the engine's kernels, per layer and
// per batch), where starting threads for each call would cost more than the call: from 1 (the
// default: no worker) to any count. Not to be called while a loop runs. Only Linux keeps
// workers; elsewhere the kernels stay on one thread.
void setThreads(int count);
// The threads that loops use unless they ask otherwise: 1, or what setThreads kept.
int threads();
// The processor's threads (at least 1): what the stages ask for on a large input.
int hardwareThreads();

// The multiply-adds below which a part of a kernel call is not worth handing to another
// thread (waking one costs tens of microseconds); an element of an update counts as 16.
inline constexpr double kMinimumWork = 1 << 22;

// How many parts a kernel call of `work` operations over `outputs` outputs is worth, each part
// at least `grain` outputs: 1 with one thread.
int partsFor(double work, int outputs, int grain);

// Calls part(context, k) for every k in [0, parts), on at most `threads` threads with the
// calling one, and returns once all have ended (the guarantees above). The threads are the
// kept workers when setThreads started some (the caller alone while another call has them);
// otherwise up to `threads` - 1 workers started for this call, fewer when the system refuses
// one (the others then take its parts).
void forEach(int parts, int threads, void (*part)(void* context, int k), void* context);

template <typename F>
void forEach(int parts, int threads, F&& f) {
  if (parts <= 1 || threads <= 1) {  // the caller alone, with no call through a pointer
    for (int k = 0; k < parts; ++k) f(k);
    return;
  }
  using Body = std::remove_reference_t<F>;
  forEach(
      parts, threads, [](void* context, int k) { (*static_cast<Body*>(context))(k); },
      const_cast<void*>(static_cast<const void*>(&f)));
}

// On the threads() threads: the kernels' form.
template <typename F>
void forEach(int parts, F&& f) {
  if (parts == 1) {  // a kernel call with one thread: nothing else to ask
    f(0);
    return;
  }
  forEach(parts, threads(), static_cast<F&&>(f));
}

}  // namespace kelvora::parallel
