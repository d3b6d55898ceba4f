// Waiting for an asynchronous result on the GUI thread without blocking it.
#pragma once

#include "interface/shell/core/errors.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <optional>

namespace kelvora {

// Runs `done` with the future's value, or `failed` with the shown text of its failure, on
// the GUI thread, as long as `owner` lives. A watcher is used rather than
// QFuture::then(context, ...), which runs at once, inside the caller, when the work has
// already finished.
template <class T, class Done, class Failed>
void whenSettled(QObject* owner, QFuture<T> future, Done done, Failed failed) {
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done, failed] {
    watcher->deleteLater();
    QFuture<T> settled = watcher->future();
    std::optional<T> value;
    QString error;
    try {
      // results() rethrows the failure, and is empty for a future cancelled without one.
      QList<T> results = settled.results();
      if (results.isEmpty())
        error = QStringLiteral("Exécution interrompue.");
      else
        value = std::move(results.first());
    } catch (...) {
      error = errorText(std::current_exception());
    }
    if (value)
      done(std::move(*value));
    else
      failed(error);
  });
  watcher->setFuture(std::move(future));
}

}  // namespace kelvora
