// The encoding in the program: the asynchronous build and the single-row path with the real
// script sandbox, and the workspace actions with the values derived from their result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "await_future.h"
#include "encoding/encoding_fixtures.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/row_encoding.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/plan_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

// A shop's file: product (the class), price with decimal commas, stock.
QString shopCsv(int rows) {
  // The semicolon separates columns so that the comma can serve as decimal mark. Row 8, for
  // instance, reads "kiwi;2,5;8". Prices cycle from 1,5 to 7,5 and the stock is the row number.
  // Tests below rely on the column order for their field indexes: 0 produit, 1 prix, 2 stock.
  QString text = "produit;prix;stock\n";
  const char* products[] = {"pomme", "poire", "kiwi"};
  for (int i = 0; i < rows; ++i)
    text += QStringLiteral("%1;%2,5;%3\n").arg(products[i % 3]).arg(1 + i % 7).arg(i);
  return text;
}

// The fixed name "Essai" matters: it is what the reason for a dropped row quotes, not the id.
CustomTransform script(const QString& id, const QString& code) {
  CustomTransform t;
  t.id = id;
  t.name = "Essai";
  t.code = code;
  return t;
}

// The step refers to its script by id only, so a transform with the same id must be in the list
// given to the build.
StepSpec customStep(const QString& id) {
  StepSpec s = step(StepType::custom);
  s.transformId = id;
  return s;
}

// The two paths are compared as whole results, report and fitted fields included as far as
// EncodeResult's equality covers them. The plan has no custom step, so the asynchronous build can
// do without a sandbox.
TEST(AsyncBuild, SameResultAsTheSynchronousBuild) {
  std::vector<std::vector<CellValue>> rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back({text(QString::number(i % 17)), text(i % 3 ? "a b" : "c"), text(i % 2 ? "x" : "y")});
  const Table t = table({"n", "mots", "c"}, rows);
  const EncodingSpec spec =
      plan(Task::classification,
           {field("n", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
            field("mots", FieldRole::input, {step(StepType::bagOfWords)}), field("c", FieldRole::target)});
  const EncodeResult now = buildEncodingNow(t, spec, {}, {});
  const EncodeResult later = awaitFuture(buildEncoding(t, spec, {}, {}, nullptr));
  EXPECT_EQ(later, now);
  // Two failed builds could also compare equal, so the presence of data is checked separately.
  ASSERT_TRUE(later.data);
}

// Plans without custom steps encode their fields side by side on the thread pool; builds that
// overlap (more of them than the pool has threads) must all finish with the same result.
TEST(AsyncBuild, OverlappingBuildsAllFinish) {
  std::vector<std::vector<CellValue>> rows;
  for (int i = 0; i < 2000; ++i)
    rows.push_back({text(QString::number(i % 17)), text(QString::number(i % 5)), text(i % 3 ? "a b" : "c"),
                    text(i % 2 ? "x" : "y")});
  const Table t = table({"n", "m", "mots", "c"}, rows);
  const EncodingSpec spec =
      plan(Task::classification,
           {field("n", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
            field("m", FieldRole::input, {step(StepType::minmax)}),
            field("mots", FieldRole::input, {step(StepType::bagOfWords)}), field("c", FieldRole::target)});
  const EncodeResult now = buildEncodingNow(t, spec, {}, {});
  // With 8 pool threads this starts 10 builds. If builds occupied every thread while waiting for
  // field work queued on the same pool, none could finish, and this number of builds would bring
  // that out.
  const int builds = QThreadPool::globalInstance()->maxThreadCount() + 2;
  std::vector<QFuture<EncodeResult>> futures;
  for (int i = 0; i < builds; ++i) futures.push_back(buildEncoding(t, spec, {}, {}, nullptr));
  // Awaiting starts only after the last build has been launched; awaiting inside the loop above
  // would run them one by one and lose the overlap.
  for (auto& future : futures) EXPECT_EQ(awaitFuture(future, 20000), now);
}

TEST(AsyncBuild, CustomStepsRunInTheSandbox) {
  SandboxClient sandbox(kWorker);
  std::vector<std::vector<CellValue>> rows;
  // x equals the row number and odd rows have class "a", so an expected output can be computed
  // from the row number alone.
  for (int i = 0; i < 30; ++i) rows.push_back({num(i), text(i % 2 ? "a" : "b")});
  const Table t = table({"x", "c"}, rows);
  // The script throws for the value 7 to test a failure on a single row, and reads row.c to show
  // that it also receives the other columns, here even the target. Row 3 gives 9 + 1000 = 1009,
  // and row 4 gives 16.
  const std::vector<CustomTransform> transforms{
      script("js-carre",
             "function transform(v, row) { if (v === 7) throw new Error('sept'); return v * v + (row.c === "
             "'a' ? 1000 : 0); }")};
  const EncodingSpec spec =
      plan(Task::classification,
           {field("x", FieldRole::input, {customStep("js-carre")}), field("c", FieldRole::target)});
  const EncodeResult r = awaitFuture(buildEncoding(t, spec, {}, transforms, &sandbox));
  ASSERT_TRUE(r.data);
  // An exception thrown by the script costs only its row: the build still returns data, and the
  // report tells why row 7 was left out.
  ASSERT_EQ(r.report.dropped.size(), 1u);
  EXPECT_EQ(r.report.dropped[0].reason, "« x » : Essai a échoué (sept)");
  for (int i = 0; i < r.data->count; ++i) {
    // Positions in the data and in the table part ways after the dropped row: position 7 holds
    // table row 8, whose value is 64. Indexing X by position alone works because the plan has a
    // single input value per row.
    const int row = r.sourceRows[size_t(i)];
    EXPECT_EQ(r.data->X[size_t(i)], row * row + (row % 2 ? 1000 : 0));
  }
  // The same fitted field encodes a new row through the sandbox.
  const NamedRow newRow{{"x", "c"}, {num(3), text("a")}};
  EXPECT_EQ(awaitFuture(encodeRow(*r.fitted, newRow, transforms, &sandbox)).x, (std::vector<double>{1009}));
  // The traced value is passed apart from the row, so 7 triggers the exception although the row
  // holds 3. The error is reported in the last trace entry and the future itself succeeds.
  const auto trace = awaitFuture(traceField(r.fitted->fields[0], num(7), newRow, transforms, &sandbox));
  EXPECT_EQ(trace.back().error, "sept");

  // Unlike an exception on one value, a missing sandbox or a script that does not parse fails the
  // whole future, each with its own error type.
  EXPECT_EQ(awaitFailure<KelvoraError>(buildEncoding(t, spec, {}, transforms, nullptr)).message(),
            "Bac à sable JavaScript indisponible.");
  const std::vector<CustomTransform> broken{script("js-carre", "function transform(v) { return v +; }")};
  EXPECT_EQ(awaitFailure<SandboxError>(buildEncoding(t, spec, {}, broken, &sandbox)).kind(), "syntax");
}

// The helpers wrap the two steps shared by these tests: import a file, which also proposes a plan,
// then encode it and wait. The order matters, since encoding without a table returns false.
class EncodingWorkspace : public ::testing::Test {
 protected:
  Workspace workspace;
  UiState ui;

  void load(const QString& csv = shopCsv(60)) { loadDataset(workspace, csv, "boutique.csv"); }
  // The sandbox may be null as long as the plan has no custom step. The result is true only when
  // the build gave data, so a stored report with errors still returns false.
  bool apply(SandboxClient* sandbox = nullptr, const GuideModelProvider& guide = {}) {
    return awaitFuture(applyEncoding(workspace, sandbox, guide));
  }
};

TEST_F(EncodingWorkspace, ImportProposesAPlanAndApplyingItMakesTheData) {
  // A model is put in place beforehand so that its absence after the import shows that the import
  // removed it.
  writable(workspace).model() = ModelSpec{};
  load();
  EXPECT_EQ(workspace.encoding().task, Task::classification);
  EXPECT_EQ(workspace.encoding().fields.size(), 3u);
  EXPECT_FALSE(workspace.model());
  EXPECT_FALSE(stageDone(workspace, ViewId::encodage));

  // The signature is taken before the build starts, because the one stored with the result must
  // describe the plan that was encoded.
  const QString signature = encodingSignature(workspace);
  QFuture<bool> done = applyEncoding(workspace, nullptr);
  EXPECT_TRUE(workspace.encode().busy);  // the build runs on a worker meanwhile
  EXPECT_TRUE(awaitFuture(done));
  EXPECT_FALSE(workspace.encode().busy);
  EXPECT_EQ(workspace.encode().signature, signature);
  ASSERT_TRUE(currentEncodedData(workspace));
  EXPECT_EQ(currentEncodedData(workspace)->count, 60);
  EXPECT_TRUE(stageDone(workspace, ViewId::encodage));
  // prix and stock give one input value each, and the three products give three classes.
  EXPECT_EQ(dataShape(workspace), (DataShape{Task::classification, 2, 3}));
  // No network yet: the suggested one for 2 inputs and 3 classes.
  ASSERT_TRUE(workspace.model());
  EXPECT_EQ(workspace.model()->inputSize, 2);
  EXPECT_EQ(workspace.model()->layers.back().units, 3);
  EXPECT_EQ(workspace.model()->layers.back().activation, "softmax");
}

TEST_F(EncodingWorkspace, EditsMakeTheResultStaleWhileTheShapeRemains) {
  load();
  // No step of the proposed plan uses this script, yet changing its code below makes the encoding
  // stale: the signature covers the transforms' code whether or not a step refers to them.
  writable(workspace).transforms() = {script("js-1", "function transform(v) { return 1; }")};
  ASSERT_TRUE(apply());
  writable(workspace).project().dirty = false;

  // Renaming a transform or editing its tests keeps the encoding current; its code does not.
  workspace.edit(WorkspaceChange::Transforms, [&] {
    writable(workspace).transforms()[0].name = "Autre nom";
    writable(workspace).transforms()[0].tests.push_back({"t1", "1", "", "1"});
  });
  EXPECT_FALSE(encodingStale(workspace));
  workspace.edit(WorkspaceChange::Transforms, [&] { writable(workspace).transforms()[0].code += " "; });
  EXPECT_TRUE(encodingStale(workspace));
  // Chopping the added space restores the code, and the encoding is current again. Staleness is
  // thus a comparison with the stored signature, not a mark that an edit sets for good.
  workspace.edit(WorkspaceChange::Transforms, [&] { writable(workspace).transforms()[0].code.chop(1); });
  EXPECT_FALSE(encodingStale(workspace));

  // After a plan edit the old result is withheld as current data and the stage is no longer done,
  // but the shape of the last encoding, 2 inputs and 3 classes, remains readable.
  workspace.edit(WorkspaceChange::Encoding,
                 [&] { writable(workspace).encoding().fields[2].steps[1].type = StepType::minmax; });
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_TRUE(encodingStale(workspace));
  EXPECT_FALSE(currentEncodedData(workspace));
  EXPECT_FALSE(stageDone(workspace, ViewId::encodage));
  EXPECT_EQ(dataShape(workspace), (DataShape{Task::classification, 2, 3}));

  workspace.edit(WorkspaceChange::Split, [&] { writable(workspace).split().seed = 7; });
  ASSERT_TRUE(apply());
  EXPECT_FALSE(encodingStale(workspace));
}

// A result is stored with the signature of the plan it was started from. Taking the signature on
// arrival instead would present data encoded with the old chain as matching the edited plan.
TEST_F(EncodingWorkspace, APlanEditedDuringTheBuildLeavesTheArrivingResultStale) {
  load();
  QFuture<bool> done = applyEncoding(workspace, nullptr);
  workspace.edit(WorkspaceChange::Encoding,
                 [&] { writable(workspace).encoding().fields[1].steps.pop_back(); });
  // True says that the build gave data, not that the data match the present plan; callers need the
  // staleness check for that.
  EXPECT_TRUE(awaitFuture(done));
  ASSERT_TRUE(workspace.encode().result);
  EXPECT_TRUE(encodingStale(workspace));
  EXPECT_FALSE(currentEncodedData(workspace));
}

TEST_F(EncodingWorkspace, AFittingModelStaysAndTheGuideModelComesFirst) {
  load();
  ModelSpec fitting;
  // The data have 2 input values and 3 classes, so this model fits at both ends. Its 5 hidden
  // units are free to differ from the suggestion, and it must come through unchanged.
  fitting.inputSize = 2;
  fitting.layers = {LayerSpec{"dense", "a", 5, "relu"}, LayerSpec{"dense", "b", 3, "softmax"}};
  fitting.loss = "crossEntropy";
  writable(workspace).model() = fitting;
  ASSERT_TRUE(apply());
  EXPECT_EQ(workspace.model(), fitting);

  // The 9 units tell the guide's model apart from the one already in place. The latter is spoiled
  // with 4 outputs for 3 classes, since a fitting model would be kept and the guide's not used.
  ModelSpec preset = fitting;
  preset.layers[0].units = 9;
  writable(workspace).model()->layers.back().units = 4;  // no longer fits
  ASSERT_TRUE(apply(nullptr, [&](const Workspace&) { return std::optional<ModelSpec>(preset); }));
  EXPECT_EQ(workspace.model(), preset);

  preset.inputSize = 5;  // a preset of another input size gives way to the suggestion
  // The model is removed so that neither a kept model nor the guide's, with 5 inputs for 2, can be
  // used, which leaves the suggestion.
  writable(workspace).model().reset();
  ASSERT_TRUE(apply(nullptr, [&](const Workspace&) { return std::optional<ModelSpec>(preset); }));
  EXPECT_EQ(workspace.model(), suggestArchitecture({Task::classification, 2, 3}).spec);
}

TEST_F(EncodingWorkspace, FailuresLeaveNoResultAndSayWhy) {
  load();
  ASSERT_TRUE(apply());
  // An empty evaluation is enough here: only its presence is checked, to see which outcomes clear
  // it.
  writable(workspace).evaluations().test = std::make_shared<const Evaluation>();
  writable(workspace).transforms() = {script("js-1", "function transform(v) { return 1; }")};
  // A custom step without a sandbox makes the build fail with an exception. The result of the
  // first, successful encoding must disappear with it, so that no old data stay beside the error.
  writable(workspace).encoding().fields[1].steps = {customStep("js-1")};
  EXPECT_FALSE(apply(nullptr));
  EXPECT_EQ(workspace.encode().error, "Bac à sable JavaScript indisponible.");
  EXPECT_FALSE(workspace.encode().result);
  EXPECT_FALSE(workspace.encode().busy);
  EXPECT_TRUE(workspace.evaluations().test);  // only a build that returns clears them

  // A report with errors is still a result: stored, without data.
  writable(workspace).encoding().fields[1].steps.clear();
  // With prix and stock ignored, only the target produit is left, so the plan has no input. This
  // is reported inside the result, and the workspace's own error text stays empty.
  writable(workspace).encoding().fields[2].steps.clear();
  writable(workspace).encoding().fields[1].role = FieldRole::ignore;
  writable(workspace).encoding().fields[2].role = FieldRole::ignore;
  EXPECT_FALSE(apply());
  ASSERT_TRUE(workspace.encode().result);
  EXPECT_EQ(workspace.encode().result->report.errors, QStringList{"Aucune colonne choisie comme entrée."});
  EXPECT_TRUE(workspace.encode().error.isEmpty());
  EXPECT_FALSE(workspace.evaluations().test);
  EXPECT_FALSE(dataShape(workspace));

  // The reset removes the table and the plan, which brings up the case where encoding has nothing
  // to work on: it returns false and stores no result.
  resetWorkspace(workspace, ui);
  EXPECT_FALSE(apply());  // no table
  EXPECT_FALSE(workspace.encode().result);
  EXPECT_TRUE(workspace.encoding().fields.empty());
}

TEST_F(EncodingWorkspace, CancellingStopsTheSandbox) {
  SandboxClient sandbox(kWorker);
  load();
  // The endless loop keeps the sandbox at work until it is stopped, so the cancellation cannot
  // lose a race against a script that finishes by itself.
  writable(workspace).transforms() = {script("js-boucle", "function transform(v) { for (;;) {} }")};
  writable(workspace).encoding().fields[1].steps = {customStep("js-boucle")};
  QFuture<bool> done = applyEncoding(workspace, &sandbox);
  // Awaiting the future here would not end, so the loop processes events by hand until the sandbox
  // has work. It gives up after 200 rounds, at least one second of sleep, and the assertion below
  // then fails.
  for (int i = 0; i < 200 && !sandbox.busy(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  ASSERT_TRUE(sandbox.busy());
  cancelEncoding(workspace, &sandbox);
  // The sandbox must be free as soon as the cancel call returns, before any further event is
  // processed.
  EXPECT_FALSE(sandbox.busy());
  EXPECT_FALSE(awaitFuture(done));
  EXPECT_FALSE(workspace.encode().busy);
  EXPECT_EQ(workspace.encode().error, "Encodage interrompu par l’utilisateur.");
  EXPECT_FALSE(workspace.encode().result);

  // The next encoding runs normally.
  writable(workspace).encoding().fields[1].steps = {step(StepType::number)};
  // The same client is used again, so a cancellation must leave it usable. The looping script is
  // still in the list, but no step refers to it now.
  EXPECT_TRUE(apply(&sandbox));
  EXPECT_TRUE(workspace.encode().error.isEmpty());
}

TEST_F(EncodingWorkspace, TaskAndRoleEditsResetChainsAndTheModel) {
  load();
  ASSERT_TRUE(apply());
  writable(workspace).project().dirty = false;
  // Changing the task keeps produit as target but replaces its chain with one for a number, and
  // drops the model, which was made for three classes.
  setTask(workspace, Task::regression);
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_FALSE(workspace.model());
  EXPECT_EQ(workspace.encoding().fields[0].role, FieldRole::target);
  EXPECT_TRUE(workspace.encoding().fields[0].steps.size() == 2);  // number, standardize
  // There is one target at a time: giving the role to prix turns produit back into an input, and
  // prix gets a chain that starts by reading a number.
  setRole(workspace, 1, FieldRole::target);
  EXPECT_EQ(workspace.encoding().fields[0].role, FieldRole::input);
  EXPECT_EQ(workspace.encoding().fields[1].steps[0].type, StepType::number);
  ASSERT_TRUE(apply());
  // The four inputs are consistent with one value for stock and three for the products; regression
  // has a single output.
  EXPECT_EQ(dataShape(workspace), (DataShape{Task::regression, 4, 1}));
}

TEST_F(EncodingWorkspace, StartingASecondEncodingAbandonsTheFirst) {
  SandboxClient sandbox(kWorker);
  load();
  writable(workspace).transforms() = {script("js-boucle", "function transform(v) { for (;;) {} }")};
  writable(workspace).encoding().fields[1].steps = {customStep("js-boucle")};
  // The wait is needed for both encodings: starting or cancelling before the script runs would not
  // exercise the interruption of a busy sandbox.
  const auto waitForSandbox = [&] {
    for (int i = 0; i < 200 && !sandbox.busy(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    return sandbox.busy();
  };
  QFuture<bool> first = applyEncoding(workspace, &sandbox);
  ASSERT_TRUE(waitForSandbox());
  QFuture<bool> second = applyEncoding(workspace, &sandbox);
  // The first one ends at once without data; the second one is the one under way.
  ASSERT_TRUE(first.isFinished());
  // result() blocks until a future is finished, which is why the assertion comes before it.
  EXPECT_FALSE(first.result());
  // The end of the first encoding must not clear the state that now belongs to the second, or the
  // program would look idle while a build is running.
  EXPECT_TRUE(workspace.encode().busy);
  EXPECT_FALSE(workspace.runningEncoding().isNull());
  ASSERT_TRUE(waitForSandbox());
  cancelEncoding(workspace, &sandbox);
  EXPECT_FALSE(awaitFuture(second));
  EXPECT_FALSE(workspace.encode().busy);
  EXPECT_TRUE(workspace.runningEncoding().isNull());
  EXPECT_EQ(workspace.encode().error, "Encodage interrompu par l’utilisateur.");
  // With nothing under way, cancelling changes nothing.
  writable(workspace).encode().error.clear();
  // The error was emptied just before, so a message written by a cancellation with nothing to stop
  // would show.
  cancelEncoding(workspace, &sandbox);
  EXPECT_TRUE(workspace.encode().error.isEmpty());
}

TEST_F(EncodingWorkspace, StepEditsStayInsideTheChainAndMarkTheProjectModified) {
  load();
  // This reference points into the workspace's own chain, so the checks below read the live steps.
  // It stays valid only while the list of fields is not replaced or reallocated.
  std::vector<StepSpec>& steps = writable(workspace).encoding().fields[1].steps;
  ASSERT_GE(steps.size(), 2u);
  // This is a copy, unlike the reference above, and keeps the original order for comparison after
  // the edits.
  const EncodingSpec before = workspace.encoding();
  const int last = int(steps.size()) - 1;
  // Moves, removals and replacements outside the plan change nothing.
  moveStep(workspace, 1, 0, -1);
  moveStep(workspace, 1, last, last + 1);
  removeStep(workspace, 1, last + 1);
  setStep(workspace, 1, -1, step(StepType::number));
  // Field 9 does not exist, since the file has three columns: the field index is checked as well
  // as the step index.
  setStep(workspace, 9, 0, step(StepType::number));
  EXPECT_EQ(workspace.encoding(), before);

  writable(workspace).project().dirty = false;
  // Moving step 0 to position 1 swaps the first two steps.
  moveStep(workspace, 1, 0, 1);
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_EQ(steps[0], before.fields[1].steps[1]);
  EXPECT_EQ(steps[1], before.fields[1].steps[0]);
  setStep(workspace, 1, 0, step(StepType::log1p));
  EXPECT_EQ(steps[0].type, StepType::log1p);
  // Position 0 holds the log1p step that replaced the original second step. Removing it brings the
  // original first step back to the front, with the chain one step shorter than before.
  removeStep(workspace, 1, 0);
  EXPECT_EQ(steps.size(), before.fields[1].steps.size() - 1);
  EXPECT_EQ(steps[0], before.fields[1].steps[0]);
}

}  // namespace
}  // namespace kelvora
