#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <condition_variable>
#include <memory>
#endif

namespace kelvora::parallel {

namespace {

// What the threads of one call share: the parts still to take and the first failure.
class Call {
 public:
  Call(int parts, void (*part)(void*, int), void* context) : part_(part), context_(context), parts_(parts) {}

  // Runs parts until none is left; never throws (a failure is kept for the caller).
  void takeParts() noexcept {
    for (int k; (k = next_.fetch_add(1, std::memory_order_relaxed)) < parts_;) {
      try {
        part_(context_, k);
      } catch (...) {
        fail(k);
      }
    }
  }

  // Once every thread has left takeParts.
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void fail(int k) noexcept {
    next_.store(parts_, std::memory_order_relaxed);  // no further part starts
    std::lock_guard lock(failureMutex_);
    if (k < failedPart_) {
      failedPart_ = k;
      failure_ = std::current_exception();
    }
  }

  void (*const part_)(void*, int);
  void* const context_;
  const int parts_;
  std::atomic<int> next_{0};
  std::mutex failureMutex_;
  int failedPart_ = INT_MAX;
  std::exception_ptr failure_;
};

// Workers started for one call, joined before it returns.
void runOnFreshWorkers(Call& call, int workers) {
  std::vector<std::thread> started;
  started.reserve(size_t(workers));
  for (int w = 0; w < workers; ++w) {
    try {
      started.emplace_back([&call] { call.takeParts(); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones there take its parts
    }
  }
  call.takeParts();
  for (std::thread& t : started) t.join();
}

#if defined(__linux__)

// Workers that sleep until a call hands them its parts; the caller takes parts too and waits
// until every worker has finished with the call before returning.
class Pool {
 public:
  explicit Pool(int workers) {
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  int size() const { return int(threads_.size()) + 1; }

  // False, having run nothing, when another call has the workers.
  bool run(Call& call) {
    if (taken_.exchange(true, std::memory_order_acquire)) return false;
    {
      std::lock_guard lock(mutex_);
      call_ = &call;
      busy_ = int(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
    call.takeParts();
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] { return busy_ == 0; });
      call_ = nullptr;
    }
    taken_.store(false, std::memory_order_release);
    return true;
  }

 private:
  void work() {
    unsigned long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      Call* call = call_;
      lock.unlock();
      call->takeParts();
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::atomic<bool> taken_{false};
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Call* call_ = nullptr;
  int busy_ = 0;
  unsigned long generation_ = 0;
  bool stop_ = false;
};

std::unique_ptr<Pool> pool;

#endif

}  // namespace

#if defined(__linux__)

void setThreads(int count) {
  count = std::max(count, 1);
  if (count == threads()) return;
  pool.reset();
  if (count > 1) pool = std::make_unique<Pool>(count - 1);
}

int threads() { return pool ? pool->size() : 1; }

#else

void setThreads(int) {}
int threads() { return 1; }

#endif

int hardwareThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

void forEach(int parts, int threads, void (*part)(void*, int), void* context) {
  if (parts <= 1 || threads <= 1) {
    for (int k = 0; k < parts; ++k) part(context, k);
    return;
  }
  Call call(parts, part, context);
#if defined(__linux__)
  if (pool) {
    if (!pool->run(call)) call.takeParts();
    call.rethrowFailure();
    return;
  }
#endif
  runOnFreshWorkers(call, std::min(threads, parts) - 1);
  call.rethrowFailure();
}

int partsFor(double work, int outputs, int grain) {
  const int count = threads();
  if (count == 1 || work < 2 * kMinimumWork) return 1;
  const int byWork = int(work / kMinimumWork);
  const int byOutputs = std::max(outputs / std::max(grain, 1), 1);
  return std::max(1, std::min({count, byWork, byOutputs}));
}

}  // namespace kelvora::parallel
