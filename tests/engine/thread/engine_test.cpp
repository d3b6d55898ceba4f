// The engine's state table and run loop, driven one message and one tick at a time with a
// clock the test moves: timing rules are checked exactly, never by waiting.
#include "engine/thread/engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/network.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::classificationData;
using testing::makeSpec;
using testing::regressionData;

const char* kDivergence =
    "La perte est devenue infinie ou indéfinie (NaN) : l’entraînement a divergé. Baissez le taux "
    "d’apprentissage.";

// All numbers are doubles, so the refused values of the setup tests, such as a batch size or a
// learning rate of 0, go through the same helper.
TrainingSettings settings(double batchSize, double epochs, double learningRate = 0.05,
                          OptimizerKind optimizer = OptimizerKind::sgd) {
  TrainingSettings config;
  config.optimizer = optimizer;
  config.learningRate = learningRate;
  config.batchSize = batchSize;
  config.epochs = epochs;
  return config;
}

// An engine with a test clock and a record of what it sent and scheduled.
struct Bench {
  // In milliseconds. It moves only in fireTick() and, when clockStep is not 0, at each reading by
  // the engine.
  double clock = 1000;
  double clockStep = 0;  // added at every reading, so that fast slices end
  std::vector<EngineReply> replies;
  // The delay of the one pending tick, or empty when none is due. A new schedule replaces the old
  // one and a cancel clears it.
  std::optional<double> scheduled;
  Engine engine{Engine::Driver{
      [this](EngineReply reply) { replies.push_back(std::move(reply)); },
      [this](double delay) { scheduled = delay; },
      [this] { scheduled.reset(); },
      [this] {
        clock += clockStep;
        return clock;
      },
  }};

  void setup(EncodedData data, ModelSpec spec, TrainingSettings config,
             std::optional<std::vector<double>> params = {}) {
    engine.handle(SetupCommand{std::make_shared<const EncodedData>(std::move(data)), std::move(spec), config,
                               std::move(params)});
  }
  // Lets the scheduled tick come: the clock moves by its delay first.
  void fireTick() {
    // A failed assertion leaves only this method, not the test that called it. Tests that depend
    // on the tick therefore check scheduled themselves or use it as their loop condition.
    ASSERT_TRUE(scheduled);
    clock += *scheduled;
    // Cleared before tick(), which may schedule the next one; clearing afterwards would lose it.
    scheduled.reset();
    engine.tick();
  }
  // Reads the recorded replies, so snapshots from before a replies.clear() are gone. Calling
  // back() on the result needs at least one snapshot since then.
  std::vector<std::shared_ptr<const EngineSnapshot>> snapshots() const {
    std::vector<std::shared_ptr<const EngineSnapshot>> found;
    for (const EngineReply& r : replies)
      if (const auto* s = std::get_if<SnapshotReply>(&r)) found.push_back(s->snapshot);
    return found;
  }
  std::vector<ErrorReply> errors() const {
    std::vector<ErrorReply> found;
    for (const EngineReply& r : replies)
      if (const auto* e = std::get_if<ErrorReply>(&r)) found.push_back(*e);
    return found;
  }
  template <class Reply>
  Reply last() const {
    // Searches from the end, so that a second setup's reply is found before the first one's.
    for (auto r = replies.rbegin(); r != replies.rend(); ++r)
      if (const auto* found = std::get_if<Reply>(&*r)) return *found;
    ADD_FAILURE() << "no such reply";
    return {};
  }
};

const ModelSpec kClassifier = makeSpec(3, {{5, "tanh"}, {3, "softmax"}}, "crossEntropy");
// 24 training rows, the base of the counts below: batches of 4 make 6 per epoch, batches of 2 make
// 12.
EncodedData smallData() { return classificationData(40, 3, 3, 24, 8); }

// --- Timing rules -----------------------------------------------------------------------------

TEST(EngineTiming, NextTickDelay) {
  struct Case {
    double batchesPerSecond, refresh, delay;
  };
  // The delay is 1000 / rate, cut to the refresh and never under 4 ms. So 60 per second gives
  // 16.67 ms, or 16 with a refresh of 16, and 1000 per second gives 4 instead of 1. A rate of 0 or
  // less means no throttling, hence no delay.
  for (const Case c : {Case{1, 100, 100}, Case{60, 100, 1000.0 / 60}, Case{60, 16, 16}, Case{1000, 100, 4},
                       Case{0, 100, 0}, Case{-3, 100, 0}})
    EXPECT_DOUBLE_EQ(nextTickDelay(c.batchesPerSecond, c.refresh), c.delay) << c.batchesPerSecond;
}

TEST(EngineTiming, RefreshIsNeverBelowSixteenMilliseconds) {
  // NaN is false in every ordered comparison, so the limit has to be written in a way that still
  // yields 16 for it.
  for (const auto [asked, used] : {std::pair{5.0, 16.0}, {16.0, 16.0}, {100.0, 100.0}, {NAN, 16.0}})
    EXPECT_EQ(refreshIntervalFor(asked), used) << asked;
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 5));
  // A refresh of 5 ms is asked for and raised to 16, and the raised value also bounds the tick
  // delay below.
  b.engine.handle(RunCommand{5, 60});
  EXPECT_EQ(b.engine.refreshInterval(), 16);
  EXPECT_EQ(b.scheduled, 0.0);  // the first tick comes at once
  b.fireTick();
  EXPECT_EQ(b.scheduled, 16.0);  // min(1000 / 60, 16)
}

TEST(EngineTiming, ThrottledShareKeepsWhatIsOwedBeyondFiveHundred) {
  // 100 000 ms at 60 per second is 6000 batches, plus the 0.25 already owed. One tick runs at most
  // 500 of them, and the other 5500.25 stay in the budget for later ticks.
  const ThrottleShare share = throttledShare(0.25, 100'000, 60);
  EXPECT_EQ(share.batches, 500);
  EXPECT_DOUBLE_EQ(share.budget, 6000.25 - 500);
}

// At 1 batch per second with a 100 ms refresh a tick comes every 100 ms and a batch every
// tenth tick; at 60 per second a tick every 1000 / 60 ms with one batch each.
TEST(EngineTiming, ThrottledTrainingPacesItsBatches) {
  struct Case {
    double batchesPerSecond;
    double delay;
    std::vector<int> batchAfterTick;
  };
  // At 1 per second each tick adds 0.1 batch. Ten such shares added as doubles fall just short of
  // 1, so a budget that was simply truncated would give the first batch one tick late.
  const Case cases[] = {
      {1, 100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      {60, 1000.0 / 60, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    Bench b;
    b.setup(smallData(), kClassifier, settings(2, 50));
    b.engine.handle(RunCommand{100, c.batchesPerSecond});
    b.fireTick();  // at once: nothing owed yet
    EXPECT_EQ(b.engine.trainer()->batch, 0);
    std::vector<int> batches;
    for (size_t i = 0; i < c.batchAfterTick.size(); ++i) {
      ASSERT_TRUE(b.scheduled);
      // Checked before every tick: the pace must stay the same whether or not the previous tick
      // ran a batch.
      EXPECT_DOUBLE_EQ(*b.scheduled, c.delay);
      b.fireTick();
      batches.push_back(b.engine.trainer()->batch);
    }
    EXPECT_EQ(batches, c.batchAfterTick) << c.batchesPerSecond;
  }
}

TEST(EngineTiming, FastSliceRunsBatchesForTwelveMillisecondsAndAtLeastOne) {
  // Each reading of the clock moves it: after each batch the slice has lasted 5, 10, 15 ms...
  for (const auto [clockStep, batches] : {std::pair{5.0, 3}, {20.0, 1}}) {
    Bench b;
    b.setup(smallData(), kClassifier, settings(2, 50));
    b.engine.handle(RunCommand{100, 0});
    // Set only after the run command, so that no reading made while handling it moves the clock.
    b.clockStep = clockStep;
    b.fireTick();
    EXPECT_EQ(b.engine.trainer()->batch, batches) << clockStep;
    EXPECT_EQ(b.scheduled, 0.0);
  }
}

TEST(EngineTiming, ThroughputOverTheLastTwoSeconds) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(1, 50));  // one example per batch
  b.engine.handle(RunCommand{100, 10});
  // The first tick comes at once and the other 39 are 100 ms apart, 3.9 s in all, so the window of
  // two seconds is full. One example per tick gives 10 per second.
  for (int i = 0; i < 40; ++i) b.fireTick();
  // Pausing sends a snapshot, the one read below.
  b.engine.handle(PauseCommand{});
  EXPECT_DOUBLE_EQ(b.snapshots().back()->samplesPerSecond, 10);
}

// --- State table ----------------------------------------------------------------------------

TEST(EngineStates, RunDoesNothingWithoutATrainerThatCanGoOn) {
  // Each case leads the engine to a state where a run must change nothing: no reply, no tick, same
  // status.
  struct Case {
    const char* name;
    std::function<void(Bench&)> prepare;
  };
  const auto ready = [](Bench& b) { b.setup(smallData(), kClassifier, settings(8, 1)); };
  const Case cases[] = {
      {"no setup", [](Bench&) {}},
      {"stopped",
       [&](Bench& b) {
         ready(b);
         b.engine.handle(StopCommand{});
       }},
      {"trained to the end",
       [&](Bench& b) {
         ready(b);
         b.engine.handle(StepCommand{StepKind::epoch});
       }},
      {"in error",
       [](Bench& b) {
         // A learning rate of 1e200 makes the weights overflow within the first epoch, which puts
         // the engine in error.
         b.setup(regressionData(20, 2, 16, 2), makeSpec(2, {{1, "linear"}}, "mse"), settings(4, 3, 1e200));
         b.engine.handle(StepCommand{StepKind::epoch});
         // Makes sure that the case has really reached the error state. Otherwise a run ignored
         // for another reason would pass unnoticed.
         ASSERT_EQ(b.engine.status(), EngineStatus::error);
       }},
  };
  for (const Case& c : cases) {
    Bench b;
    c.prepare(b);
    const EngineStatus before = b.engine.status();
    // The preparation has sent replies of its own; only those caused by the run may count.
    b.replies.clear();
    b.engine.handle(RunCommand{100, 0});
    EXPECT_TRUE(b.replies.empty()) << c.name;
    EXPECT_FALSE(b.engine.tickPending()) << c.name;
    EXPECT_EQ(b.engine.status(), before) << c.name;
  }
}

TEST(EngineStates, StepWhileRunningPausesAfterOneStepOfItsKind) {
  struct Case {
    StepKind kind;
    int epoch, batch;
    int64_t samplesSeen;
    PhaseKind phase;
  };
  // No tick is fired after the run command, so these counts come from the step alone. A phase step
  // only moves on from select to forward. A sample step sees 1 example of an unfinished batch, a
  // batch step 4, and an epoch step 24 in 6 batches.
  for (const Case c :
       {Case{StepKind::phase, 0, 0, 0, PhaseKind::forward},
        Case{StepKind::sample, 0, 0, 1, PhaseKind::select}, Case{StepKind::batch, 0, 1, 4, PhaseKind::select},
        Case{StepKind::epoch, 1, 6, 24, PhaseKind::select}}) {
    Bench b;
    b.setup(smallData(), kClassifier, settings(4, 5));
    b.engine.handle(RunCommand{100, 1});
    ASSERT_EQ(b.engine.status(), EngineStatus::running);
    b.engine.handle(StepCommand{c.kind});
    // The run had scheduled a tick. The step must cancel it, or training would go on after the
    // pause.
    EXPECT_FALSE(b.engine.tickPending());
    const auto s = b.snapshots().back();
    EXPECT_EQ(s->status, EngineStatus::paused);
    EXPECT_EQ(s->epoch, c.epoch);
    EXPECT_EQ(s->batch, c.batch);
    EXPECT_EQ(s->samplesSeen, c.samplesSeen);
    EXPECT_EQ(s->phase.kind, c.phase);
  }
}

TEST(EngineStates, StepThatEndsTheTrainingIsDone) {
  Bench b;
  // With a single epoch, one epoch step reaches the end, and the status is done instead of the
  // paused that a step leaves otherwise.
  b.setup(smallData(), kClassifier, settings(4, 1));
  b.engine.handle(StepCommand{StepKind::epoch});
  EXPECT_EQ(b.snapshots().back()->status, EngineStatus::done);
}

TEST(EngineStates, StopBeforeAnyTrainingIsDoneWithNoExampleSeen) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 5));
  b.engine.handle(StopCommand{});
  const auto s = b.snapshots().back();
  EXPECT_EQ(s->status, EngineStatus::done);
  EXPECT_EQ(s->phase.kind, PhaseKind::done);
  EXPECT_EQ(s->samplesSeen, 0);
}

TEST(EngineStates, PauseStopsTheTicksAndOnlyRunningBecomesPaused) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 5));
  // Pausing an engine that is not running still sends a snapshot but leaves its status alone.
  b.engine.handle(PauseCommand{});
  EXPECT_EQ(b.snapshots().back()->status, EngineStatus::idle);
  b.engine.handle(RunCommand{100, 0});
  b.engine.handle(PauseCommand{});
  EXPECT_FALSE(b.engine.tickPending());
  EXPECT_EQ(b.snapshots().back()->status, EngineStatus::paused);
}

TEST(EngineStates, RunTrainsToTheEndThenReportsDone) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 3));
  b.engine.handle(RunCommand{100, 0});
  // Moves the clock at each reading, so that a slice reaches its 12 ms and the training spreads
  // over several ticks.
  b.clockStep = 1;
  while (b.scheduled) b.fireTick();
  const auto s = b.snapshots().back();
  EXPECT_EQ(s->status, EngineStatus::done);
  EXPECT_EQ(s->epochs.size(), 3u);
  // 24 training examples in each of 3 epochs.
  EXPECT_EQ(s->samplesSeen, 72);
}

TEST(EngineStates, DivergenceGivesAnErrorSnapshotAndOnlyASetupLeavesIt) {
  Bench b;
  const auto data = regressionData(20, 2, 16, 2);
  const ModelSpec spec = makeSpec(2, {{1, "linear"}}, "mse");
  b.setup(data, spec, settings(4, 30, 1e200));
  b.engine.handle(RunCommand{100, 0});
  b.clockStep = 1;
  b.fireTick();
  // The diverged tick schedules no other, so the run ends here.
  EXPECT_FALSE(b.scheduled);
  const auto s = b.snapshots().back();
  EXPECT_EQ(s->status, EngineStatus::error);
  EXPECT_EQ(s->error, kDivergence);
  EXPECT_TRUE(b.errors().empty());  // reported by the snapshot, not as an error reply

  // Emptied so that the silence of the step can be checked. It also means that the snapshot read
  // after the stop was sent by that stop.
  b.replies.clear();
  b.engine.handle(StepCommand{StepKind::batch});
  EXPECT_TRUE(b.replies.empty());
  b.engine.handle(StopCommand{});
  EXPECT_EQ(b.snapshots().back()->status, EngineStatus::error);

  // Same data and same layers with a usable learning rate: the new setup clears both the status
  // and the error text.
  b.setup(data, spec, settings(4, 30, 0.01));
  EXPECT_EQ(b.engine.status(), EngineStatus::idle);
  EXPECT_FALSE(b.snapshots().back()->error);
}

TEST(EngineStates, SetupWithParametersIsDoneButCanTrainFurther) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 2));
  b.engine.handle(StepCommand{StepKind::epoch});
  const std::vector<double> trained = b.engine.model()->flatten();

  // The weights are taken over, but the trainer is new and starts at epoch 0. That is why this
  // done state still accepts a step, unlike the one reached by training to the end.
  b.setup(smallData(), kClassifier, settings(4, 2), trained);
  EXPECT_EQ(b.last<ReadyReply>().parameterCount, int64_t(trained.size()));
  EXPECT_EQ(b.engine.status(), EngineStatus::done);
  EXPECT_EQ(b.engine.model()->flatten(), trained);
  EXPECT_EQ(b.engine.trainer()->epoch, 0);
  b.engine.handle(StepCommand{StepKind::batch});
  EXPECT_EQ(b.snapshots().back()->status, EngineStatus::paused);
}

// A refused setup keeps the data, the network, the trainer and their status; a training
// that was running goes on.
TEST(EngineStates, FailedSetupKeepsThePreviousState) {
  // Each case has one fault in an otherwise valid setup. The wrong parameter count is 7, where the
  // network has 3 * 5 + 5 + 5 * 3 + 3 = 38.
  struct Case {
    const char* message;
    TrainingSettings config;
    std::optional<std::vector<double>> params;
    bool emptyTraining = false;
  };
  const Case cases[] = {
      {"La taille de lot doit être un entier positif", settings(0, 5), {}},
      {"Le taux d’apprentissage doit être positif", settings(4, 5, 0), {}},
      {"Nombre de paramètres incohérent", settings(4, 5), std::vector<double>(7, 0.0)},
      {"Aucun exemple d’entraînement", settings(4, 5), {}, true},
  };
  for (const Case& c : cases) {
    Bench b;
    b.setup(smallData(), kClassifier, settings(4, 5));
    // Moves the weights away from their starting values, so that a network rebuilt by the refused
    // setup would be noticed.
    b.engine.handle(StepCommand{StepKind::batch});
    b.engine.handle(RunCommand{100, 0});
    // Kept as pointers: the same address afterwards shows that the object was not replaced, even
    // by an equal one.
    const Network* model = b.engine.model();
    const Trainer* trainer = b.engine.trainer();
    const auto weights = model->flatten();
    b.replies.clear();

    // 30 rows against the 40 of the first setup, so the count checked below tells which data the
    // trainer holds.
    EncodedData other = classificationData(30, 3, 3, 20, 5, 8);
    if (c.emptyTraining) other.split.train.clear();
    b.setup(other, kClassifier, c.config, c.params);

    ASSERT_EQ(b.replies.size(), 1u) << c.message;
    const ErrorReply error = b.last<ErrorReply>();
    EXPECT_EQ(error.message, c.message);
    // A setup is not a request with an id, so its error carries none.
    EXPECT_FALSE(error.requestId);
    EXPECT_EQ(b.engine.model(), model);
    EXPECT_EQ(b.engine.trainer(), trainer);
    EXPECT_EQ(&trainer->data, &b.engine.trainer()->data);
    EXPECT_EQ(trainer->data.count, 40);
    EXPECT_EQ(model->flatten(), weights);
    // The refusal leaves the run alone: the status and the pending tick are both still there.
    EXPECT_EQ(b.engine.status(), EngineStatus::running);
    EXPECT_TRUE(b.engine.tickPending());
  }
}

TEST(EngineStates, FocusChoosesTheRecordedNeuron) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 5));
  b.engine.handle(FocusCommand{1, 2});
  EXPECT_EQ(b.snapshots().size(), 2u);  // setup's, then focus's
  b.engine.handle(StepCommand{StepKind::batch});
  // The vector returned by snapshots() is gone after this line, but the reference stays valid
  // because b.replies still shares ownership of the snapshot. Clearing the replies before the
  // checks would break it.
  const auto& update = b.snapshots().back()->lastUpdate;
  ASSERT_TRUE(update);
  EXPECT_EQ(update->layer, 1);
  EXPECT_EQ(update->neuron, 2);
}

// --- Snapshots ------------------------------------------------------------------------------

TEST(EngineSnapshots, PointsAreSentOnceAndSnapshotsFollowTheRefresh) {
  Bench b;
  // 24 training rows in batches of 2 over 4 epochs: 12 * 4 = 48 batches.
  b.setup(smallData(), kClassifier, settings(2, 4));
  b.engine.handle(RunCommand{100, 0});
  b.clockStep = 3;  // four readings per slice: each tick is 12 ms or a little more
  while (b.scheduled) b.fireTick();
  std::vector<LossPoint> loss;
  std::vector<TrackedPoint> tracked;
  const auto snapshots = b.snapshots();
  for (const auto& s : snapshots) {
    loss.insert(loss.end(), s->newLoss.begin(), s->newLoss.end());
    tracked.insert(tracked.end(), s->newTracked.begin(), s->newTracked.end());
  }
  // The pieces joined in order must equal the trainer's whole history: a point missing, sent twice
  // or out of order would show here.
  EXPECT_EQ(loss, b.engine.trainer()->lossCurve);
  EXPECT_EQ(tracked, b.engine.trainer()->trackedHistory);
  // 48 batches of about 12 ms: far fewer snapshots than ticks, at least one per 100 ms.
  EXPECT_LT(snapshots.size(), 48u);
  EXPECT_GT(snapshots.size(), 2u);
}

TEST(EngineSnapshots, ParametersRideOnlyWithSmallNetworks) {
  // One linear unit has a weight per input and one bias, so the two sizes lie on either side of
  // the limit: 60 000 parameters are still sent, 60 001 are not.
  for (const int inputs : {59'999, 60'000}) {  // 60 000 and 60 001 parameters
    EncodedData data = regressionData(3, 1, 3, 0);
    // The rows are widened by hand. inputSize and the length of X must change together, since X
    // holds 3 rows of that many values.
    data.inputSize = inputs;
    data.X.assign(size_t(3 * inputs), 0.01);
    Bench b;
    // 3 batches per epoch over 40 epochs make 120, more than the 40 ticks below, so the stop still
    // finds an unfinished training.
    b.setup(data, makeSpec(inputs, {{1, "linear"}}, "mse"), settings(1, 40, 1e-3));
    b.engine.handle(RunCommand{16, 0});
    b.clockStep = 13;  // a batch per tick, and a snapshot every other one
    for (int i = 0; i < 40 && b.scheduled; ++i) b.fireTick();
    b.engine.handle(StopCommand{});
    int withParams = 0;
    for (const auto& s : b.snapshots()) withParams += s->params.has_value();
    if (inputs == 59'999) {
      // Forty ticks of at least 13 ms cover more than 520 ms, enough for parameters to fall due on
      // the way.
      EXPECT_GE(withParams, 3);  // setup, stop, and on the way every 250 ms
      EXPECT_EQ(b.snapshots().back()->params, b.engine.model()->flatten());
    } else {
      EXPECT_EQ(withParams, 0);
    }
  }
}

TEST(EngineSnapshots, SnapshotShowsTheCurrentExample) {
  Bench b;
  b.setup(smallData(), kClassifier, settings(4, 5));
  for (int i = 0; i < 3; ++i) b.engine.handle(StepCommand{StepKind::phase});  // select, forward x2
  const auto s = b.snapshots().back();
  ASSERT_TRUE(s->current);
  ASSERT_TRUE(s->target);
  const auto row = b.engine.trainer()->data.targetRow(size_t(s->current->index));
  EXPECT_EQ(*s->target, std::vector<double>(row.begin(), row.end()));
  ASSERT_EQ(s->layers.size(), 2u);
  EXPECT_EQ(s->layers[1].a, b.engine.model()->layers[1].a);
  // The second layer's input is the first layer's output.
  EXPECT_EQ(s->layers[1].x, b.engine.model()->layers[0].a);
  // The phase names what comes next: the selection and one forward pass per layer are done, so the
  // loss is due.
  EXPECT_EQ(s->phase.kind, PhaseKind::loss);
}

}  // namespace
}  // namespace kelvora
