// The longest time the interface thread stood still: a 1 ms precise timer on that thread
// records the longest gap between its firings, which is what a learner feels as a freeze.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace kelvora::bench {

class GapTimer {
 public:
  GapTimer() {
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (lastTick_ >= 0) longestMs_ = std::max(longestMs_, double(now - lastTick_) / 1e6);
      lastTick_ = now;
    });
  }

  void start() {
    clock_.start();
    ticker_.start();
  }
  void stop() { ticker_.stop(); }

  // Nanoseconds since start(), on the same clock as the gaps.
  qint64 nsecsElapsed() const { return clock_.nsecsElapsed(); }
  double longestMs() const { return longestMs_; }
  // The timer whose firings mark the gaps, for a probe that names what ran between two of them.
  const QObject* ticker() const { return &ticker_; }

 private:
  QElapsedTimer clock_;
  QTimer ticker_;
  qint64 lastTick_ = -1;
  double longestMs_ = 0;
};

}  // namespace kelvora::bench
