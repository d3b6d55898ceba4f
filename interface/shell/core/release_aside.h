// Large immutable values (an encoded dataset, its copy for the engine, a whole encoding
// result) are replaced whole on the interface thread. Freeing one gives hundreds of megabytes
// of pages back to the system, which stalls the thread that does it for tens of milliseconds:
// the window would stand still just as the new value is shown. The last reference the
// interface held goes to a worker of the global pool instead, which drops it there. Whoever
// else still holds the value keeps it alive as before.
#pragma once

#include <QThreadPool>
#include <utility>

namespace kelvora {

// Drops `value` (a shared pointer, a future...) on a worker thread; nothing waits for it.
template <class T>
void releaseAside(T value) {
  QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { held = T{}; });
}

}  // namespace kelvora
