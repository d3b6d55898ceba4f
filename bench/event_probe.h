// Names the events after which the interface stood still for more than 50 ms: installed as an
// application event filter, it prints the receiver and type of the event that took the time.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <cstdio>

namespace kelvora::bench {

inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Names the event after which the interface stood still: the one that took the time. Beside
// the wall time it gives the interface thread's processor time, which on a loaded machine tells
// the event's own cost from time spent waiting for a core; it also keeps the costliest event.
class EventProbe : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const qint64 now = clock_.isValid() ? clock_.nsecsElapsed() : 0;
    if (!clock_.isValid()) clock_.start();
    const double cpu = threadSeconds();
    const double cpuMs = (cpu - lastCpu_) * 1000;
    if (now - last_ > 50000000)
      std::printf("probe: %.0f ms (%.0f ms of processor time) after %s type %d (%s)\n", (now - last_) / 1e6,
                  cpuMs, lastClass_.constData(), lastType_, lastName_.constData());
    if (lastCpu_ > 0 && cpuMs > costliestMs_) {
      costliestMs_ = cpuMs;
      costliest_ = lastClass_ + " type " + QByteArray::number(lastType_) + " (" + lastName_ + ")";
    }
    last_ = now;
    lastCpu_ = cpu;
    lastClass_ = receiver->metaObject()->className();
    lastName_ = receiver->objectName().toUtf8();
    lastType_ = int(event->type());
    return false;
  }

  // The costliest event since the last call, and forgets it.
  void reportCostliest() {
    std::printf("probe: costliest event %.1f ms of processor time, after %s\n", costliestMs_,
                costliest_.constData());
    costliestMs_ = 0;
  }

 private:
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double lastCpu_ = 0;
  double costliestMs_ = 0;
  QByteArray costliest_;
  QByteArray lastClass_, lastName_;
  int lastType_ = 0;
};

}  // namespace kelvora::bench
