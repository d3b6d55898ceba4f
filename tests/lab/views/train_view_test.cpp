#include "interface/lab/views/train_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QPushButton>
#include <QTest>

#include "engine/thread/engine_client.h"
#include "engine_fixtures.h"
#include "interface/lab/views/line_chart.h"
#include "interface/lab/views/network_view.h"
#include "interface/lab/views/training_counters.h"
#include "interface/lab/views/step_panel.h"
#include "interface/shell/core/format.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/training_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "qt_printers.h"

using namespace kelvora;
using kelvora::testing::classificationData;
using kelvora::testing::makeSpec;

namespace {

// The condition is read once more after the loop, so a timeout gives false, while a condition met
// by the last round of events still counts.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The training page on the real engine thread, with 40 examples of 2 inputs and 3 classes.
struct TrainViewTest : ::testing::Test {
  Workspace workspace;
  UiState ui;
  EngineClient engine;
  // Declared last so that it is destroyed first: the page is built on the workspace, the interface
  // state and the engine above.
  std::unique_ptr<TrainView> view;

  void SetUp() override {
    connectEngine(workspace, ui, engine, [](const EngineSnapshot&) {});
    view = std::make_unique<TrainView>(workspace, ui, engine);
  }
  // Puts the workspace in the state that lets the page open: encoded data and a network that fits
  // it, with 2 inputs and 3 output units for 3 classes.
  void makeReady() {
    auto result = std::make_shared<EncodeResult>();
    result->data = classificationData(40, 2, 3, 24, 8);
    workspace.encode.result = result;
    // The signature is taken from the workspace as it stands, so the result counts as belonging to
    // the current encoding settings.
    workspace.encode.signature = encodingSignature(workspace);
    workspace.model = makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy");
    TrainingSettings settings = workspace.training;
    settings.batchSize = 4;
    settings.epochs = 3;
    editTraining(workspace, settings);
    // The encoding and the model were written directly, so the page learns of them only through
    // this notification.
    workspace.notify(WorkspaceChange::Encode | WorkspaceChange::Model);
  }
  // The one page of the two that is shown.
  QString page() {
    QString shown;
    for (const char* name : {"TrainNotReady", "TrainContent"}) {
      // isHidden reads the widget's own state, so it works although the page itself is never
      // shown. The result stays empty if both are hidden.
      if (!view->findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) {
        EXPECT_TRUE(shown.isEmpty()) << "two pages shown";
        shown = QString::fromLatin1(name);
      }
    }
    return shown;
  }
  QString figure(const char* name) {
    // The value labels share one name, so the search starts from the figure that holds the wanted
    // one.
    return view->findChild<QWidget*>(QString::fromLatin1(name))->findChild<QLabel*>("FigureValue")->text();
  }
  QPushButton* button(const char* name) { return view->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // A snapshot from before a change of settings doesn't count, even if its status matches.
  bool snapshotIs(EngineStatus status) {
    return workspace.currentSnapshot && workspace.currentSnapshot->status == status &&
           !engineStale(workspace);
  }
};

}  // namespace

TEST_F(TrainViewTest, WaitsForDataAndAValidArchitectureThenShowsEmptyCounters) {
  EXPECT_EQ(page(), "TrainNotReady");
  button("GoToArchitecture")->click();
  EXPECT_EQ(ui.view(), ViewId::architecture);
  makeReady();
  EXPECT_EQ(page(), "TrainContent");
  EXPECT_EQ(figure("EpochFigure"), "0 / 3");
  EXPECT_EQ(figure("BatchFigure"), "0");
  EXPECT_EQ(figure("SamplesFigure"), "0");
  EXPECT_EQ(figure("LossFigure"), "-");
  EXPECT_EQ(figure("MetricFigure"), "-");
  EXPECT_EQ(button("RunButton")->text(), "Lancer");
  EXPECT_FALSE(button("StopButton")->isEnabled());
  // An architecture in error closes the page again.
  workspace.edit(WorkspaceChange::Model, [&] { workspace.model->layers.back().units = 2; });
  // Two output units cannot stand for three classes, so the architecture is no longer valid.
  EXPECT_EQ(page(), "TrainNotReady");
}

TEST_F(TrainViewTest, LancerTrainsToTheEndAndFillsCountersAndCurves) {
  makeReady();
  button("RunButton")->click();
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::done); }));
  // The wait ends as soon as the snapshot is in the workspace; one more round handles events still
  // queued before the page is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(figure("EpochFigure"), "3 / 3");
  EXPECT_EQ(figure("BatchFigure"), "18");  // 24 training rows in batches of 4, three times
  EXPECT_EQ(figure("SamplesFigure"), "72");
  EXPECT_NE(figure("LossFigure"), "-");
  EXPECT_TRUE(figure("MetricFigure").endsWith(" %"));
  EXPECT_EQ(button("RunButton")->text(), "Lancer");
  EXPECT_FALSE(button("StopButton")->isEnabled());
  auto* batches = view->findChild<LineChart*>("BatchLossChart");
  ASSERT_EQ(batches->series().size(), 1);
  // One point per batch: 24 / 4 = 6 batches an epoch, 18 over three epochs.
  EXPECT_EQ(batches->series()[0].points.size(), workspace.lossPoints.size());
  EXPECT_EQ(workspace.lossPoints.size(), 18u);
  auto* epochs = view->findChild<LineChart*>("EpochLossChart");
  // Both curves have one point per epoch, and the dashed line tells the second from the first.
  EXPECT_EQ(epochs->series()[0].points.size(), 3u);
  EXPECT_EQ(epochs->series()[1].points.size(), 3u);
  EXPECT_TRUE(epochs->series()[1].dashed);
  EXPECT_EQ(view->findChild<LineChart*>("TrackedChart")->series().size(), 6);
  // Once recorded, the finished training is the run in the engine, named as the learner knows it.
  kelvora::Run run;
  run.id = QStringLiteral("essai-1");
  run.name = QStringLiteral("Essai 1");
  workspace.runs.push_back(run);
  // The label finds the run by this id and shows its name, so the run must be in the list under
  // the same id.
  workspace.engine.loadedRun = run.id;
  workspace.notify(WorkspaceChange::Runs | WorkspaceChange::Engine);
  EXPECT_TRUE(view->findChild<QLabel*>("LoadedRun")->text().startsWith("Réseau entraîné chargé (Essai 1)."));
  // Any setting changed afterwards: the next run starts a new network, and says so.
  TrainingSettings settings = workspace.training;
  settings.seed += 1;
  editTraining(workspace, settings);
  EXPECT_TRUE(view->findChild<QLabel*>("TrainingStale")->isVisibleTo(view.get()));
  // The finished network no longer matches the settings, so the counters start again from zero
  // instead of showing its 3 epochs.
  EXPECT_EQ(figure("EpochFigure"), "0 / 3");
}

TEST_F(TrainViewTest, OneStepSetsUpAndSelectsAnExample) {
  makeReady();
  view->findChild<QPushButton*>("StepÉtape")->click();
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::paused) || snapshotIs(EngineStatus::idle); }));
  // The single step has chosen the example, so the phase that comes next is the forward pass.
  ASSERT_TRUE(waitFor([&] { return workspace.currentSnapshot->phase.kind == PhaseKind::forward; }));
  QCoreApplication::processEvents();
  QStringList entries;
  for (QLabel* label : view->findChildren<QLabel*>("StepEntry")) entries << label->text().trimmed();
  // For two layers: choosing an example and computing the loss (2), a forward and a backward entry
  // per layer (2 × 2), and the update (1), which makes 7.
  ASSERT_EQ(entries.size(), 2 + 2 * 2 + 1);
  EXPECT_EQ(entries[1], "▸ Avant, couche 1");
  EXPECT_EQ(view->findChild<QLabel*>("PhaseExplanation")->text(),
            "Prochaine étape : propager l’exemple dans une couche, z = W·x + b puis a = f(z).");
  // The output of an example not yet gone forward is not shown.
  EXPECT_FALSE(view->findChild<QWidget*>("CurrentExample")->isVisibleTo(view.get()));
}

TEST_F(TrainViewTest, ABatchSizeOfZeroIsRefusedWithTheEnginesText) {
  makeReady();
  TrainingSettings settings = workspace.training;
  settings.batchSize = 0;
  editTraining(workspace, settings);
  // The page lets the run start with a batch size of zero; the refusal comes back from the engine,
  // so the wait is on its error and not on a snapshot.
  button("RunButton")->click();
  ASSERT_TRUE(waitFor([&] { return !workspace.engine.error.isEmpty(); }));
  QCoreApplication::processEvents();
  auto* error = view->findChild<QLabel*>("TrainingError");
  EXPECT_TRUE(error->isVisibleTo(view.get()));
  EXPECT_EQ(error->text(), "<b>Entraînement interrompu.</b> La taille de lot doit être un entier positif");
}

// "Lancer" after a finished training starts a new one from fresh weights (the seed's), and the
// finished one is left as it was recorded.
TEST_F(TrainViewTest, LancerAfterAFinishedTrainingStartsANewOne) {
  makeReady();
  button("RunButton")->click();
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::done); }));
  const quint64 setups = workspace.engine.setups;
  const auto finished = workspace.currentSnapshot;
  EXPECT_EQ(button("RunButton")->text(), "Lancer");
  button("RunButton")->click();
  EXPECT_EQ(workspace.engine.setups, setups + 1);
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::done) && workspace.currentSnapshot != finished; }));
  EXPECT_EQ(workspace.lossPoints.size(), 18u);
  // The same seed draws the same weights and the same order: the same training again.
  ASSERT_EQ(workspace.currentSnapshot->epochs.size(), finished->epochs.size());
  for (size_t e = 0; e < finished->epochs.size(); ++e)
    EXPECT_EQ(workspace.currentSnapshot->epochs[e].trainLoss, finished->epochs[e].trainLoss);
}

// After a divergence the page says so, leaves nothing to step, and "Lancer" starts again once
// the learning rate is lowered.
TEST_F(TrainViewTest, ADivergenceIsSaidAndStepsAreDisabledUntilANewStart) {
  // A regression whose learning rate makes the loss infinite within the first epoch.
  auto result = std::make_shared<EncodeResult>();
  result->data = kelvora::testing::regressionData(40, 2, 24, 8);
  workspace.encode.result = result;
  workspace.encode.signature = encodingSignature(workspace);
  workspace.model = makeSpec(2, {{1, "linear"}}, "mse");
  workspace.notify(WorkspaceChange::Encode | WorkspaceChange::Model);
  TrainingSettings settings = workspace.training;
  settings.optimizer = OptimizerKind::sgd;
  settings.learningRate = 1e200;
  settings.batchSize = 4;
  settings.epochs = 3;
  editTraining(workspace, settings);
  button("RunButton")->click();
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::error); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->findChild<QLabel*>("PhaseExplanation")->text(),
            "L’entraînement a divergé : la perte est devenue infinie. Baissez le taux d’apprentissage η dans "
            "les réglages, puis « Lancer » repart d’un réseau neuf.");
  for (const char* name : {"StepÉtape", "StepExemple", "StepLot", "StepÉpoque"})
    EXPECT_FALSE(view->findChild<QPushButton*>(QString::fromUtf8(name))->isEnabled()) << name;
  EXPECT_EQ(button("RunButton")->text(), "Lancer");
  EXPECT_FALSE(button("StopButton")->isEnabled());
  settings.learningRate = 0.01;
  editTraining(workspace, settings);
  button("RunButton")->click();
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::done); }));
  EXPECT_TRUE(workspace.engine.error.isEmpty());
  EXPECT_TRUE(view->findChild<QPushButton*>("StepÉtape")->isEnabled() == false);  // done: nothing to step
}

// Snapshots carry the parameters only now and then: one without them keeps the connections
// of the last ones drawn.
TEST_F(TrainViewTest, ASnapshotWithoutParametersKeepsTheLastOnesDrawn) {
  makeReady();
  ASSERT_TRUE(setupEngine(workspace, engine));
  ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::idle); }));
  auto* network = view->findChild<NetworkView*>("TrainNetwork");
  ASSERT_TRUE(workspace.currentSnapshot->params);
  const std::vector<double> params = *workspace.currentSnapshot->params;
  EXPECT_EQ(network->inputs().params, params);
  auto without = std::make_shared<EngineSnapshot>(*workspace.currentSnapshot);
  without->params.reset();
  handleSnapshot(workspace, without, {});
  EXPECT_EQ(network->inputs().params, params);
  // A new setup draws no weights until its own arrive.
  ASSERT_TRUE(setupEngine(workspace, engine));
  EXPECT_FALSE(workspace.currentParams);
}

// A learner clicks "Étape" again and again at one spot: whatever the width of the page, the
// explanation above the buttons never pushes them, so each click is one phase.
TEST_F(TrainViewTest, StepButtonsStayUnderThePointerThroughAWholeExample) {
  makeReady();
  for (const int width : {640, 760, 900, 1100, 1400}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(setupEngine(workspace, engine));
    ASSERT_TRUE(waitFor([&] { return snapshotIs(EngineStatus::idle); }));
    view->resize(width, 2400);
    view->show();
    for (int settle = 0; settle < 3; ++settle) QCoreApplication::processEvents();
    auto* step = view->findChild<QPushButton*>("StepÉtape");
    const QPoint spot = step->mapTo(view.get(), step->rect().center());
    // Select, forward 1 and 2, loss, backward 2 and 1, and so on through a whole batch.
    for (int click = 0; click < 4 * 6 + 2; ++click) {
      SCOPED_TRACE(click);
      QCoreApplication::processEvents();
      QWidget* under = view->childAt(spot);
      ASSERT_EQ(under, step) << (under ? under->objectName().toStdString() : "nothing") << " at "
                             << spot.y() << ", the button at " << step->mapTo(view.get(), QPoint()).y();
      const int batch = workspace.currentSnapshot->batch;
      const int before = stepIndex(workspace.currentSnapshot->phase, 2);
      QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(view.get(), spot));
      ASSERT_TRUE(waitFor([&] {
        const int now = stepIndex(workspace.currentSnapshot->phase, 2);
        return now != before || workspace.currentSnapshot->batch != batch;
      }));
      // One phase: the next one, or after the last backward phase of an example that does not
      // close its batch, the next example.
      const int now = stepIndex(workspace.currentSnapshot->phase, 2);
      EXPECT_TRUE(now == (before + 1) % 7 || (before == 5 && now == 0)) << before << " then " << now;
    }
  }
}

// The rate under the computation time comes from that time and the examples seen.
TEST(TrainingCountersTest, TheRateIsTheExamplesSeenOverTheComputationTime) {
  TrainingCounters counters;
  EngineSnapshot s;
  s.status = EngineStatus::done;
  s.epoch = 60;
  s.samplesSeen = 12600;
  s.elapsedMs = 2;
  s.samplesPerSecond = 482;  // over the last two seconds of the clock, pauses included
  TrainingSettings settings;
  counters.show(&s, settings, Task::classification);
  const auto* duration = counters.findChild<QWidget*>("DurationFigure");
  ASSERT_TRUE(duration);
  EXPECT_EQ(duration->findChild<QLabel*>("FigureNote")->text(), formatCount(6'300'000) + " ex./s");
  s.elapsedMs = 0;
  counters.show(&s, settings, Task::classification);
  EXPECT_FALSE(duration->findChild<QLabel*>("FigureNote")->isVisibleTo(&counters));
}

TEST(TrainingSteps, NamesAndPositionsFollowTheNetworksLayers) {
  EXPECT_EQ(stepNames(2),
            QStringList({"Choisir un exemple", "Avant, couche 1", "Avant, couche 2", "Calculer la perte",
                         "Arrière, couche 2", "Arrière, couche 1", "Mettre à jour les poids"}));
  struct Case {
    TrainingPhase phase;
    int index;
  };
  // For n layers numbered from 0, forward is at 1 + l, the loss at n + 1, backward at 2n + 1 - l
  // and the update at 2n + 2. With n = 2, backward on layer 1 is at 4 and on layer 0 at 5, as that
  // pass runs from the last layer to the first. A finished training has no position, hence -1.
  for (const Case& c :
       {Case{{PhaseKind::select, 0}, 0}, Case{{PhaseKind::forward, 1}, 2}, Case{{PhaseKind::loss, 0}, 3},
        Case{{PhaseKind::backward, 1}, 4}, Case{{PhaseKind::backward, 0}, 5}, Case{{PhaseKind::update, 0}, 6},
        Case{{PhaseKind::done, 0}, -1}})
    EXPECT_EQ(stepIndex(c.phase, 2), c.index) << phaseKindName(c.phase.kind);
}

TEST(StepPanelTest, TheCurrentExampleFollowsEachSnapshotAndTheTask) {
  StepPanel panel;
  EngineSnapshot s;
  s.status = EngineStatus::paused;
  s.phase.kind = PhaseKind::backward;
  s.current = CurrentSample{4, 0.5, 0, 0};
  s.layers = {LayerState{{}, {0.7, 0.2, 0.1}, {}}};
  const std::vector<std::string> classes{"Adélie", "Papou", "À jugulaire"};
  // Looked up again at each use, because the panel may replace its rows when it shows another
  // snapshot.
  const auto rows = [&] { return panel.findChildren<QLabel*>("ExampleClass"); };
  struct Example {
    int label;
    std::vector<double> output;
  };
  // The second example moves the right answer to another row: no mark or bold may stay behind.
  for (const Example& e : {Example{0, {0.7, 0.2, 0.1}}, Example{2, {0.1, 0.3, 0.6}}}) {
    SCOPED_TRACE(e.label);
    s.current->label = e.label;
    s.layers[0].a = e.output;
    // The same panel is used for both examples, so what the first one set must be undone by the
    // second.
    panel.show(1, &s, Task::classification, classes);
    ASSERT_EQ(rows().size(), 3);
    const QList<QProgressBar*> bars = panel.findChildren<QProgressBar*>("ExampleProbability");
    const QList<QLabel*> shares = panel.findChildren<QLabel*>("ExampleShare");
    for (int k = 0; k < 3; ++k) {
      const bool target = k == e.label;
      const QString name = QString::fromStdString(classes[size_t(k)]);
      EXPECT_EQ(rows()[k]->text(), target ? name + QStringLiteral(" ✓ (bonne réponse)") : name);
      EXPECT_EQ(rows()[k]->property("role").toString() == QStringLiteral("strong"), target);
      // The bars count in thousandths: 0.7 is shown as 700.
      EXPECT_EQ(bars[k]->value(), int(std::lround(e.output[size_t(k)] * 1000)));
      EXPECT_EQ(shares[k]->text(), formatPercent(e.output[size_t(k)]));
    }
  }

  // Another task: the outputs and targets as numbers, no class rows.
  s.layers[0].a = {0.5, 0.25};
  s.target = std::vector<double>{1, 2};
  panel.show(1, &s, Task::regression, {});
  // The rows from the classification may still exist, but none may be seen.
  for (QLabel* row : rows()) EXPECT_FALSE(row->isVisibleTo(&panel));
  QLabel* output = panel.findChild<QLabel*>("ExampleOutput");
  QLabel* target = panel.findChild<QLabel*>("ExampleTarget");
  EXPECT_TRUE(output->isVisibleTo(&panel));
  EXPECT_EQ(output->text(),
            QStringLiteral("sortie : [%1 ; %2]").arg(formatNumber(0.5, 3), formatNumber(0.25, 3)));
  EXPECT_EQ(target->text(), QStringLiteral("cible : [%1 ; %2]").arg(formatNumber(1, 3), formatNumber(2, 3)));
  // Without a target only its line goes; the output stays.
  s.target.reset();
  panel.show(1, &s, Task::regression, {});
  EXPECT_FALSE(target->isVisibleTo(&panel));
  EXPECT_TRUE(output->isVisibleTo(&panel));
}

// The class rows are made as soon as the classes are known, hidden; the first example then
// shows them filled in, or rows made anew when its output has another size.
TEST(StepPanelTest, TheRowsMadeBeforeTheFirstExampleShowIt) {
  const std::vector<std::string> classes{"Adélie", "Papou", "À jugulaire"};
  struct Case {
    const char* name;
    std::vector<double> output;
  };
  for (const Case& c :
       {Case{"one row per class", {0.7, 0.2, 0.1}}, Case{"an output of another size", {0.6, 0.4}}}) {
    SCOPED_TRACE(c.name);
    StepPanel panel;
    panel.resize(480, 640);
    // This panel is really made visible, unlike the one above, because the rows are checked below
    // with isVisible, which also needs each parent to be shown.
    panel.setVisible(true);
    // There is no snapshot yet, so the rows are built from the class names alone.
    panel.show(1, nullptr, Task::classification, classes);
    QWidget* example = panel.findChild<QWidget*>("CurrentExample");
    EXPECT_FALSE(example->isVisibleTo(&panel));
    EXPECT_EQ(panel.findChildren<QLabel*>("ExampleClass").size(), 3);

    EngineSnapshot s;
    s.status = EngineStatus::paused;
    s.phase.kind = PhaseKind::backward;
    s.current = CurrentSample{4, 0.5, 1, 1};
    s.layers = {LayerState{{}, c.output, {}}};
    panel.show(1, &s, Task::classification, classes);
    QCoreApplication::processEvents();
    EXPECT_TRUE(example->isVisibleTo(&panel));
    const QList<QLabel*> rows = panel.findChildren<QLabel*>("ExampleClass");
    const QList<QLabel*> shares = panel.findChildren<QLabel*>("ExampleShare");
    // The search also finds hidden labels, so with two outputs the three rows made earlier must be
    // gone and not merely hidden.
    ASSERT_EQ(rows.size(), qsizetype(c.output.size()));
    for (qsizetype k = 0; k < rows.size(); ++k) {
      const QString name = QString::fromStdString(classes[size_t(k)]);
      EXPECT_TRUE(rows[k]->isVisible());
      // The example's class is 1, so only the second row carries the mark.
      EXPECT_EQ(rows[k]->text(), k == 1 ? name + QStringLiteral(" ✓ (bonne réponse)") : name);
      EXPECT_EQ(shares[k]->text(), formatPercent(c.output[size_t(k)]));
    }
  }
}

// The settings' number fields take "0,05" and "0.05" alike and show the French form; a text
// that is no number is refused at the field, and the setting keeps its value.
TEST_F(TrainViewTest, NumberFieldsReadACommaOrAPointAndSayWhatTheyRefuse) {
  makeReady();
  view->show();
  auto* rate = view->findChild<QDoubleSpinBox*>("LearningRate");
  ASSERT_TRUE(rate);
  const auto type = [&](QDoubleSpinBox* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromUtf8(text));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  const struct {
    const char* typed;
    double stored;
    const char* shown;
  } cases[] = {{"0.05", 0.05, "0,05"},
               {"0,002", 0.002, "0,002"},
               {"2e-5", 2e-5, "0,00002"},
               {"0.0001", 0.0001, "0,0001"}};
  for (const auto& c : cases) {
    type(rate, c.typed);
    EXPECT_EQ(workspace.training.learningRate, c.stored) << c.typed;
    EXPECT_EQ(rate->text(), QString::fromUtf8(c.shown)) << c.typed;
    EXPECT_FALSE(rate->property("refused").toBool()) << c.typed;
  }
  type(rate, "0,0x5");
  EXPECT_EQ(workspace.training.learningRate, 0.0001);
  EXPECT_EQ(rate->text(), QStringLiteral("0,0001"));
  EXPECT_TRUE(rate->property("refused").toBool());
  EXPECT_EQ(rate->toolTip(), QStringLiteral("« 0,0x5 » refusé : ce n’est pas un nombre."));
  // The next value taken takes the mark off and gives the field its own tooltip back.
  auto* epochs = view->findChild<QDoubleSpinBox*>("Epochs");
  type(epochs, "12");
  EXPECT_EQ(workspace.training.epochs, 12);
  type(rate, "0.01");
  EXPECT_FALSE(rate->property("refused").toBool());
  EXPECT_EQ(rate->toolTip(),
            QStringLiteral("Taille du pas : trop grand, l’apprentissage diverge ; trop petit, il traîne"));
  // The arrows step without binary noise.
  rate->stepBy(1);
  EXPECT_EQ(rate->text(), QStringLiteral("0,011"));
}

// A value the project reader would refuse on reopening (6000 epochs, a batch of 2,5) is refused
// where it is typed, in the reader's words, and the setting keeps its value.
TEST_F(TrainViewTest, SettingsOutsideTheReadersBoundsAreRefusedAtTheField) {
  makeReady();
  view->show();
  const struct {
    const char* field;
    const char* typed;
    const char* refusal;
  } cases[] = {
      {"Epochs", "6000", "« 6000 » refusé : il faut un nombre entier entre 1 et 5000."},
      {"Epochs", "0", "« 0 » refusé : il faut un nombre entier entre 1 et 5000."},
      {"BatchSize", "2,5", "« 2,5 » refusé : il faut un nombre entier."},
      {"BatchSize", "5000", "« 5000 » refusé : il faut un nombre entier entre 1 et 4096."},
      {"LearningRate", "0", "« 0 » refusé : il faut un nombre d’au moins 0,00001."},
      {"WeightDecay", "-1", "« -1 » refusé : il faut un nombre positif ou nul."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* field = view->findChild<QDoubleSpinBox*>(c.field);
    ASSERT_TRUE(field);
    const TrainingSettings before = workspace.training;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.training, before);
    EXPECT_TRUE(field->property("refused").toBool());
    EXPECT_EQ(field->toolTip(), QString::fromUtf8(c.refusal));
  }
}

// Snapshots and edits that come while another page is in front are not laid out unseen: the
// page catches up when it is shown.
TEST_F(TrainViewTest, ChangesBehindAnotherPageAreShownWhenThePageComesToTheFront) {
  QStackedWidget pages;
  struct GiveBack {  // the fixture owns the view: out of the stack before the stack is deleted
    QWidget* view;
    ~GiveBack() { view->setParent(nullptr); }
  } giveBack{view.get()};
  QWidget* other = new QWidget;
  pages.addWidget(other);
  pages.addWidget(view.get());
  pages.setCurrentWidget(other);
  pages.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));

  makeReady();
  EXPECT_EQ(page(), QStringLiteral("TrainNotReady"));
  pages.setCurrentWidget(view.get());
  EXPECT_EQ(page(), QStringLiteral("TrainContent"));
  EXPECT_EQ(button("RunButton")->text(), QStringLiteral("Lancer"));
}
