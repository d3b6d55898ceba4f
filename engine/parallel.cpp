/*
 * Runs numbered parts of a job on a pool of sleeping threads under Linux, and in a plain loop on
 * the calling thread elsewhere. A call publishes its job under a mutex, wakes the workers, takes
 * parts itself from a shared counter, then waits for the workers to check in. If the pool is
 * absent or taken by another caller, the same parts run in order on the calling thread.
 */
#include "engine/parallel.h"

#include <algorithm>

#if defined(__linux__)
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace kelvora::parallel {

#if defined(__linux__)

namespace {

// Workers that sleep until a call hands them parts; the caller takes parts too and waits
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

  // False, having run nothing, when another caller has the workers.
  bool run(int parts, void (*part)(void*, int), void* context) {
    std::unique_lock call(callMutex_, std::try_to_lock);
    if (!call.owns_lock()) return false;
    {
      std::lock_guard lock(mutex_);
      part_ = part;
      context_ = context;
      parts_ = parts;
      next_ = 0;
      // Counts workers, not parts: even one that wakes too late to get a part must check in, so
      // none can still be reading part_ or context_ when run returns and a later call overwrites
      // them.
      busy_ = int(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
    takeParts();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    return true;
  }

 private:
  void takeParts() {
    // The counter runs past parts_, as each thread stops on an index that is out of range; run
    // resets it for the next job.
    for (int k; (k = next_.fetch_add(1)) < parts_;) part_(context_, k);
  }

  void work() {
    unsigned long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Comparing generations rather than just waiting for a signal ignores spurious wake-ups, and
      // a worker that was not yet waiting when the job was announced still sees it.
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      lock.unlock();
      takeParts();
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex callMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  void (*part_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  std::atomic<int> next_{0};
  int busy_ = 0;
  unsigned long generation_ = 0;
  bool stop_ = false;
};

std::unique_ptr<Pool> pool;

}  // namespace

void setThreads(int count) {
  count = std::max(count, 1);
  if (count == threads()) return;
  pool.reset();
  if (count > 1) pool = std::make_unique<Pool>(count - 1);
}

int threads() { return pool ? pool->size() : 1; }

void forEach(int parts, void (*part)(void*, int), void* context) {
  if (parts > 1 && pool && pool->run(parts, part, context)) return;
  for (int k = 0; k < parts; ++k) part(context, k);
}

#else

void setThreads(int) {}
int threads() { return 1; }
void forEach(int parts, void (*part)(void*, int), void* context) {
  for (int k = 0; k < parts; ++k) part(context, k);
}

#endif

// The smallest of three limits wins: with 8 threads, 20,000,000 operations allow 4 parts
// (20,000,000 / 4,194,304, rounded down), but 10 outputs at grain 4 allow 2, so the result is 2.
int partsFor(double work, int outputs, int grain) {
  const int count = threads();
  if (count == 1 || work < 2 * kMinimumWork) return 1;
  const int byWork = int(work / kMinimumWork);
  const int byOutputs = std::max(outputs / std::max(grain, 1), 1);
  return std::max(1, std::min({count, byWork, byOutputs}));
}

}  // namespace kelvora::parallel
