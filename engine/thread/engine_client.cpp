/*
 * Gives the interface thread an asynchronous view of the engine. Commands and requests leave
 * through the posted signal, and replies come back to receive, both over queued connections, so
 * the pending map is touched only on the client's own thread. A request stores its completion and
 * failure handlers under a new id, and receive takes them out again when the reply or error with
 * that id arrives. Once the engine has stopped, waiting and later requests fail with the stored
 * text, and commands are dropped.
 */
#include "engine/thread/engine_client.h"

#include <QPromise>
#include <concepts>

#include "engine/thread/engine_worker.h"
#include "interface/shell/core/errors.h"

namespace kelvora {

EngineClient::EngineClient(QObject* parent) : QObject(parent) {
  // Queued connections store copies of their arguments, so Qt must know the message types before
  // the first one is posted.
  EngineWorker::registerMessageTypes();
  thread_.setObjectName(QStringLiteral("moteur"));
  // Created without a parent, because Qt refuses to move an object that has one to another thread.
  worker_ = new EngineWorker;
  worker_->moveToThread(&thread_);
  // The worker belongs to the engine thread, so it is deleted there as the thread finishes.
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(this, &EngineClient::posted, worker_, &EngineWorker::receive, Qt::QueuedConnection);
  connect(worker_, &EngineWorker::replied, this, &EngineClient::receive, Qt::QueuedConnection);
  thread_.start();
}

EngineClient::~EngineClient() {
  thread_.quit();
  // Waiting is required: destroying a QThread that still runs aborts the program. Requests still
  // pending are then dropped, and QPromise cancels their futures.
  thread_.wait();
}

void EngineClient::send(EngineCommand command) {
  if (stopped_) return;
  emit posted(command);
}

template <class T, class Reply, class Take>
QFuture<T> EngineClient::request(std::function<EngineCommand(int64_t)> build, Take take) {
  // Shared because std::function needs copyable callables and QPromise can only be moved.
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  auto fail = [promise](const QString& message) {
    promise->setException(std::make_exception_ptr(KelvoraError(message)));
    promise->finish();
  };
  if (stopped_) {
    // The caller gets a future that has already failed, never one that waits forever.
    fail(*stopped_);
    return future;
  }
  // Ids start at 1, which leaves 0 free to mean no request in receive.
  const int64_t id = nextId_++;
  pending_[id] = Pending{[promise, take, fail](const EngineReply& reply) {
                           if (const auto* answer = std::get_if<Reply>(&reply)) {
                             promise->addResult(take(*answer));
                             promise->finish();
                           } else {
                             // A reply of the wrong type still ends the request, so its future
                             // does not hang.
                             fail(QStringLiteral("Réponse inattendue du moteur"));
                           }
                         },
                         fail};
  emit posted(build(id));
  return future;
}

QFuture<Inspection> EngineClient::inspect(int index, int layer, int neuron) {
  return request<Inspection, InspectionReply>(
      [=](int64_t id) {
        return InspectRequest{id, index, layer, neuron};
      },
      [](const InspectionReply& r) { return r.inspection; });
}

QFuture<Evaluation> EngineClient::evaluate(DataPart on) {
  return request<Evaluation, EvaluationReply>(
      [=](int64_t id) {
        return EvaluateRequest{id, on};
      },
      [](const EvaluationReply& r) { return r.evaluation; });
}

QFuture<std::vector<double>> EngineClient::params() {
  return request<std::vector<double>, ParamsReply>([](int64_t id) { return ParamsRequest{id}; },
                                                   [](const ParamsReply& r) { return r.params; });
}

QFuture<Activations> EngineClient::activations(DataPart on, int layer) {
  return request<Activations, ActivationsReply>(
      [=](int64_t id) {
        return ActivationsRequest{id, on, layer};
      },
      [](const ActivationsReply& r) { return r.activations; });
}

QFuture<DecisionGrid> EngineClient::grid(double x0, double x1, double y0, double y1, int n) {
  return request<DecisionGrid, GridReply>([=](int64_t id) { return GridRequest{id, x0, x1, y0, y1, n}; },
                                          [](const GridReply& r) { return r.grid; });
}

QFuture<std::vector<std::vector<double>>> EngineClient::predict(std::vector<int32_t> indices) {
  return request<std::vector<std::vector<double>>, PredictionsReply>(
      [indices = std::move(indices)](int64_t id) {
        return PredictRequest{id, indices};
      },
      [](const PredictionsReply& r) { return r.outputs; });
}

void EngineClient::receive(const EngineReply& reply) {
  if (const auto* snapshot = std::get_if<SnapshotReply>(&reply)) {
    if (onSnapshot) onSnapshot(snapshot->snapshot);
    return;
  }
  if (const auto* ready = std::get_if<ReadyReply>(&reply)) {
    if (onReady) onReady(ready->parameterCount);
    return;
  }
  if (const auto* stopped = std::get_if<EngineStoppedReply>(&reply)) {
    engineStopped(QStringLiteral("Le moteur s’est arrêté : ") + QString::fromStdString(stopped->message));
    return;
  }
  if (const auto* error = std::get_if<ErrorReply>(&reply)) {
    const QString message = QString::fromStdString(error->message);
    // An error without an id, or whose request is no longer pending, goes to onError.
    const auto found = error->requestId ? pending_.find(*error->requestId) : pending_.end();
    if (found == pending_.end()) {
      if (onError) onError(message);
      return;
    }
    // Taken out of the map before failing, because a continuation on the future may run at once
    // and start new requests.
    Pending done = std::move(found->second);
    pending_.erase(found);
    done.fail(message);
    return;
  }
  const int64_t id = std::visit(
      [](const auto& r) -> int64_t {
        // Finds the id by the member's name and type, so a new reply with an integer requestId is
        // routed without a change here.
        if constexpr (requires {
                        { r.requestId } -> std::convertible_to<int64_t>;
                      })
          return r.requestId;
        else
          return 0;
      },
      reply);
  const auto found = pending_.find(id);
  if (found == pending_.end()) return;
  Pending done = std::move(found->second);
  pending_.erase(found);
  done.complete(reply);
}

void EngineClient::engineStopped(const QString& message) {
  // Set first, so a request started by one of the failures below fails at once instead of joining
  // the map.
  stopped_ = message;
  // Requests waiting for an engine that will not answer fail with the same text.
  std::map<int64_t, Pending> waiting;
  // Swapped out so that such continuations cannot alter the map during the loop.
  waiting.swap(pending_);
  for (auto& [id, request] : waiting) request.fail(message);
  if (onError) onError(message);
}

}  // namespace kelvora
