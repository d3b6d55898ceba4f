// The experiments' workspace actions with the real engine thread: a training recorded as a
// run, reloaded with the proof that it reproduces its witness rows exactly, the same proof
// failing once one saved weight is changed; on each of the three tasks. Then what recording,
// reloading and deleting leave in the workspace.
#include "interface/shell/workspace/run_actions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>

#include "engine/thread/engine_client.h"
#include "interface/documents/document_json.h"
#include "interface/documents/weights_text.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

// Polls the condition while running this thread's event loop, because results of the engine thread
// reach the workspace through it. A pass handles events for at most 20 ms, and after 30 s the wait
// gives up. The result is then false rather than a hang, so callers have to test it.
template <class Done>
bool waitUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition met during the last pass still counts after the time limit.
  return done();
}

// 80 rows: two measures, a category that depends on them and a number that does too.
QString sampleCsv() {
  QString text = QStringLiteral("longueur,largeur,espece,masse\n");
  for (int i = 0; i < 80; ++i) {
    // Both measures come from fixed sines, so each run of the tests sees the same rows. Row 0 has
    // a = 10 and b = 7: the sum 17 is above 15, hence "grand", and the mass is 300 + 84 = 384.
    const double a = std::sin(i * 1.3) * 4 + 10, b = std::cos(i * 0.7) * 2 + 5;
    text += QStringLiteral("%1,%2,%3,%4\n")
                .arg(a)
                .arg(b)
                .arg(a + b > 15 ? QStringLiteral("grand") : QStringLiteral("petit"))
                .arg(a * 30 + b * 12);
  }
  return text;
}

// A workspace holding the sample for one task, encoded, with a fitting network, on the real
// engine thread; no custom transform, so no sandbox.
struct Lab {
  Workspace workspace;
  UiState ui;
  EngineClient engine;
  // Declared last because it is built from the three members above; it is also destroyed first,
  // before what it was given.
  RunActions runs{workspace, ui, engine, nullptr};

  explicit Lab(Task task) {
    connectEngine(workspace, ui, engine, [this](const EngineSnapshot& s) { runs.recordRun(s); });
    loadDataset(workspace, sampleCsv(), QStringLiteral("mesures.csv"));
    // The proposal makes "espece" the target of a classification; "masse" for a regression.
    if (task == Task::regression) {
      for (size_t i = 0; i < workspace.encoding().fields.size(); ++i)
        if (workspace.encoding().fields[i].column == QLatin1String("masse"))
          setRole(workspace, i, FieldRole::target);
      setTask(workspace, Task::regression);
    } else if (task == Task::autoencoder) {
      setTask(workspace, Task::autoencoder);
    }
    writable(workspace).training().epochs = 3;
    writable(workspace).training().batchSize = 8;
    EXPECT_TRUE(encode());
  }
  bool encode() {
    QFuture<bool> done = applyEncoding(workspace, nullptr);
    waitUntil([&] { return done.isFinished(); });
    return done.isFinished() && done.result() && currentEncodedData(workspace);
  }
  bool train() {
    const size_t before = workspace.runs().size();
    runEngine(workspace, engine);
    return waitUntil([&] { return workspace.runs().size() > before; });
  }
  bool reload(const QString& id) {
    std::optional<bool> result;
    runs.reloadRun(id, [&](bool ok) { result = ok; });
    return waitUntil([&] { return result.has_value(); }) && *result;
  }
  QString lastToast() const { return ui.toasts().isEmpty() ? QString() : ui.toasts().back().text; }
};

class Reproduction : public ::testing::TestWithParam<Task> {};

TEST_P(Reproduction, ReloadedRunsGiveTheirRecordedOutputsAndOneChangedWeightIsCaught) {
  Lab lab(GetParam());
  Workspace& w = lab.workspace;
  ASSERT_EQ(currentEncodedData(w)->task, GetParam());
  ASSERT_TRUE(lab.train()) << lab.lastToast().toStdString();
  const kelvora::Run recorded = w.runs().front();
  EXPECT_EQ(recorded.name, QStringLiteral("Essai 1"));
  EXPECT_EQ(recorded.task, GetParam());
  EXPECT_TRUE(recorded.completed);
  EXPECT_EQ(recorded.epochs.size(), 3u);
  EXPECT_EQ(recorded.check.indices.size(), 10u);
  EXPECT_EQ(recorded.check.outputs.size(), 10u);
  EXPECT_EQ(recorded.parameterCount, qint64(decodeWeights(recorded.weights).size()));
  EXPECT_TRUE(recorded.test.has_value());
  EXPECT_EQ(w.engine().loadedRun, recorded.id);
  EXPECT_TRUE(w.project().dirty);
  EXPECT_EQ(lab.lastToast(), QStringLiteral("Essai 1 enregistré dans les expériences du projet."));
  ASSERT_TRUE(w.evaluations().test);

  // The document keeps the run to the byte.
  const std::string saved = writeProjectDocument(buildProjectDocument(w));
  EXPECT_EQ(writeProjectDocument(readProjectDocument(saved)), saved);

  // A fresh network in the engine, then the run reloaded: the same outputs, exactly.
  ASSERT_TRUE(setupEngine(w, lab.engine));
  EXPECT_FALSE(w.engine().loadedRun);
  ASSERT_TRUE(lab.reload(recorded.id));
  ASSERT_TRUE(w.reproduction().has_value());
  EXPECT_TRUE(w.reproduction()->ok);
  EXPECT_EQ(w.reproduction()->maxDiff, 0);
  EXPECT_EQ(w.reproduction()->message,
            QStringLiteral(
                "Prédictions reproduites : écart maximal nul sur 10 exemples témoins (tolérance 1e-9)."));
  EXPECT_EQ(lab.lastToast(), w.reproduction()->message);
  EXPECT_EQ(lab.ui.toasts().back().kind, ToastKind::ok);
  EXPECT_EQ(w.engine().loadedRun, recorded.id);
  EXPECT_TRUE(waitUntil([&] { return w.evaluations().test != nullptr; }));
  // The engine holds the run's network: its outputs are the witnesses.
  QFuture<std::vector<std::vector<double>>> outputs =
      lab.engine.predict({recorded.check.indices.begin(), recorded.check.indices.end()});
  ASSERT_TRUE(waitUntil([&] { return outputs.isFinished(); }));
  EXPECT_EQ(outputs.result(), recorded.check.outputs);

  // One parameter changed in the saved document: the check fails, the run is loaded all the same.
  Json document = *parseDocumentJson(saved);
  std::vector<double> weights = decodeWeights(QString::fromStdString(document["runs"][0]["weights"]));
  weights.back() += 0.25;  // a bias of the output layer: every output moves
  document["runs"][0]["weights"] = encodeWeights(weights).toStdString();
  writable(w).runs() = readProjectDocument(writeJson(document)).runs;
  ASSERT_TRUE(lab.reload(recorded.id));
  EXPECT_FALSE(w.reproduction()->ok);
  EXPECT_GT(w.reproduction()->maxDiff, 1e-9);
  EXPECT_TRUE(w.reproduction()->message.startsWith(
      QStringLiteral("Prédictions différentes de celles enregistrées : écart maximal ")));
  EXPECT_TRUE(w.reproduction()->message.endsWith(QStringLiteral(" (tolérance 1e-9).")));
  EXPECT_EQ(lab.ui.toasts().back().kind, ToastKind::error);
  EXPECT_EQ(w.engine().loadedRun, recorded.id);
  // Trained further from the loaded run: nothing more is recorded.
  runEngine(w, lab.engine);
  ASSERT_TRUE(waitUntil([&] {
    return w.currentSnapshot() && w.currentSnapshot()->status == EngineStatus::done &&
           w.currentSnapshot()->epoch == 3;
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.runs().size(), 1u);
}

// The task name becomes the suffix of the test name, so it must be unique and made of characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Tasks, Reproduction,
                         ::testing::Values(Task::classification, Task::regression, Task::autoencoder),
                         [](const auto& info) { return std::string(taskName(info.param)); });

Run fakeRun(const Workspace& w, int n) {
  Run run;
  run.id = QStringLiteral("essai-%1").arg(n);
  run.name = QStringLiteral("Essai %1").arg(n);
  run.datasetSha256 = w.dataset()->sha256;
  return run;
}

TEST(RunActions, AStoppedTrainingIsRecordedUnfinishedUnderTheNextFreeNumber) {
  Lab lab(Task::classification);
  Workspace& w = lab.workspace;
  for (int n = 1; n <= 3; ++n) writable(w).runs().push_back(fakeRun(w, n));
  writable(w).project().dirty = false;
  lab.runs.deleteRun(QStringLiteral("essai-2"));
  EXPECT_EQ(w.runs().size(), 2u);
  EXPECT_TRUE(w.project().dirty);
  // One epoch of three, then "Arrêter".
  stepEngine(w, lab.engine, StepKind::epoch);
  ASSERT_TRUE(waitUntil([&] { return w.currentSnapshot() && w.currentSnapshot()->epoch == 1; }));
  stopEngine(lab.engine);
  ASSERT_TRUE(waitUntil([&] { return w.runs().size() == 3; }));
  const kelvora::Run& run = w.runs().back();
  EXPECT_EQ(run.name, QStringLiteral("Essai 3"));
  EXPECT_NE(run.id, w.runs()[1].id);
  EXPECT_TRUE(run.id.startsWith(QStringLiteral("essai-")));
  EXPECT_FALSE(run.completed);
  EXPECT_EQ(run.epochs.size(), 1u);
  EXPECT_EQ(run.lossCurve.size(), w.lossPoints().size());
}

// Settings edited while the network trains: the training that ends is recorded with what the
// engine was set up with, not with the settings it never used.
TEST(RunActions, ATrainingEndedAfterAnEditIsRecordedWithItsOwnSetup) {
  Lab lab(Task::classification);
  Workspace& w = lab.workspace;
  const TrainingSettings trained = w.training();
  const ModelSpec model = *w.model();
  stepEngine(w, lab.engine, StepKind::epoch);
  ASSERT_TRUE(waitUntil([&] { return w.currentSnapshot() && w.currentSnapshot()->epoch == 1; }));
  w.edit(WorkspaceChange::Training, [&] { writable(w).training().learningRate = 0.5; });
  w.edit(WorkspaceChange::Model, [&] { writable(w).model()->layers[0].units += 3; });
  ASSERT_TRUE(engineStale(w));
  stopEngine(lab.engine);
  ASSERT_TRUE(waitUntil([&] { return w.runs().size() == 1; }));
  const kelvora::Run& run = w.runs().front();
  EXPECT_EQ(run.training, trained);
  EXPECT_EQ(run.model, model);
  EXPECT_EQ(run.epochs.size(), 1u);
  EXPECT_EQ(run.lossCurve.size(), w.lossPoints().size());
  EXPECT_EQ(w.training().learningRate, 0.5);  // the learner's edit stays
}

// A run reloaded in a program that has trained nothing since it started (a fresh engine, no
// update ever applied) is evaluated all the same.
TEST(RunActions, ARunReloadedBeforeAnyTrainingIsEvaluated) {
  std::vector<kelvora::Run> runs;
  {
    Lab first(Task::classification);
    ASSERT_TRUE(first.train());
    runs = first.workspace.runs();
  }
  Lab fresh(Task::classification);
  Workspace& w = fresh.workspace;
  writable(w).runs() = runs;
  ASSERT_TRUE(fresh.reload(runs.front().id));
  ASSERT_TRUE(waitUntil([&] { return w.evaluations().test && w.evaluations().validation; }));
  EXPECT_EQ(std::get<ClassificationMetrics>(w.evaluations().test->metrics).accuracy,
            std::get<ClassificationMetrics>(*runs.front().test).accuracy);
  EXPECT_EQ(w.currentSnapshot()->samplesSeen, 0);
}

TEST(RunActions, AnEmptyTestPartTakesTheWitnessesFromValidation) {
  Lab lab(Task::regression);
  Workspace& w = lab.workspace;
  writable(w).split().test = 0;
  ASSERT_TRUE(lab.encode());
  ASSERT_TRUE(lab.train());
  const kelvora::Run& run = w.runs().front();
  const std::vector<int32_t>& validation = currentEncodedData(w)->split.validation;
  ASSERT_GE(validation.size(), 10u);
  EXPECT_EQ(run.check.indices, std::vector<int>(validation.begin(), validation.begin() + 10));
  EXPECT_FALSE(run.test.has_value());
  EXPECT_TRUE(run.validation.has_value());
  EXPECT_EQ(run.splitSizes.test, 0);
}

TEST(RunActions, ReloadPutsTheRunsTransformsBackAndLeavesTheOthers) {
  Lab lab(Task::classification);
  Workspace& w = lab.workspace;
  kelvora::Run run = fakeRun(w, 1);
  run.encoding = w.encoding();
  run.model = *w.model();
  CustomTransform used{QStringLiteral("js-a"),
                       QStringLiteral("A"),
                       2,
                       QStringLiteral("function transform(v) { return 1; }"),
                       {}};
  run.transforms = {used};
  writable(w).runs() = {run};
  CustomTransform edited = used;
  edited.code = QStringLiteral("function transform(v) { return 2; }");
  edited.version = 3;
  const CustomTransform other{QStringLiteral("js-b"), QStringLiteral("B"), 1, QStringLiteral("x"), {}};
  writable(w).transforms() = {other, edited};
  writable(w).project().dirty = false;
  lab.runs.reloadRun(run.id);
  EXPECT_EQ(w.transforms(), (std::vector<CustomTransform>{other, used}));
  EXPECT_TRUE(w.project().dirty);
}

TEST(RunActions, AReloadOnOtherDataChangesNothing) {
  Lab lab(Task::classification);
  Workspace& w = lab.workspace;
  kelvora::Run run = fakeRun(w, 1);
  run.datasetSha256 = QStringLiteral("0123");
  run.split.seed = 99;
  writable(w).runs() = {run};
  const SplitSettings split = w.split();
  writable(w).project().dirty = false;
  EXPECT_FALSE(lab.reload(run.id));
  EXPECT_EQ(lab.lastToast(),
            QStringLiteral("Cette expérience a été faite sur d’autres données que celles du projet."));
  EXPECT_EQ(w.split(), split);
  EXPECT_FALSE(w.reproduction());
  EXPECT_FALSE(w.project().dirty);
}

TEST(RunActions, RenamingMarksTheProjectOnlyWhenTheNameChanges) {
  Lab lab(Task::classification);
  Workspace& w = lab.workspace;
  writable(w).runs() = {fakeRun(w, 1)};
  writable(w).project().dirty = false;
  lab.runs.renameRun(QStringLiteral("essai-1"), QStringLiteral("Essai 1"));
  EXPECT_FALSE(w.project().dirty);
  lab.runs.renameRun(QStringLiteral("essai-1"), QStringLiteral("Petit réseau"));
  EXPECT_EQ(w.runs()[0].name, QStringLiteral("Petit réseau"));
  EXPECT_TRUE(w.project().dirty);
}

}  // namespace
}  // namespace kelvora
