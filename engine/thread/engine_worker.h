// The engine object that lives on the engine thread: it receives the messages by a queued
// signal and drives the Engine with a single-shot timer on that same thread, so messages and
// ticks are handled one at a time, in order, and nothing needs a lock.
#pragma once

#include <QObject>
#include <QTimer>

#include "engine/thread/engine.h"
#include "engine/thread/engine_metatypes.h"

namespace kelvora {

class EngineWorker : public QObject {
  Q_OBJECT

 public:
  explicit EngineWorker(QObject* parent = nullptr);

  // Registers the message types for queued signals; called before the first connection.
  static void registerMessageTypes();

 public slots:
  void receive(const kelvora::EngineCommand& message);

 signals:
  void replied(const kelvora::EngineReply& reply);

 private:
  template <class Work>
  void guarded(Work&& work);

  QTimer tickTimer_;
  Engine engine_;
  bool stopped_ = false;
};

}  // namespace kelvora
