// Waiting for a QFuture in a test while the GUI thread's event loop keeps running (the
// sandbox client needs it to hear from its worker process).
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

// Runs the event loop until `future` settles (at most `limitMs`), then returns its value
// or rethrows its failure.
template <class T>
T awaitFuture(QFuture<T> future, int limitMs = 30000) {
  if (!future.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    loop.exec();
  }
  if (!future.isFinished()) throw std::runtime_error("the future did not settle in time");
  return future.result();
}

// The failure of `future`, which must fail with an exception of type E.
template <class E, class T>
E awaitFailure(QFuture<T> future, int limitMs = 30000) {
  try {
    awaitFuture(std::move(future), limitMs);
  } catch (const E& e) {
    return e;
  }
  throw std::runtime_error("the future did not fail as expected");
}
