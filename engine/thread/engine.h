// The engine thread's state and behaviour: the data copy, the live network and its trainer,
// the run loop in time slices, the snapshots and the requests. It knows no thread and no
// timer: its driver (EngineWorker) hands it one message or one tick at a time and provides
// the clock, the tick scheduling and the way out for replies. Tests drive it directly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/network.h"
#include "engine/thread/engine_messages.h"

namespace kelvora {

// Snapshots never come more often than this.
inline constexpr double kMinRefreshMs = 16;
// Snapshots carry the parameters only for networks up to this size.
inline constexpr int64_t kMaxSnapshotParameters = 60'000;
// Length of one slice of fast training.
inline constexpr double kSliceMs = 12;
// Batches a throttled tick may run at most; the rest stays owed.
inline constexpr int kMaxBatchesPerTick = 500;

// max(16, refreshMs).
double refreshIntervalFor(double refreshMs);

// A throttled tick's share: the batches owed after `elapsedMs` at `batchesPerSecond`, at most
// 500, and what stays owed. Accumulated fractions such as ten times 0.1 fall a rounding error
// short of a whole batch; a tolerance far below one batch keeps that batch on time.
struct ThrottleShare {
  int batches = 0;
  double budget = 0;
};
ThrottleShare throttledShare(double budget, double elapsedMs, double batchesPerSecond);

// Delay before the next tick of a running training: 0 as fast as possible, else
// max(4, min(1000 / batches per second, refresh interval)).
double nextTickDelay(double batchesPerSecond, double refreshInterval);

class Engine {
 public:
  struct Driver {
    std::function<void(EngineReply)> send;
    std::function<void(double delayMs)> scheduleTick;  // replaces the pending tick, if any
    std::function<void()> cancelTick;
    std::function<double()> now;  // monotonic milliseconds
  };

  explicit Engine(Driver driver);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One message. A failure becomes an error reply (with the message's request id, if any);
  // the state is otherwise left as the failure found it.
  void handle(const EngineCommand& message);
  // The run loop's step, when the scheduled tick comes.
  void tick();

  // What the state table holds, for the tests and the benchmark.
  EngineStatus status() const { return status_; }
  double refreshInterval() const { return refreshInterval_; }
  double batchesPerSecond() const { return batchesPerSecond_; }
  double budget() const { return budget_; }
  bool tickPending() const { return tickPending_; }
  const Network* model() const { return model_.get(); }
  const Trainer* trainer() const { return trainer_.get(); }
  // How many times the copy behind evaluate, activations, grid and predict was made.
  int evalModelCopies() const { return evalCopies_; }

 private:
  void setup(const SetupCommand& message);
  void run(const RunCommand& message);
  void pause();
  void stop();
  void step(StepKind kind);
  void focus(const FocusCommand& message);
  void inspect(const InspectRequest& request);
  void evaluate(const EvaluateRequest& request);
  void params(const ParamsRequest& request);
  void activations(const ActivationsRequest& request);
  void grid(const GridRequest& request);
  void predict(const PredictRequest& request);

  void schedule(double delayMs);
  void cancelTick();
  // Runs a training driver; a failure of the trainer puts the engine in error.
  template <class Drive>
  void guardTraining(Drive&& drive);
  void addThroughputSample();
  double samplesPerSecond() const;
  void sendSnapshot(bool forced);
  // The copy of the model that requests compute on, made again after each update.
  Network& evalModel();
  void requireModelAndData() const;

  Driver driver_;

  // Replaced together by a setup, and only by a setup that succeeded.
  std::shared_ptr<const EncodedData> data_;
  std::unique_ptr<Network> model_;
  std::unique_ptr<Trainer> trainer_;  // refers to *model_ and *data_: declared after them
  int64_t generation_ = 0;            // which setup the model comes from
  int64_t setupGeneration_ = 0;       // the sender's number for that setup, carried by snapshots

  EngineStatus status_ = EngineStatus::idle;
  std::optional<std::string> errorMessage_;
  double refreshInterval_ = 100;
  double batchesPerSecond_ = 0;
  bool tickPending_ = false;
  double lastSnapshotTime_ = 0;
  double lastParamsTime_ = 0;
  size_t lossSent_ = 0;
  size_t trackedSent_ = 0;
  double budget_ = 0;
  double lastTickTime_ = 0;

  struct ThroughputSample {
    double t;
    int64_t n;
  };
  std::deque<ThroughputSample> throughput_;

  std::unique_ptr<Network> evalModel_;
  int64_t evalGeneration_ = -1;
  int evalBatch_ = -1;
  int evalCopies_ = 0;
};

}  // namespace kelvora
