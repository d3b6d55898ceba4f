/*
 * Turns the interface's messages and the timer's ticks into training slices, snapshots and
 * replies. A setup installs data, network and trainer together; run then starts a chain in which a
 * tick trains for a while, sends a snapshot if one is due and schedules the next tick as long as
 * the status stays running. Pause, stop and step break that chain before they act. A trainer
 * failure during training ends up in the status and the next snapshot, while the failure of a
 * message goes back as an error reply.
 */
#include "engine/thread/engine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/engine_error.h"
#include "engine/rng.h"

namespace kelvora {

double refreshIntervalFor(double refreshMs) {
  // NaN would keep every snapshot back: it counts as the smallest interval.
  return std::isnan(refreshMs) ? kMinRefreshMs : std::max(kMinRefreshMs, refreshMs);
}

// With 0.4 owed, 100 ms at 25 batches per second give 2.9, so 2 batches run and 0.9 stays owed.
// With 700 owed, 500 run and 200 wait for later ticks.
ThrottleShare throttledShare(double budget, double elapsedMs, double batchesPerSecond) {
  constexpr double kTolerance = 1e-9;  // batches
  budget += elapsedMs / 1000 * batchesPerSecond;
  const double owed = std::floor(budget + kTolerance);
  // Clamped while still a double, so that a huge debt after a long delay cannot overflow the
  // conversion to int. A batch granted by the tolerance leaves a budget just below zero, which the
  // next tick makes up.
  const int batches = int(std::clamp(owed, 0.0, double(kMaxBatchesPerTick)));
  return {batches, budget - batches};
}

double nextTickDelay(double batchesPerSecond, double refreshInterval) {
  if (!(batchesPerSecond > 0)) return 0;
  // At 50 batches per second and a refresh interval of 100 the delay is 20 ms; at 1000 per second
  // it is 4, and one tick runs several batches. At 2 per second the interval wins over 500, so
  // some ticks run no batch and only give a snapshot its chance.
  return std::max(4.0, std::min(1000 / batchesPerSecond, refreshInterval));
}

Engine::Engine(Driver driver) : driver_(std::move(driver)) {}

Engine::~Engine() = default;

// --- Messages -------------------------------------------------------------------------------

void Engine::handle(const EngineCommand& message) {
  try {
    // An alternative of EngineCommand without a branch here still compiles and is dropped in
    // silence, so a new message needs its own line.
    std::visit(
        [this](const auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, SetupCommand>) setup(m);
          if constexpr (std::is_same_v<M, RunCommand>) run(m);
          if constexpr (std::is_same_v<M, PauseCommand>) pause();
          if constexpr (std::is_same_v<M, StopCommand>) stop();
          if constexpr (std::is_same_v<M, StepCommand>) step(m.kind);
          if constexpr (std::is_same_v<M, FocusCommand>) focus(m);
          if constexpr (std::is_same_v<M, InspectRequest>) inspect(m);
          if constexpr (std::is_same_v<M, EvaluateRequest>) evaluate(m);
          if constexpr (std::is_same_v<M, ParamsRequest>) params(m);
          if constexpr (std::is_same_v<M, ActivationsRequest>) activations(m);
          if constexpr (std::is_same_v<M, GridRequest>) grid(m);
          if constexpr (std::is_same_v<M, PredictRequest>) predict(m);
        },
        message);
  } catch (const std::exception& e) {
    driver_.send(ErrorReply{requestIdOf(message), e.what()});
  }
}

void Engine::setup(const SetupCommand& message) {
  if (!message.data) throw EngineError("Données encodées incohérentes.");
  // Everything new is built aside first. A failure (settings refused by the trainer,
  // parameters of the wrong length) therefore keeps the previous data, network and trainer
  // intact, together with their status and a training still running: run, step, requests
  // and snapshots keep referring to one and the same network and trainer.
  std::shared_ptr<const EncodedData> data = message.data;
  std::unique_ptr<Network> model;
  if (message.params) {
    model = std::make_unique<Network>(message.spec);
    model->loadFlat(*message.params);
  } else {
    Rng rng(message.config.seed);
    model = std::make_unique<Network>(Network::create(message.spec, rng));
  }
  auto trainer = std::make_unique<Trainer>(*model, *data, message.config);

  cancelTick();
  trainer_ = std::move(trainer);  // the old trainer goes first, while its network still exists
  model_ = std::move(model);
  data_ = std::move(data);
  ++generation_;
  setupGeneration_ = message.generation;
  evalModel_.reset();
  // A network that arrives with its weights counts as done, yet run still accepts it: run refuses
  // only a missing or finished trainer or the error status.
  status_ = message.params ? EngineStatus::done : EngineStatus::idle;
  errorMessage_.reset();
  // The new trainer's lists start again from the beginning; counts kept from the old one would
  // hide its first points.
  lossSent_ = 0;
  trackedSent_ = 0;
  throughput_.clear();
  driver_.send(ReadyReply{int64_t(model_->parameterCount())});
  sendSnapshot(true);
}

void Engine::run(const RunCommand& message) {
  refreshInterval_ = refreshIntervalFor(message.refreshMs);
  batchesPerSecond_ = message.batchesPerSecond;
  if (!trainer_ || trainer_->finished() || status_ == EngineStatus::error) return;
  status_ = EngineStatus::running;
  // The debt and the clock start afresh, otherwise the time spent paused would count as batches
  // owed.
  budget_ = 0;
  lastTickTime_ = driver_.now();
  schedule(0);
}

void Engine::pause() {
  cancelTick();
  if (status_ == EngineStatus::running) status_ = EngineStatus::paused;
  sendSnapshot(true);
}

void Engine::stop() {
  cancelTick();
  if (trainer_ && status_ != EngineStatus::error) {
    trainer_->stop();
    status_ = EngineStatus::done;
  }
  sendSnapshot(true);
}

void Engine::focus(const FocusCommand& message) {
  if (trainer_) trainer_->focus = {message.layer, message.neuron};
  sendSnapshot(true);
}

void Engine::step(StepKind kind) {
  cancelTick();
  if (!trainer_ || trainer_->finished() || status_ == EngineStatus::error) return;
  // Set before the training, because guardTraining may replace it with error, which must survive
  // until the snapshot.
  status_ = EngineStatus::paused;
  guardTraining([&] {
    switch (kind) {
      case StepKind::phase:
        trainer_->step();
        break;
      case StepKind::sample:
        trainer_->trainSample();
        break;
      case StepKind::batch:
        trainer_->trainBatch();
        break;
      case StepKind::epoch:
        trainer_->trainEpoch();
        break;
    }
  });
  addThroughputSample();
  if (trainer_->finished() && status_ != EngineStatus::error) status_ = EngineStatus::done;
  sendSnapshot(true);
}

// --- The run loop ---------------------------------------------------------------------------

void Engine::tick() {
  // The tick has been used up; left true, the flag would tell cancelTick that the driver still
  // holds one.
  tickPending_ = false;
  if (!trainer_ || status_ != EngineStatus::running) return;
  const double t = driver_.now();
  guardTraining([&] {
    Trainer::MeasuredStretch stretch(*trainer_);  // the slice's batches count as one stretch
    if (!(batchesPerSecond_ > 0)) {
      // A running trainer is never finished, so the first batch always runs, even when the
      // thread lost the processor between reading the clock and testing it.
      do trainer_->trainBatch();
      while (!trainer_->finished() && driver_.now() - t < kSliceMs);
    } else {
      // Both t and lastTickTime_ are taken at the start of a tick, so the time spent training
      // counts toward the batches owed.
      const ThrottleShare share = throttledShare(budget_, t - lastTickTime_, batchesPerSecond_);
      budget_ = share.budget;
      for (int k = 0; k < share.batches && !trainer_->finished(); ++k) trainer_->trainBatch();
    }
  });
  lastTickTime_ = t;
  addThroughputSample();
  if (trainer_->finished() && status_ == EngineStatus::running) status_ = EngineStatus::done;
  const bool running = status_ == EngineStatus::running;
  // The snapshot that shows done or error is forced, since no later tick would come to send it.
  sendSnapshot(!running);
  if (running) schedule(nextTickDelay(batchesPerSecond_, refreshInterval_));
}

void Engine::schedule(double delayMs) {
  tickPending_ = true;
  driver_.scheduleTick(delayMs);
}

void Engine::cancelTick() {
  if (!tickPending_) return;
  tickPending_ = false;
  driver_.cancelTick();
}

template <class Drive>
void Engine::guardTraining(Drive&& drive) {
  try {
    drive();
  } catch (const std::exception& e) {
    // Reported by the next snapshot, never as an error reply; only a new setup leaves it.
    cancelTick();
    status_ = EngineStatus::error;
    errorMessage_ = e.what();
  }
}

// Drops samples more than two seconds older than the newest but keeps two, so a rate exists even
// when one batch takes longer than that. Samples at 0, 1500 and 2100 ms lose the first, and 600
// examples over the remaining 600 ms give 1000 per second.
void Engine::addThroughputSample() {
  throughput_.push_back({driver_.now(), trainer_->samplesSeen});
  while (throughput_.size() > 2 && throughput_.back().t - throughput_.front().t > 2000)
    throughput_.pop_front();
}

double Engine::samplesPerSecond() const {
  if (throughput_.empty()) return 0;
  const ThroughputSample& oldest = throughput_.front();
  const ThroughputSample& newest = throughput_.back();
  if (!(newest.t > oldest.t)) return 0;
  return double(newest.n - oldest.n) * 1000 / (newest.t - oldest.t);
}

// --- Snapshots ------------------------------------------------------------------------------

void Engine::sendSnapshot(bool forced) {
  if (!data_ || !model_ || !trainer_) return;
  const double now = driver_.now();
  // A skipped snapshot loses nothing: the counts of points sent move only at the end, so the next
  // one carries what has piled up.
  if (!forced && now - lastSnapshotTime_ < refreshInterval_) return;
  const Trainer& trainer = *trainer_;
  const Network& model = *model_;

  auto s = std::make_shared<EngineSnapshot>();
  s->generation = setupGeneration_;
  s->status = status_;
  s->phase = trainer.phase;
  s->epoch = trainer.epoch;
  s->batch = trainer.batch;
  s->batchesPerEpoch = trainer.batchesPerEpoch();
  s->samplesSeen = trainer.samplesSeen;
  s->totalSamples = trainer.totalSamples();
  s->elapsedMs = trainer.clockMs();
  s->samplesPerSecond = samplesPerSecond();
  s->runningLoss = trainer.runningLoss();
  s->current = trainer.current;
  s->layers.reserve(model.layers.size());
  for (size_t l = 0; l < model.layers.size(); ++l) {
    const DenseLayer& layer = model.layers[l];
    s->layers.push_back({{layer.x.begin(), layer.x.end()},
                         layer.a,
                         layer.dz,
                         model.dropout.switchedOff(l, size_t(layer.inSize))});
  }
  if (trainer.current) s->target = trainer.target;
  s->epochs = trainer.epochs;
  // With 40 points sent and 55 in the curve, the last 15 go out. The min keeps the start inside
  // the curve if the count is larger than its size.
  s->newLoss.assign(trainer.lossCurve.begin() + long(std::min(lossSent_, trainer.lossCurve.size())),
                    trainer.lossCurve.end());
  s->newTracked.assign(
      trainer.trackedHistory.begin() + long(std::min(trackedSent_, trainer.trackedHistory.size())),
      trainer.trackedHistory.end());
  s->tracked = trainer.tracked;
  s->lastUpdate = trainer.lastUpdate;
  s->bestEpoch = trainer.bestEpoch;
  s->stoppedEarlyAt = trainer.stoppedEarlyAt;
  const bool small = int64_t(model.parameterCount()) <= kMaxSnapshotParameters;
  const bool paramsDue = forced || now - lastParamsTime_ > std::max(250.0, refreshInterval_);
  if (small && paramsDue) {
    s->params = model.flatten();
    lastParamsTime_ = now;
  }
  if (status_ == EngineStatus::error) s->error = errorMessage_;

  lastSnapshotTime_ = now;
  lossSent_ = trainer.lossCurve.size();
  trackedSent_ = trainer.trackedHistory.size();
  driver_.send(SnapshotReply{std::move(s)});
}

}  // namespace kelvora
