// The engine's workspace actions with the real engine thread: when the engine is set up
// again, what each action sends, the snapshot handler's bookkeeping, the evaluations, and
// the application's callbacks.
#include "interface/shell/workspace/engine_actions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

#include "engine/thread/engine_client.h"
#include "engine_fixtures.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using testing::classificationData;
using testing::makeSpec;
using testing::regressionData;

// Processes this thread's events until the condition holds or 30 seconds have passed, because what
// the engine thread sends is handled here by the event loop. The condition is evaluated once more
// at the end, so one met during the last turn still counts.
template <class Done>
bool waitUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A workspace with current encoded data (40 rows, 2 inputs, 3 classes) and a fitting model,
// a client on the real engine thread, and a record of every message posted to it.
struct Lab {
  // The connections below capture the address of the Lab, so it must stay where it was built.
  Workspace workspace;
  UiState ui;
  EngineClient engine;
  std::vector<EngineCommand> sent;
  int recorded = 0;

  explicit Lab(int validationRows = 8)
      : Lab(classificationData(40, 2, 3, 24, validationRows),
            makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy")) {}
  Lab(EncodedData data, ModelSpec model) {
    auto result = std::make_shared<EncodeResult>();
    result->data = std::move(data);
    writable(workspace).encode().result = result;
    writable(workspace).encode().signature = encodingSignature(workspace);
    writable(workspace).model() = std::move(model);
    writable(workspace).training().batchSize = 4;
    writable(workspace).training().epochs = 3;
    QObject::connect(&engine, &EngineClient::posted, [this](const EngineCommand& c) { sent.push_back(c); });
    connectEngine(workspace, ui, engine, [this](const EngineSnapshot&) { ++recorded; });
  }
  // The kinds of the messages posted since the last call.
  std::vector<size_t> takeSent() {
    std::vector<size_t> kinds;
    for (const EngineCommand& c : sent) kinds.push_back(c.index());
    sent.clear();
    return kinds;
  }
  bool finished() const {
    return workspace.currentSnapshot() && workspace.currentSnapshot()->status == EngineStatus::done &&
           workspace.currentSnapshot()->samplesSeen > 0;
  }
};

// Positions of the alternatives in the EngineCommand variant, as index() returns them. They have
// to follow any change in the order of its types.
constexpr size_t kSetup = 0, kRun = 1, kStep = 4;

// A regression whose learning rate makes the loss infinite within the first epoch.
std::unique_ptr<Lab> divergingLab() {
  auto lab = std::make_unique<Lab>(regressionData(40, 2, 24, 8), makeSpec(2, {{1, "linear"}}, "mse"));
  writable(lab->workspace).training().optimizer = OptimizerKind::sgd;
  writable(lab->workspace).training().learningRate = 1e200;
  return lab;
}

TEST(EngineActions, StaleWhenEncodingModelOrSettingsChange) {
  struct Case {
    const char* name;
    std::function<void(Workspace&)> edit;
  };
  const Case cases[] = {
      {"learning rate", [](Workspace& w) { writable(w).training().learningRate = 0.5; }},
      {"seed", [](Workspace& w) { writable(w).training().seed = 7; }},
      {"units", [](Workspace& w) { writable(w).model()->layers[0].units = 7; }},
      {"activation", [](Workspace& w) { writable(w).model()->layers[0].activation = "relu"; }},
      {"encoding", [](Workspace& w) { writable(w).encode().signature += "x"; }},
  };
  for (const Case& c : cases) {
    Lab lab;
    EXPECT_TRUE(engineStale(lab.workspace));
    ASSERT_TRUE(setupEngine(lab.workspace, lab.engine));
    EXPECT_FALSE(engineStale(lab.workspace));
    c.edit(lab.workspace);
    EXPECT_TRUE(engineStale(lab.workspace)) << c.name;
  }
}

TEST(EngineActions, SetupNeedsCurrentDataAndAValidModel) {
  struct Case {
    const char* name;
    std::function<void(Workspace&)> spoil;
  };
  const Case cases[] = {
      {"no encoding", [](Workspace& w) { writable(w).encode().result.reset(); }},
      {"stale encoding", [](Workspace& w) { writable(w).split().seed = 99; }},
      {"no model", [](Workspace& w) { writable(w).model().reset(); }},
      {"output that does not fit", [](Workspace& w) { writable(w).model()->layers.back().units = 2; }},
  };
  for (const Case& c : cases) {
    Lab lab;
    c.spoil(lab.workspace);
    EXPECT_FALSE(setupEngine(lab.workspace, lab.engine)) << c.name;
    runEngine(lab.workspace, lab.engine);
    stepEngine(lab.workspace, lab.engine, StepKind::batch);
    EXPECT_TRUE(lab.takeSent().empty()) << c.name;
    EXPECT_TRUE(lab.workspace.engine().signature.isEmpty()) << c.name;
  }
}

TEST(EngineActions, SetupSendsCopiesAndStartsAFreshTraining) {
  Lab lab;
  Workspace& w = lab.workspace;
  writable(w).engine().error = "ancienne";
  writable(w).evaluations().test = std::make_shared<const Evaluation>();
  writable(w).lossPoints().push_back({});
  writable(w).trackedPoints().push_back({});
  writable(w).runRecorded() = true;
  ASSERT_TRUE(setupEngine(w, lab.engine, std::vector<double>(39, 0.5), QStringLiteral("run-1")));
  EXPECT_TRUE(w.engine().error.isEmpty());
  EXPECT_EQ(w.engine().loadedRun, QStringLiteral("run-1"));
  EXPECT_FALSE(w.evaluations().test);
  EXPECT_TRUE(w.lossPoints().empty());
  EXPECT_TRUE(w.trackedPoints().empty());
  EXPECT_FALSE(w.runRecorded());
  EXPECT_EQ(w.engine().signature, engineSignature(w));
  ASSERT_EQ(lab.sent.size(), 1u);
  const auto& setup = std::get<SetupCommand>(lab.sent.front());
  EXPECT_EQ(*setup.data, *currentEncodedData(w));
  EXPECT_NE(setup.data.get(), currentEncodedData(w).get());  // the engine's own copy
  EXPECT_EQ(setup.spec, *w.model());
  EXPECT_EQ(setup.config, w.training());
  EXPECT_EQ(setup.params, std::vector<double>(39, 0.5));
}

// The copy of the data a setup sends is made ahead while nothing trains: when the data are
// known, and again once a training has ended; the setup sends that copy.
TEST(EngineActions, SetupSendsTheDataCopyMadeAheadAndTheNextIsMadeAfterTheTraining) {
  Lab lab;
  Workspace& w = lab.workspace;
  const std::shared_ptr<const EncodedData> data = currentEncodedData(w);
  ASSERT_TRUE(waitUntil([&] { return lab.engine.setupData().readyFor(data); }));
  runEngine(w, lab.engine);
  ASSERT_EQ(lab.sent.size(), 2u);
  const auto& setup = std::get<SetupCommand>(lab.sent.front());
  EXPECT_EQ(*setup.data, *data);
  EXPECT_NE(setup.data.get(), data.get());
  EXPECT_FALSE(lab.engine.setupData().readyFor(data));  // handed out, not kept
  ASSERT_TRUE(waitUntil([&] { return lab.finished(); }));
  EXPECT_TRUE(waitUntil([&] { return lab.engine.setupData().readyFor(data); }));
  // Data of another encoding are never sent a copy made of the previous ones.
  auto other = std::make_shared<EncodeResult>();
  other->data = classificationData(30, 2, 3, 18, 6, 11);
  writable(w).encode().result = other;
  writable(w).encode().signature = encodingSignature(w);
  w.notify(WorkspaceChange::Encode);
  lab.sent.clear();
  ASSERT_TRUE(setupEngine(w, lab.engine));
  EXPECT_EQ(*std::get<SetupCommand>(lab.sent.front()).data, *other->data);
}

TEST(EngineActions, RunAndStepSetUpOnlyWhenStale) {
  Lab lab;
  writable(lab.workspace).engine().refreshMs = 40;
  writable(lab.workspace).engine().batchesPerSecond = 5;
  runEngine(lab.workspace, lab.engine);
  ASSERT_EQ(lab.sent.size(), 2u);
  EXPECT_EQ(lab.sent[0].index(), kSetup);
  EXPECT_EQ(std::get<RunCommand>(lab.sent[1]).refreshMs, 40);
  EXPECT_EQ(std::get<RunCommand>(lab.sent[1]).batchesPerSecond, 5);
  lab.sent.clear();
  runEngine(lab.workspace, lab.engine);
  EXPECT_EQ(lab.takeSent(), (std::vector<size_t>{kRun}));
  stepEngine(lab.workspace, lab.engine, StepKind::sample);
  EXPECT_EQ(lab.takeSent(), (std::vector<size_t>{kStep}));
  writable(lab.workspace).training().epochs = 4;
  stepEngine(lab.workspace, lab.engine, StepKind::sample);
  EXPECT_EQ(lab.takeSent(), (std::vector<size_t>{kSetup, kStep}));
}

TEST(EngineActions, DisplaySettingsRestartOnlyARunningTraining) {
  Lab lab;
  setupEngine(lab.workspace, lab.engine);
  lab.takeSent();
  applyDisplaySettings(lab.workspace, lab.engine, 50, 0);
  EXPECT_TRUE(lab.takeSent().empty());  // no snapshot yet
  EXPECT_EQ(lab.workspace.engine().refreshMs, 50);

  auto running = std::make_shared<EngineSnapshot>();
  running->status = EngineStatus::running;
  writable(lab.workspace).currentSnapshot() = running;
  applyDisplaySettings(lab.workspace, lab.engine, 50, 0);
  EXPECT_TRUE(lab.takeSent().empty());  // nothing changed
  applyDisplaySettings(lab.workspace, lab.engine, 50, 2);
  ASSERT_EQ(lab.sent.size(), 1u);
  EXPECT_EQ(std::get<RunCommand>(lab.sent[0]).batchesPerSecond, 2);
}

TEST(EngineActions, TrainingThroughTheEngineFillsTheCurvesAndRecordsOnce) {
  Lab lab;
  runEngine(lab.workspace, lab.engine);
  ASSERT_TRUE(waitUntil([&] { return lab.finished(); }));
  const Workspace& w = lab.workspace;
  EXPECT_EQ(w.engine().parameterCount, 2 * 6 + 6 + 6 * 3 + 3);
  EXPECT_EQ(w.lossPoints().size(), 18u);  // 6 batches per epoch, 3 epochs
  EXPECT_EQ(w.trackedPoints().size(), 19u);
  for (size_t i = 0; i < w.lossPoints().size(); ++i) EXPECT_EQ(w.lossPoints()[i].step, int(i));
  EXPECT_EQ(lab.recorded, 1);
  EXPECT_TRUE(stageDone(w, ViewId::entrainement));

  // Stopping a finished training sends one more "done" snapshot: nothing more is recorded.
  stopEngine(lab.engine);
  const auto last = w.currentSnapshot();
  ASSERT_TRUE(waitUntil([&] { return w.currentSnapshot() != last; }));
  EXPECT_EQ(lab.recorded, 1);

  UiState ui;
  resetWorkspace(lab.workspace, ui);
  EXPECT_FALSE(w.currentSnapshot());
  EXPECT_TRUE(w.lossPoints().empty());
  EXPECT_FALSE(w.previousEngineStatus());
  EXPECT_EQ(w.training(), TrainingSettings{});
}

TEST(EngineActions, NoRunRecordedForStopBeforeTrainingALoadedRunOrADivergence) {
  const auto status = [](const Lab& lab) {
    const auto& s = lab.workspace.currentSnapshot();
    return s ? std::optional(std::pair{s->status, s->samplesSeen}) : std::nullopt;
  };
  {
    Lab lab;
    setupEngine(lab.workspace, lab.engine);
    stopEngine(lab.engine);
    ASSERT_TRUE(waitUntil([&] { return status(lab) == std::pair{EngineStatus::done, int64_t(0)}; }));
    EXPECT_EQ(lab.recorded, 0);
    EXPECT_FALSE(stageDone(lab.workspace, ViewId::entrainement));
  }
  {
    Lab lab;
    setupEngine(lab.workspace, lab.engine, std::vector<double>(39, 0.1), QStringLiteral("r1"));
    runEngine(lab.workspace, lab.engine);
    ASSERT_TRUE(waitUntil([&] { return lab.finished(); }));
    EXPECT_EQ(lab.recorded, 0);
  }
  {
    auto lab = divergingLab();
    runEngine(lab->workspace, lab->engine);
    ASSERT_TRUE(waitUntil([&] { return status(*lab) && status(*lab)->first == EngineStatus::error; }));
    EXPECT_EQ(lab->recorded, 0);
  }
}

TEST(EngineActions, DivergenceKeepsTheEnginesText) {
  auto lab = divergingLab();
  runEngine(lab->workspace, lab->engine);
  ASSERT_TRUE(waitUntil([&] { return !lab->workspace.engine().error.isEmpty(); }));
  EXPECT_EQ(lab->workspace.engine().error,
            "La perte est devenue infinie ou indéfinie (NaN) : l’entraînement a divergé. Baissez le taux "
            "d’apprentissage.");
  EXPECT_EQ(lab->workspace.currentSnapshot()->status, EngineStatus::error);
  EXPECT_TRUE(lab->ui.toasts().isEmpty());  // shown by the training view, not as a toast
}

TEST(EngineActions, RefusedSetupIsShownAndTriedAgainOnTheNextRun) {
  Lab lab;
  writable(lab.workspace).training().batchSize = 0;
  runEngine(lab.workspace, lab.engine);
  ASSERT_TRUE(waitUntil([&] { return !lab.workspace.engine().error.isEmpty(); }));
  EXPECT_EQ(lab.workspace.engine().error, "La taille de lot doit être un entier positif");
  ASSERT_EQ(lab.ui.toasts().size(), 1);
  EXPECT_EQ(lab.ui.toasts()[0].kind, ToastKind::error);
  EXPECT_EQ(lab.ui.toasts()[0].text, "La taille de lot doit être un entier positif");
  lab.takeSent();
  runEngine(lab.workspace, lab.engine);
  EXPECT_EQ(lab.takeSent(), (std::vector<size_t>{kSetup, kRun}));
}

// Points of one training only: loss points numbered from update 0 and tracked points from the
// network's creation on, with no gap and no repeat. A point left by an older training breaks
// the numbering.
::testing::AssertionResult pointsOfOneTraining(const std::vector<LossPoint>& loss,
                                               const std::vector<TrackedPoint>& tracked) {
  for (size_t i = 0; i < loss.size(); ++i)
    if (loss[i].step != int(i))
      return ::testing::AssertionFailure() << "loss point " << i << " is of update " << loss[i].step;
  for (size_t i = 0; i < tracked.size(); ++i)
    if (tracked[i].step != int(i))
      return ::testing::AssertionFailure() << "tracked point " << i << " is of update " << tracked[i].step;
  return ::testing::AssertionSuccess();
}

// Twenty restarts after an edit, each while the stopped training's snapshots are still queued
// for the interface thread (it sleeps while they come). The new curves, the tracked weights
// and the recorded run hold only the new training's points.
TEST(EngineActions, RestartsAfterEditsNeverMixInAnOlderTraining) {
  Lab lab;
  Workspace& w = lab.workspace;
  // Throttled, so that every training is still running when it is restarted; a snapshot per tick.
  writable(w).engine().refreshMs = 16;
  writable(w).engine().batchesPerSecond = 60;
  writable(w).training().epochs = 100;
  std::vector<std::pair<int64_t, ::testing::AssertionResult>> recordings;
  lab.engine.onSnapshot = [&](std::shared_ptr<const EngineSnapshot> s) {
    handleSnapshot(w, std::move(s), [&](const EngineSnapshot& last) {
      recordings.emplace_back(int64_t(w.lossPoints().size()) - last.batch,
                              pointsOfOneTraining(w.lossPoints(), w.trackedPoints()));
    });
  };
  const auto edits = std::vector<std::function<void()>>{
      [&] { w.edit(WorkspaceChange::Training, [&] { writable(w).training().learningRate *= 1.1; }); },
      [&] { w.edit(WorkspaceChange::Model, [&] { writable(w).model()->layers[0].units += 1; }); },
      [&] { w.edit(WorkspaceChange::Training, [&] { writable(w).training().seed += 1; }); },
  };
  // The current setup's training has run a few updates.
  const auto runningAFew = [&] {
    const auto& s = w.currentSnapshot();
    return s && s->generation == int64_t(w.engine().setups) && s->batch >= 2 &&
           s->status == EngineStatus::running;
  };
  runEngine(w, lab.engine);
  for (int restart = 0; restart < 20; ++restart) {
    SCOPED_TRACE(restart);
    ASSERT_TRUE(waitUntil([&] { return runningAFew(); }));
    ASSERT_TRUE(pointsOfOneTraining(w.lossPoints(), w.trackedPoints()));
    // Snapshots pile up for the interface thread, which is busy elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    edits[size_t(restart) % edits.size()]();
    if (restart == 19) writable(w).training().epochs = 1;  // the last one ends and is recorded
    runEngine(w, lab.engine);
    // Until the new training's first snapshot, the stopped one's last stays current.
    ASSERT_TRUE(waitUntil([&] { return runningAFew() || lab.finished(); }));
    EXPECT_TRUE(pointsOfOneTraining(w.lossPoints(), w.trackedPoints()));
  }
  ASSERT_TRUE(waitUntil([&] { return lab.finished(); }));
  EXPECT_TRUE(pointsOfOneTraining(w.lossPoints(), w.trackedPoints()));
  EXPECT_EQ(w.lossPoints().size(), size_t(w.currentSnapshot()->batch));
  // Only the last training ended; its run holds its own points, one per update.
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_EQ(recordings[0].first, 0);
  EXPECT_TRUE(recordings[0].second);
}

// An edit of the network, the encoding or the settings ends a running training for the
// learner: the engine is paused, and its status (the rail's badge) says so.
TEST(EngineActions, AnEditThatMakesTheEngineStalePausesARunningTraining) {
  Lab lab;
  Workspace& w = lab.workspace;
  writable(w).engine().batchesPerSecond = 30;
  writable(w).training().epochs = 100;
  runEngine(w, lab.engine);
  ASSERT_TRUE(
      waitUntil([&] { return w.currentSnapshot() && w.currentSnapshot()->status == EngineStatus::running; }));
  // Display settings leave it running.
  applyDisplaySettings(w, lab.engine, 50, 20);
  w.edit(WorkspaceChange::Project, [] {});
  QCoreApplication::processEvents();
  EXPECT_EQ(w.currentSnapshot()->status, EngineStatus::running);
  w.edit(WorkspaceChange::Model, [&] { writable(w).model()->layers[0].units = 5; });
  EXPECT_TRUE(waitUntil([&] { return w.currentSnapshot()->status == EngineStatus::paused; }));
  EXPECT_EQ(lab.recorded, 0);
}

// "Lancer" once a training has ended starts a new one from fresh weights; a loaded run is
// trained further.
TEST(EngineActions, StartAfterAnEndedTrainingSetsUpANewNetwork) {
  {
    Lab lab;
    startEngine(lab.workspace, lab.engine);
    ASSERT_TRUE(waitUntil([&] { return lab.finished(); }));
    EXPECT_TRUE(trainingOver(lab.workspace));
    lab.takeSent();
    startEngine(lab.workspace, lab.engine);
    EXPECT_EQ(lab.takeSent(), (std::vector<size_t>{kSetup, kRun}));
    ASSERT_TRUE(waitUntil([&] { return lab.finished() && lab.recorded == 2; }));
    EXPECT_EQ(lab.workspace.lossPoints().size(), 18u);
  }
  {
    auto lab = divergingLab();
    startEngine(lab->workspace, lab->engine);
    ASSERT_TRUE(waitUntil([&] { return !lab->workspace.engine().error.isEmpty(); }));
    EXPECT_TRUE(trainingOver(lab->workspace));
    writable(lab->workspace).training().learningRate = 0.01;  // what the message tells the learner to do
    lab->takeSent();
    startEngine(lab->workspace, lab->engine);
    EXPECT_EQ(lab->takeSent(), (std::vector<size_t>{kSetup, kRun}));
    EXPECT_TRUE(lab->workspace.engine().error.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return lab->finished(); }));
  }
  {
    Lab lab;
    setupEngine(lab.workspace, lab.engine, std::vector<double>(39, 0.1), QStringLiteral("r1"));
    ASSERT_TRUE(waitUntil([&] { return lab.workspace.currentSnapshot() != nullptr; }));
    EXPECT_FALSE(trainingOver(lab.workspace));  // loaded: "done", but its trainer can go on
    lab.takeSent();
    startEngine(lab.workspace, lab.engine);
    EXPECT_EQ(lab.takeSent(), (std::vector<size_t>{kRun}));
  }
}

TEST(EngineActions, EvaluatePartsAsksOnlyForPartsWithRows) {
  for (const int validationRows : {8, 0}) {
    Lab lab(validationRows);
    setupEngine(lab.workspace, lab.engine);
    QFuture<void> settled = evaluateParts(lab.workspace, lab.engine);
    ASSERT_TRUE(waitUntil([&] { return settled.isFinished(); }));
    EXPECT_EQ(lab.workspace.evaluations().validation != nullptr, validationRows > 0);
    ASSERT_TRUE(lab.workspace.evaluations().test);
    EXPECT_EQ(std::get<ClassificationMetrics>(lab.workspace.evaluations().test->metrics).count,
              40 - 24 - validationRows);
    EXPECT_TRUE(stageDone(lab.workspace, ViewId::evaluation));
  }
}

TEST(EngineActions, FailedEvaluationsLeaveNone) {
  Lab lab;  // the engine was never set up: it has no model
  writable(lab.workspace).evaluations().test = std::make_shared<const Evaluation>();
  QFuture<void> settled = evaluateParts(lab.workspace, lab.engine);
  ASSERT_TRUE(waitUntil([&] { return settled.isFinished(); }));
  EXPECT_FALSE(lab.workspace.evaluations().validation);
  EXPECT_FALSE(lab.workspace.evaluations().test);
  // The evaluation as a whole fails with the engine's text, for the page to show.
  try {
    settled.waitForFinished();
    ADD_FAILURE() << "the evaluation should have failed";
  } catch (const KelvoraError& e) {
    EXPECT_EQ(e.message(), "Aucun modèle chargé");
  }
}

}  // namespace
}  // namespace kelvora
