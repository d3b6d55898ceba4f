// Names the event after which the interface stood still for more than 50 ms: installed as an
// application event filter, it prints the receiver and type of the event that took the time.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <cstdio>

namespace kelvora::bench {

class EventProbe : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const qint64 now = clock_.isValid() ? clock_.nsecsElapsed() : 0;
    if (!clock_.isValid()) clock_.start();
    if (now - last_ > 50000000)
      std::printf("probe: %.0f ms after %s type %d (%s)\n", (now - last_) / 1e6, lastClass_.constData(),
                  lastType_, lastName_.constData());
    last_ = now;
    lastClass_ = receiver->metaObject()->className();
    lastName_ = receiver->objectName().toUtf8();
    lastType_ = int(event->type());
    return false;
  }

 private:
  QElapsedTimer clock_;
  qint64 last_ = 0;
  QByteArray lastClass_, lastName_;
  int lastType_ = 0;
};

}  // namespace kelvora::bench
