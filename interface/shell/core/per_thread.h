#pragma once

#include <QThreadStorage>

namespace kelvora {

// One object of type T for each thread that asks for it, made on first use and destroyed when
// its thread finishes. Use this, never a `thread_local` object with a destructor: with MinGW-w64
// a thread's emulated thread-local storage is freed before its C++ thread-local destructors run,
// so such a destructor reads freed memory and corrupts the heap (scripts/check-thread-local.sh
// refuses them). Qt destroys these objects itself while the thread still runs.
template <class T>
class PerThread {
 public:
  template <class Make>
  T& get(Make&& make) {
    if (!storage_->hasLocalData()) storage_->setLocalData(new T(make()));
    return *storage_->localData();
  }
  T& get() {
    return get([] { return T(); });
  }

 private:
  // Never destroyed: the main thread may still use its object while statics are torn down.
  QThreadStorage<T*>* storage_ = new QThreadStorage<T*>;
};

}  // namespace kelvora
