// The interface thread's side of the engine: starts the engine thread once, posts commands
// and requests to it, and routes its replies. Requests carry increasing ids; each returns a
// future that the reply with its id completes, so several can be pending at once.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/thread/engine_messages.h"
#include "engine/thread/engine_metatypes.h"
#include "engine/thread/setup_data_copy.h"

namespace kelvora {

class EngineWorker;

class EngineClient : public QObject {
  Q_OBJECT

 public:
  // Starts the engine thread; it lives as long as the client.
  explicit EngineClient(QObject* parent = nullptr);
  // Stops the engine thread cleanly (a running slice ends first).
  ~EngineClient() override;

  // Posts a command: setup, run, pause, stop, step or focus.
  void send(EngineCommand command);

  // Requests. A failure carries the engine's text (KelvoraError).
  QFuture<Inspection> inspect(int index, int layer = 0, int neuron = 0);
  QFuture<Evaluation> evaluate(DataPart on);
  QFuture<std::vector<double>> params();
  QFuture<Activations> activations(DataPart on, int layer);
  QFuture<DecisionGrid> grid(double x0, double x1, double y0, double y1, int n);
  QFuture<std::vector<std::vector<double>>> predict(std::vector<int32_t> indices);

  // Requests still waiting for their reply.
  size_t pendingCount() const { return pending_.size(); }

  // The copies of the encoded data that setups send, made ahead of them.
  SetupDataCopy& setupData() { return setupData_; }

  // Routes one reply: snapshots and readiness to their callbacks, a request's reply or error
  // to its future, any other error to onError. A reply whose id is not pending is ignored.
  void receive(const EngineReply& reply);

  // Set by the application; they do nothing until then.
  std::function<void(std::shared_ptr<const EngineSnapshot>)> onSnapshot;
  std::function<void(int64_t parameterCount)> onReady;
  std::function<void(const QString& message)> onError;

 signals:
  void posted(const kelvora::EngineCommand& message);

 private:
  struct Pending {
    std::function<void(const EngineReply&)> complete;
    std::function<void(const QString&)> fail;
  };

  template <class T, class Reply, class Take>
  QFuture<T> request(std::function<EngineCommand(int64_t)> build, Take take);
  void engineStopped(const QString& message);

  QThread thread_;
  EngineWorker* worker_ = nullptr;
  int64_t nextId_ = 1;
  std::map<int64_t, Pending> pending_;
  std::optional<QString> stopped_;  // the text every request gets once the engine has stopped
  SetupDataCopy setupData_;
};

}  // namespace kelvora
