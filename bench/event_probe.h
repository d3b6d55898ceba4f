// Names the events after which the interface stood still for more than 50 ms: installed as an
// application event filter, it prints the receiver and type of the event that took the time.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/c_number.h"

namespace kelvora::bench {

inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Names the event after which the interface stood still: the one that took the time. Beside
// the wall time it gives the interface thread's processor time, which on a loaded machine tells
// the event's own cost from time spent waiting for a core; it also keeps the costliest event.
//
// Events posted together run back to back, so a freeze can be a chain of events that are each
// short. Given the gap timer's ticker, the probe also names the events between two ticks that
// are further apart than the bar, with each one's processor time.
class EventProbe : public QObject {
 public:
  void watchChainsBetweenTicksOf(const QObject* ticker) {
    ticker_ = ticker;
    chain_.clear();
    tickWall_ = -1;
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    const qint64 now = clock_.isValid() ? clock_.nsecsElapsed() : 0;
    if (!clock_.isValid()) clock_.start();
    const double cpu = threadSeconds();
    const double cpuMs = (cpu - lastCpu_) * 1000;
    if (now - last_ > 50000000)
      std::printf("probe: %s ms (%s ms of processor time) after %s type %d (%s)\n",
                  fixed((now - last_) / 1e6, 0).c_str(), fixed(cpuMs, 0).c_str(), lastClass_.constData(),
                  lastType_, lastName_.constData());
    if (lastCpu_ > 0 && cpuMs > costliestMs_) {
      costliestMs_ = cpuMs;
      costliest_ = describe(lastClass_, lastType_, lastName_);
    }
    if (!chain_.empty()) chain_.back().cpuMs = cpuMs;
    last_ = now;
    lastCpu_ = cpu;
    lastClass_ = receiver->metaObject()->className();
    lastName_ = receiver->objectName().toUtf8();
    lastType_ = int(event->type());
    if (ticker_) {
      if (receiver == ticker_ && event->type() == QEvent::Timer) {
        closeChain(now, cpu);
      } else {
        chain_.push_back({describe(lastClass_, lastType_, lastName_), 0});
      }
    }
    return false;
  }

  // The costliest event since the last call, and forgets it; with a ticker, also the longest
  // time between two ticks in that span.
  void reportCostliest() {
    std::printf("probe: costliest event %s ms of processor time, after %s\n", fixed(costliestMs_, 1).c_str(),
                costliest_.constData());
    if (ticker_)
      std::printf(
          "probe: longest time between two ticks %s ms (%s ms of processor time), costliest %s ms of "
          "processor time\n",
          fixed(longestChainMs_, 1).c_str(), fixed(longestChainCpuMs_, 1).c_str(),
          fixed(costliestChainCpuMs_, 1).c_str());
    costliestMs_ = 0;
    longestChainMs_ = 0;
    longestChainCpuMs_ = 0;
    costliestChainCpuMs_ = 0;
  }

 private:
  struct Link {
    QByteArray what;
    double cpuMs;
  };

  static QByteArray describe(const QByteArray& className, int type, const QByteArray& name) {
    return className + " type " + QByteArray::number(type) + " (" + name + ")";
  }

  void closeChain(qint64 now, double cpu) {
    const double wallMs = tickWall_ >= 0 ? (now - tickWall_) / 1e6 : 0;
    const double cpuMs = (cpu - tickCpu_) * 1000;
    if (tickWall_ >= 0 && wallMs > longestChainMs_) {
      longestChainMs_ = wallMs;
      longestChainCpuMs_ = cpuMs;
    }
    if (tickWall_ >= 0) costliestChainCpuMs_ = std::max(costliestChainCpuMs_, cpuMs);
    if (tickWall_ >= 0 && (wallMs > 50 || cpuMs > 25)) {
      timespec t{};
      clock_gettime(CLOCK_MONOTONIC, &t);
      std::printf("probe: %s ms (%s ms of processor time) between two ticks, %zu events, ending at %s s:\n",
                  fixed(wallMs, 0).c_str(), fixed(cpuMs, 0).c_str(), chain_.size(),
                  fixed(double(t.tv_sec) + double(t.tv_nsec) / 1e9, 6).c_str());
      // Alike events (the resizes of a list's rows, say) are summed: their count tells the story.
      std::vector<Link> sums;
      std::vector<int> counts;
      for (const Link& link : chain_) {
        auto same =
            std::find_if(sums.begin(), sums.end(), [&](const Link& s) { return s.what == link.what; });
        if (same == sums.end()) {
          sums.push_back(link);
          counts.push_back(1);
        } else {
          same->cpuMs += link.cpuMs;
          ++counts[same - sums.begin()];
        }
      }
      std::vector<size_t> order(sums.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(),
                [&](size_t a, size_t b) { return sums[a].cpuMs > sums[b].cpuMs; });
      for (size_t i : order)
        if (sums[i].cpuMs >= 1)
          std::printf("probe:   %5s ms  %dx %s\n", fixed(sums[i].cpuMs, 1).c_str(), counts[i],
                      sums[i].what.constData());
    }
    chain_.clear();
    tickWall_ = now;
    tickCpu_ = cpu;
  }

  QElapsedTimer clock_;
  qint64 last_ = 0;
  double lastCpu_ = 0;
  double costliestMs_ = 0;
  QByteArray costliest_;
  QByteArray lastClass_, lastName_;
  int lastType_ = 0;

  const QObject* ticker_ = nullptr;
  std::vector<Link> chain_;
  qint64 tickWall_ = -1;
  double tickCpu_ = 0;
  double longestChainMs_ = 0;
  double longestChainCpuMs_ = 0;
  double costliestChainCpuMs_ = 0;
};

}  // namespace kelvora::bench
