#include "engine/thread/engine_worker.h"

#include <QThread>
#include <chrono>
#include <cmath>

#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

double monotonicMilliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

EngineWorker::EngineWorker(QObject* parent)
    : QObject(parent),
      tickTimer_(this),  // a child, so that it follows the worker onto the engine thread
      engine_(Engine::Driver{
          [this](EngineReply reply) { emit replied(reply); },
          [this](double delayMs) { tickTimer_.start(int(std::lround(delayMs))); },
          [this] { tickTimer_.stop(); },
          monotonicMilliseconds,
      }) {
  tickTimer_.setSingleShot(true);
  // The default coarse timers may fire 5 % late, which would stretch throttled training.
  tickTimer_.setTimerType(Qt::PreciseTimer);
  connect(&tickTimer_, &QTimer::timeout, this, [this] { guarded([this] { engine_.tick(); }); });
}

void EngineWorker::registerMessageTypes() {
  qRegisterMetaType<EngineCommand>();
  qRegisterMetaType<EngineReply>();
}

void EngineWorker::receive(const EngineCommand& message) {
  guarded([&] { engine_.handle(message); });
}

template <class Work>
void EngineWorker::guarded(Work&& work) {
  if (stopped_) return;
  try {
    work();
  } catch (...) {
    // The engine turns every failure of a message into a reply. One that escapes it (it
    // failed while reporting) leaves a state nobody can vouch for: the engine stops here,
    // says why, and answers nothing more. No exception may leave a slot.
    stopped_ = true;
    tickTimer_.stop();
    emit replied(EngineStoppedReply{errorText(std::current_exception()).toStdString()});
    thread()->quit();
  }
}

}  // namespace kelvora
