// The experiments page: its empty state, the A/B choice and the comparison it opens, the
// deletion's two clicks, renaming, the model button of the run in the engine, the verdict of
// a reload, and the number of runs beside "Expériences" in the rail.
#include "interface/documents/views/experiments_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <iterator>
#include <set>

#include "documents/project_document_fixtures.h"
#include "engine/thread/engine_client.h"
#include "interface/data/parse_data_file.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/views/navigation_rail.h"
#include "interface/shell/workspace/run_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Drives the real page through its widgets and checks both what becomes visible and what lands in
// the workspace. The fixture's workspace, UI state and run actions are the ones the view works on,
// so data flows both ways. A test writes into the workspace through writable() and then calls
// notify() with the matching kind of change, after which the view must have followed; or it clicks
// a widget and reads the result back from the workspace or the UI state. Row widgets share one
// object name per role and are told apart by their runId property.
struct ExperimentsViewTest : ::testing::Test {
  Workspace workspace;
  UiState ui;
  EngineClient engine;
  RunActions actions{workspace, ui, engine, nullptr};
  ExperimentsView view{workspace, ui, actions};

  ExperimentsViewTest() {
    view.resize(1200, 900);
    view.show();
  }
  // Three runs of the sample project; the second with another learning rate.
  void addRuns() {
    const DatasetRecord dataset = sampleProject().dataset;
    for (int n = 1; n <= 3; ++n) {
      kelvora::Run run = sampleRun(dataset, QStringLiteral("Essai %1").arg(n), 0.9);
      run.id = QStringLiteral("essai-%1").arg(n);
      // The learning rate is the one setting changed by hand, so the comparison test can expect a
      // single differing row.
      if (n == 2) run.training.learningRate = 0.1;
      writable(workspace).runs().push_back(run);
    }
    // One notification after the loop covers the three runs.
    workspace.notify(WorkspaceChange::Runs);
  }
  // Several rows hold a widget with the same object name, so the runId property picks the row. A
  // hidden widget is skipped like one that does not exist: null means "not offered for this run",
  // which the tests use as a result in its own right.
  template <class W = QPushButton>
  W* of(const QString& objectName, const QString& runId) {
    for (W* w : view.findChildren<W*>(objectName))
      if (w->property("runId").toString() == runId && w->isVisibleTo(&view)) return w;
    return nullptr;
  }
  // The assertion keeps the click off a null button, but it only leaves this helper: the calling
  // test goes on after the failure.
  void pick(int n) {
    QPushButton* button = of(QStringLiteral("RunPick"), QStringLiteral("essai-%1").arg(n));
    ASSERT_NE(button, nullptr);
    button->click();
  }
  // The button's text tells the run's place: "A", "B", or "+" when it is not chosen. The result of
  // the search is used unchecked, so the run must have a visible button.
  QString pickText(int n) { return of(QStringLiteral("RunPick"), QStringLiteral("essai-%1").arg(n))->text(); }
  // A widget that was never created counts as hidden, so a false result does not tell the two
  // apart.
  bool shown(const char* objectName) {
    QWidget* w = view.findChild<QWidget*>(QString::fromLatin1(objectName));
    return w && w->isVisibleTo(&view);
  }
};

TEST_F(ExperimentsViewTest, WithoutRunsOnlyTheWayToTrainingShows) {
  EXPECT_TRUE(shown("ExperimentsEmpty"));
  EXPECT_FALSE(shown("RunsCard"));
  EXPECT_FALSE(shown("RunComparison"));
  // Even a verdict of success stays hidden while the list has no run; the same kind of
  // notification does show the callout once runs exist, as a later test checks.
  writable(workspace).reproduction() = RunCheck{true, 0, QStringLiteral("Prédictions reproduites")};
  workspace.notify(WorkspaceChange::Reproduction);
  EXPECT_FALSE(shown("ReproductionCallout"));
  view.findChild<QPushButton*>(QStringLiteral("GoToTraining"))->click();
  EXPECT_EQ(ui.view(), ViewId::entrainement);
  // The same view must swap its empty state for the table when runs arrive, without being built
  // again.
  addRuns();
  EXPECT_FALSE(shown("ExperimentsEmpty"));
  EXPECT_TRUE(shown("RunsCard"));
  EXPECT_EQ(view.findChildren<QLineEdit*>(QStringLiteral("RunName")).size(), 3);
}

TEST_F(ExperimentsViewTest, TwoPicksOpenTheComparisonOfWhatDiffers) {
  addRuns();
  pick(1);
  EXPECT_EQ(pickText(1), QStringLiteral("A"));
  EXPECT_FALSE(shown("RunComparison"));
  pick(2);
  EXPECT_EQ(pickText(2), QStringLiteral("B"));
  ASSERT_TRUE(shown("RunComparison"));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ComparisonHeading"))->text(),
            QStringLiteral("A : Essai 1 · B : Essai 2"));
  QStringList differing;
  const QList<QWidget*> rows = view.findChildren<QWidget*>(QStringLiteral("ComparisonRow"));
  // Rows that agree are listed too; a property marks the ones that differ.
  EXPECT_EQ(rows.size(), 14);
  for (QWidget* row : rows)
    if (row->property("differs").toBool()) differing << row->property("label").toString();
  // The changed learning rate shows up under the optimiser's row and nowhere else.
  EXPECT_EQ(differing, QStringList{QStringLiteral("Optimiseur")});
  // Another run replaces B; a click on A clears A and hides the comparison.
  pick(3);
  EXPECT_EQ(pickText(3), QStringLiteral("B"));
  EXPECT_EQ(pickText(2), QStringLiteral("+"));
  // Only place A is emptied by this click: Essai 3 stays B, which the next steps rely on.
  pick(1);
  EXPECT_EQ(pickText(1), QStringLiteral("+"));
  EXPECT_FALSE(shown("RunComparison"));
  // The run chosen as A deleted: no comparison, and the next "+" makes its run A.
  pick(1);
  // One click is enough to open the comparison again, because B was still taken by Essai 3.
  ASSERT_TRUE(shown("RunComparison"));
  actions.deleteRun(QStringLiteral("essai-1"));
  EXPECT_FALSE(shown("RunComparison"));
  // The place itself must be emptied, not left holding the id of a run that is gone.
  EXPECT_FALSE(view.picks().a.has_value());
  pick(2);
  EXPECT_EQ(pickText(2), QStringLiteral("A"));
  // B outlives both the deletion of A and the choice of a new A.
  EXPECT_EQ(pickText(3), QStringLiteral("B"));
}

TEST_F(ExperimentsViewTest, DeletingTakesTwoClicks) {
  addRuns();
  // Cleared after the runs are added, so that the later checks see only what the clicks do.
  writable(workspace).project().dirty = false;
  of(QStringLiteral("RunTrash"), QStringLiteral("essai-2"))->click();
  EXPECT_EQ(workspace.runs().size(), 3u);
  // The first click replaces the trash button with the confirm and cancel pair; the three runs are
  // still there.
  EXPECT_EQ(of(QStringLiteral("RunTrash"), QStringLiteral("essai-2")), nullptr);
  ASSERT_NE(of(QStringLiteral("RunDeleteCancel"), QStringLiteral("essai-2")), nullptr);
  of(QStringLiteral("RunDeleteCancel"), QStringLiteral("essai-2"))->click();
  EXPECT_EQ(of(QStringLiteral("RunDeleteConfirm"), QStringLiteral("essai-2")), nullptr);
  ASSERT_NE(of(QStringLiteral("RunTrash"), QStringLiteral("essai-2")), nullptr);
  // Opening the question and cancelling it must not mark the project as modified.
  EXPECT_FALSE(workspace.project().dirty);
  of(QStringLiteral("RunTrash"), QStringLiteral("essai-2"))->click();
  of(QStringLiteral("RunDeleteConfirm"), QStringLiteral("essai-2"))->click();
  // Fatal on purpose, since the next line reads index 1: with essai-2 gone from the middle,
  // essai-3 moves from index 2 to 1.
  ASSERT_EQ(workspace.runs().size(), 2u);
  EXPECT_EQ(workspace.runs()[1].id, QStringLiteral("essai-3"));
  EXPECT_TRUE(workspace.project().dirty);
}

TEST_F(ExperimentsViewTest, ANewNameIsKeptWhenItIsCommitted) {
  addRuns();
  writable(workspace).project().dirty = false;
  QLineEdit* name = of<QLineEdit>(QStringLiteral("RunName"), QStringLiteral("essai-3"));
  name->setText(QStringLiteral("Taux élevé"));
  // QLineEdit::setText does not emit editingFinished, so the test emits it in place of the Enter
  // key or the loss of focus.
  emit name->editingFinished();
  EXPECT_EQ(workspace.runs()[2].name, QStringLiteral("Taux élevé"));
  EXPECT_TRUE(workspace.project().dirty);
}

TEST_F(ExperimentsViewTest, OnlyTheRunInTheEngineCanGiveItsModel) {
  addRuns();
  writable(workspace).engine().loadedRun = QStringLiteral("essai-2");
  workspace.notify(WorkspaceChange::Engine);
  // The spy must be connected before the click, or the emission would be missed.
  QSignalSpy exported(&view, &ExperimentsView::exportModelRequested);
  for (int n = 1; n <= 3; ++n) {
    const QString id = QStringLiteral("essai-%1").arg(n);
    QPushButton* model = of(QStringLiteral("RunModel"), id);
    EXPECT_EQ(model->isEnabled(), n == 2) << n;
    // The tooltip is the same on all three buttons, the enabled one included.
    EXPECT_EQ(model->toolTip(),
              QStringLiteral("Enregistrer le modèle seul (.kvmodel) : rechargez d’abord l’expérience"));
    // Reload is offered for the runs that are not in the engine, and the "in engine" label for the
    // one that is: each row has exactly one of the two.
    EXPECT_EQ(of(QStringLiteral("RunReload"), id) == nullptr, n == 2) << n;
    EXPECT_EQ(of<QLabel>(QStringLiteral("RunInEngine"), id) != nullptr, n == 2) << n;
  }
  of(QStringLiteral("RunModel"), QStringLiteral("essai-2"))->click();
  ASSERT_EQ(exported.size(), 1);
  EXPECT_EQ(exported[0][0].toString(), QStringLiteral("essai-2"));
}

TEST_F(ExperimentsViewTest, TheLastReloadsVerdictShowsAboveTheTable) {
  addRuns();
  EXPECT_FALSE(shown("ReproductionCallout"));
  const QString message = QStringLiteral(
      "Prédictions différentes de celles enregistrées : écart maximal 4.00e-1 (tolérance 1e-9).");
  // The page must show this message as it stands; the failed check is what turns the callout
  // "bad".
  writable(workspace).reproduction() = RunCheck{false, 0.4, message};
  workspace.notify(WorkspaceChange::Reproduction);
  ASSERT_TRUE(shown("ReproductionCallout"));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ReproductionMessage"))->text(), message);
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("ReproductionCallout"))->property("callout").toString(),
            QStringLiteral("bad"));
}

TEST_F(ExperimentsViewTest, TheRailCountsTheRuns) {
  NavigationRail rail(workspace, ui);
  rail.show();
  // Searches again at each call. The entry is found by its accessible name, and the label by
  // having a badge property at all, whatever its value.
  const auto badge = [&]() -> QLabel* {
    for (QPushButton* item : rail.findChildren<QPushButton*>(QStringLiteral("NavItem")))
      if (item->accessibleName() == QStringLiteral("Expériences"))
        for (QLabel* label : item->findChildren<QLabel*>())
          if (label->property("badge").isValid()) return label;
    return nullptr;
  };
  ASSERT_NE(badge(), nullptr);
  // With no runs the badge exists but stays hidden, rather than showing a zero.
  EXPECT_FALSE(badge()->isVisibleTo(&rail));
  addRuns();
  EXPECT_TRUE(badge()->isVisibleTo(&rail));
  EXPECT_EQ(badge()->text(), QStringLiteral("3"));
  // The compact rail hides the badge although there are still three runs to count.
  rail.setCompact(true);
  EXPECT_FALSE(badge()->isVisibleTo(&rail));
}

// A column with missing values, used by one run and ignored by the other: the first drops the
// rows without it, so the two splits, and the two test parts, differ. Both plans run a script
// step, so both encodings need the sandbox.
TEST_F(ExperimentsViewTest, RunsTestedOnDifferentRowsAreComparedWithAWarning) {
  QString csv = QStringLiteral("x,y,classe\n");
  // x is empty for every fourth row, 30 of the 120, all of class b because their index is even.
  // The plan using x thus keeps 90 rows, the other one 120.
  for (int i = 0; i < 120; ++i)
    csv += QStringLiteral("%1,%2,%3\n").arg(i % 4 == 0 ? QString() : QString::number(i % 9)).arg(i).arg(i % 2 ? "a" : "b");
  writable(workspace).dataset() =
      std::make_shared<DatasetRecord>(makeDatasetRecord(csv, QStringLiteral("t.csv"), QStringLiteral("csv")));
  writable(workspace).table() = std::make_shared<Table>(parseDataFile(csv, QStringLiteral("t.csv")));
  StepSpec standardize;
  standardize.type = StepType::standardize;
  StepSpec doubled;
  doubled.type = StepType::custom;
  doubled.transformId = doubling().id;
  EncodingSpec withX;
  // x must stay first: the second plan is made below by changing fields[0].
  withX.fields = {{QStringLiteral("x"), FieldRole::input, std::nullopt, {standardize}},
                  {QStringLiteral("y"), FieldRole::input, std::nullopt, {doubled, standardize}},
                  {QStringLiteral("classe"), FieldRole::target, std::nullopt, {}}};
  EncodingSpec withoutX = withX;
  withoutX.fields[0].role = FieldRole::ignore;
  withoutX.fields[0].steps.clear();
  for (int n = 1; n <= 3; ++n) {
    kelvora::Run run = sampleRun(*workspace.dataset(), QStringLiteral("Essai %1").arg(n), 0.9);
    run.id = QStringLiteral("essai-%1").arg(n);
    run.encoding = n == 2 ? withoutX : withX;
    run.transforms = {doubling()};
    // All three runs split with the same settings, so only the dropped rows can make the test
    // parts differ.
    run.split = SplitSettings{};
    // Essai 3 shares the plan of Essai 1 and differs by its learning rate, which has no effect on
    // the rows: it serves as the pair without a warning.
    if (n == 3) run.training.learningRate = 0.1;
    writable(workspace).runs().push_back(run);
  }
  workspace.notify(WorkspaceChange::Runs);

  // What each plan keeps for its test part, encoded here on its own.
  const auto testRows = [&](const EncodingSpec& plan) {
    SandboxClient sandbox(QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox"));
    // The build runs asynchronously, so events are processed until its future is finished instead
    // of blocking this thread.
    QFuture<EncodeResult> build =
        buildEncoding(*workspace.table(), plan, SplitSettings{}, {doubling()}, &sandbox);
    while (!build.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const EncodeResult r = build.result();
    std::set<int32_t> rows;
    // The split holds example numbers, which count only the kept rows; sourceRows turns them back
    // into table rows. Without this the two plans could not be compared: example 0 of the plan
    // using x cannot be table row 0, whose x is empty.
    for (int32_t e : r.data->split.test) rows.insert(r.sourceRows[size_t(e)]);
    return rows;
  };
  const std::set<int32_t> a = testRows(withX), b = testRows(withoutX);
  std::vector<int32_t> shared;
  // set_intersection needs both inputs sorted, which std::set provides.
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
  // If the two sets were equal, no warning would be due and the rest of the test would mean
  // nothing.
  ASSERT_NE(a, b);

  pick(1);
  pick(2);
  ASSERT_TRUE(shown("RunComparison"));
  // The comparison opens at once but the warning comes later, after the rows of both runs are
  // worked out, hence the wait of up to 20 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("TestRowsWarning"); }, 20000));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("TestRowsWarningText"))->text(),
            QStringLiteral("Ces deux essais ne sont pas évalués sur les mêmes exemples de test : %1 en commun sur "
                           "%2 pour A et %3 pour B. Comparez leurs scores avec prudence.")
                .arg(shared.size())
                .arg(a.size())
                .arg(b.size()));

  // Same plan and split: the same test rows, no warning.
  pick(2);
  pick(3);
  bool known = false;
  // The absence of a warning cannot be waited for. The test asks for the test rows of Essai 3
  // itself, waits for the answer, then lets pending events run, so that a warning would have had
  // its chance to appear.
  actions.testRowsOf(workspace.runs()[2], [&](RunActions::TestRows) { known = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return known; }, 20000));
  QCoreApplication::processEvents();
  // Checked first, because a closed comparison would hide the warning for the wrong reason.
  ASSERT_TRUE(shown("RunComparison"));
  EXPECT_FALSE(shown("TestRowsWarning"));
}

}  // namespace
}  // namespace kelvora
