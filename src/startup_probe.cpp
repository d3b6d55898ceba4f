#include "src/startup_probe.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

namespace kelvora {

namespace {

// Sees every event of the application; the first paint of any widget means the window's
// first frame is being drawn. The whole frame is painted within that same pass, so the line
// goes out on the next turn of the event loop, after the frame.
class FirstPaintWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      reported_ = true;
      QTimer::singleShot(0, qApp, [] {
        std::fputs("drawn\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  bool reported_ = false;
};

}  // namespace

void installStartupProbe(QApplication& app) {
  if (qEnvironmentVariableIsEmpty("KELVORA_STARTUP_PROBE")) return;
  app.installEventFilter(new FirstPaintWatch(&app));
}

}  // namespace kelvora
