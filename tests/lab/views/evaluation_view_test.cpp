/*
 * Runs the evaluation page against a real engine: a small table is encoded, a network is trained
 * or loaded, and the page's figures, maps and prediction panel are compared with values worked out
 * separately. Control passes through the workspace, which the engine's snapshots update and the
 * view reads. Training, evaluation and predictions finish asynchronously, so the tests pump the
 * event loop until a condition holds before they check anything. The encoding must be in place
 * before the engine is set up or run.
 */
#include "interface/lab/views/evaluation_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>

#include "await_future.h"
#include "engine/metrics.h"
#include "engine/rng.h"
#include "engine/thread/engine_client.h"
#include "engine_fixtures.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/row_encoding.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/lab/views/confusion_matrix.h"
#include "interface/lab/evaluation_logic.h"
#include "interface/lab/views/predict_panel.h"
#include "interface/lab/views/scatter_plot.h"
#include "interface/shell/core/format.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "qt_printers.h"

using namespace kelvora;
using kelvora::testing::makeSpec;

namespace {

const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

// Runs the event loop while waiting, because results reach the workspace and the view as events
// and a plain sleep would block them. The condition is tested once more at the end, so one met
// just at the time limit still counts.
bool waitFor(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Three clouds of points on two number columns, or four number columns for an autoencoder.
Table cloudTable(int rows, int inputs) {
  // The fixed seed gives the same table on each run.
  Rng rng(11);
  QStringList columns;
  for (int i = 0; i < inputs; ++i) columns << QStringLiteral("x%1").arg(i + 1);
  columns << "classe";
  std::vector<std::vector<CellValue>> cells;
  for (int r = 0; r < rows; ++r) {
    // Classes take turns by row, so 60 rows hold 20 of each. A column is raised by 1.5 when its
    // index modulo 3 equals the class: with two inputs the clouds centre on (1.5, 0), (0, 1.5) and
    // (0, 0).
    const int c = r % 3;
    std::vector<CellValue> row;
    for (int i = 0; i < inputs; ++i)
      row.push_back(CellValue::ofNumber(rng.normal() * 0.4 + (i % 3 == c ? 1.5 : 0)));
    row.push_back(CellValue::ofText(QStringList{"un", "deux", "trois"}[c]));
    cells.push_back(row);
  }
  return Table::fromRows("nuages.csv", "csv", columns, cells);
}

// The view is declared last because it uses the other members, and so it is destroyed before them.
struct EvaluationViewTest : ::testing::Test {
  Workspace workspace;
  UiState ui;
  EngineClient engine;
  SandboxClient sandbox{kWorker};
  std::unique_ptr<EvaluationView> view;

  void SetUp() override {
    // Connected before the view exists, so that engine snapshots already reach the workspace when
    // the page starts to read it.
    connectEngine(workspace, ui, engine, [](const EngineSnapshot&) {});
    view = std::make_unique<EvaluationView>(workspace, ui, engine, &sandbox);
    view->resize(1200, 900);
    view->show();
  }

  // Encodes the table with one number step per input, sets the model and trains to the end.
  void train(Task task, int inputs, ModelSpec model, SplitSettings split = {}) {
    encode(task, inputs, std::move(model), split);
    runEngine(workspace, engine);
    // A finished status alone is not enough: the snapshot must also have seen samples and match
    // the present settings, so one left by an earlier training in the same test does not end the
    // wait.
    ASSERT_TRUE(waitFor([&] {
      const auto& s = workspace.currentSnapshot;
      return s && s->status == EngineStatus::done && s->samplesSeen > 0 && !engineStale(workspace);
    }));
  }
  // The encoded table and the model, nothing trained.
  void encode(Task task, int inputs, ModelSpec model, SplitSettings split = {}) {
    auto table = std::make_shared<const Table>(cloudTable(60, inputs));
    EncodingSpec plan;
    plan.task = task;
    for (int i = 0; i < inputs; ++i) {
      FieldSpec f;
      f.column = QStringLiteral("x%1").arg(i + 1);
      f.role = FieldRole::input;
      f.steps = {defaultStep(StepType::number)};
      plan.fields.push_back(f);
    }
    FieldSpec target;
    target.column = "classe";
    // Only classification uses the text column as its target; for the autoencoder it is ignored
    // and the inputs are the whole data.
    target.role = task == Task::classification ? FieldRole::target : FieldRole::ignore;
    plan.fields.push_back(target);
    // The encoding is built directly in the call, so the result can be checked on the next line
    // without waiting.
    auto result = std::make_shared<EncodeResult>(buildEncodingNow(*table, plan, split, {}));
    ASSERT_TRUE(result->data) << result->report.errors.join("\n").toStdString();
    workspace.table = table;
    workspace.encoding = plan;
    workspace.split = split;
    workspace.encode.result = result;
    // Computed after the table, plan and split are stored, because the signature is derived from
    // the workspace; taken earlier, it would describe the previous settings.
    workspace.encode.signature = encodingSignature(workspace);
    workspace.model = model;
    // Few epochs and small batches keep the training short; the tests compare the page with the
    // network and do not need a good one.
    workspace.training.epochs = 6;
    workspace.training.batchSize = 4;
    workspace.notify(WorkspaceChange::All);
  }
  // Rebuilds the network from the model and the engine's current parameters, which gives the tests
  // their own answers to hold against those on the page.
  std::shared_ptr<Network> liveNetwork() {
    auto network = std::make_shared<Network>(*workspace.model);
    network->loadFlat(awaitFuture(engine.params()));
    return network;
  }
  template <class T>
  T* child(const char* name) {
    return view->findChild<T*>(QString::fromLatin1(name));
  }
  // A widget that does not exist counts as not shown, so the same check serves for sections that
  // are absent and for hidden ones.
  bool shown(const char* name) {
    QWidget* w = child<QWidget>(name);
    return w && w->isVisibleTo(view.get());
  }
};

}  // namespace

TEST_F(EvaluationViewTest, WaitsForATrainedNetwork) {
  EXPECT_EQ(view->findChild<QStackedLayout*>()->currentWidget()->objectName(), "EvaluationNotReady");
  child<QPushButton>("GoToTraining")->click();
  EXPECT_EQ(ui.view(), ViewId::entrainement);
}

// A recorded run loaded into an engine that never trained since the program started (no
// update applied yet) is evaluated all the same, at once and by "Réévaluer".
TEST_F(EvaluationViewTest, ALoadedNetworkIsEvaluatedWithoutAnyUpdate) {
  const ModelSpec model = makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy");
  encode(Task::classification, 2, model);
  Rng rng(5);
  const std::vector<double> params = Network::create(model, rng).flatten();
  // The parameters go in directly and no training is run, so the evaluation cannot depend on an
  // update having been applied.
  ASSERT_TRUE(setupEngine(workspace, engine, params, QStringLiteral("essai-1")));
  evaluateParts(workspace, engine);
  ASSERT_TRUE(waitFor([&] { return workspace.evaluations.test && shown("AccuracyFigure"); }));
  EXPECT_EQ(view->findChild<QStackedLayout*>()->currentWidget()->objectName(), "EvaluationContent");
  const auto first = workspace.evaluations.test;
  child<QPushButton>("ReevaluateButton")->click();
  // The new evaluation is told from the first by its pointer, since the figures should be equal:
  // the weights did not change in between.
  ASSERT_TRUE(waitFor([&] { return workspace.evaluations.test && workspace.evaluations.test != first; }));
  EXPECT_EQ(std::get<ClassificationMetrics>(workspace.evaluations.test->metrics).accuracy,
            std::get<ClassificationMetrics>(first->metrics).accuracy);
}

TEST_F(EvaluationViewTest, TheDecisionMapIsTheNetworksAnswerAtTheGridPoints) {
  train(Task::classification, 2, makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy"));
  // Shown as soon as it is ready: evaluated at once, then the map arrives.
  ASSERT_TRUE(waitFor([&] { return workspace.evaluations.test && shown("DecisionMapCard"); }));
  const auto data = currentEncodedData(workspace);
  const auto& metrics = std::get<ClassificationMetrics>(workspace.evaluations.test->metrics);
  EXPECT_EQ(child<QPushButton>("PartTest")->text(), QStringLiteral("Test (%1)").arg(data->split.test.size()));
  EXPECT_EQ(child<QWidget>("AccuracyFigure")->findChild<QLabel*>("FigureValue")->text(),
            formatPercent(metrics.accuracy));
  // With three classes, a random answer is right one time in three, shown as 33 %.
  EXPECT_TRUE(
      child<QLabel>("ChanceSentence")->text().contains("Comparez au hasard : 33 % de bonnes réponses"));

  const PlotBackground& background = *child<ScatterPlot>("DecisionMap")->background();
  ASSERT_EQ(background.n, kDecisionMapCells);
  const PlotBounds b = *decisionMapBounds(*data);
  EXPECT_EQ(background.bounds, b);
  auto network = liveNetwork();
  // The corners, the middle and two cells off the diagonal are sampled, so a map with its rows and
  // columns swapped or turned upside down would not match.
  for (auto [row, column] : {std::pair{0, 0}, {0, 89}, {45, 45}, {89, 0}, {89, 89}, {17, 63}, {70, 8}}) {
    // The point is the centre of the cell: column 45 lies at 45.5 / 90, about 0.506 of the width.
    // Row 0 is the top, so y goes down from y1 as the row grows.
    const double point[2] = {b.x0 + (column + 0.5) / 90 * (b.x1 - b.x0),
                             b.y1 - (row + 0.5) / 90 * (b.y1 - b.y0)};
    const std::vector<double> out = network->forward(point);
    const int cls = argmax(out);
    const QColor cell = background.colors[size_t(row * 90 + column)];
    // rgb() leaves the opacity out, so the class colour and the confidence are checked separately.
    // A winning output of 0.8 gives an opacity of 0.12 + 0.3 × 0.8 = 0.36.
    EXPECT_EQ(cell.rgb(), classColor(cls).rgb()) << row << ", " << column;
    EXPECT_NEAR(cell.alphaF(), 0.12 + 0.3 * out[size_t(cls)], 1e-4) << row << ", " << column;
  }
  // One point per evaluated row, ringed when mispredicted.
  const auto& points = child<ScatterPlot>("DecisionMap")->points();
  ASSERT_EQ(points.size(), workspace.evaluations.test->predictions->size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Points follow the order of the predictions, and each prediction's index leads back to its
    // row in the encoded data.
    const Prediction& p = (*workspace.evaluations.test->predictions)[i];
    EXPECT_EQ(points[i].ring, p.predictedClass != p.label);
    EXPECT_EQ(points[i].x, data->inputRow(size_t(p.index))[0]);
  }
}

TEST_F(EvaluationViewTest, TryingTheModelChangesNothingElseAndAnUpdateDropsIt) {
  train(Task::classification, 2, makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy"));
  ASSERT_TRUE(waitFor([&] { return workspace.evaluations.test != nullptr; }));
  child<QPushButton>("TryButton")->click();
  auto* panel = view->findChild<PredictPanel*>();
  // The panel receives its copy of the model asynchronously, so its fields are read only after it
  // has arrived.
  ASSERT_TRUE(waitFor([&] { return panel->model() != nullptr; }));
  EXPECT_EQ(panel->findChild<QLabel*>("PredictTitle")->text(), "Essayer « le modèle actuel » sur une saisie");
  QList<QLineEdit*> fields = panel->findChildren<QLineEdit*>("PredictField");
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0]->text(), cellString(workspace.table->cell(0, 0)));  // row 1 of the table

  // Records the revision counter of each of the 15 change bits; equal lists before and after show
  // that trying the model notified none of them.
  std::vector<quint64> before;
  for (int bit = 0; bit < 15; ++bit) before.push_back(workspace.revision(WorkspaceChange(1u << bit)));
  // The decimal comma is accepted in the first field, so the error has to come from "abc" in the
  // second.
  fields[0]->setText("1,5");
  fields[1]->setText("abc");
  bool done = false;
  // The signal also comes after a failed attempt, so the same flag serves for both clicks and is
  // reset before the second.
  QObject::connect(panel, &PredictPanel::predictionShown, [&] { done = true; });
  panel->findChild<QPushButton*>("PredictButton")->click();
  ASSERT_TRUE(waitFor([&] { return done; }));
  const QLabel* error = panel->findChild<QLabel*>("PredictError");
  EXPECT_TRUE(error->isVisibleTo(panel));
  EXPECT_TRUE(error->text().startsWith("« x2 », lire comme un nombre : ")) << error->text().toStdString();
  fields[1]->setText("0,25");
  done = false;
  panel->findChild<QPushButton*>("PredictButton")->click();
  ASSERT_TRUE(waitFor([&] { return done; }));
  // The number step passes values on unchanged, so "1,5" and "0,25" reach the network as 1.5 and
  // 0.25.
  const std::vector<double> out = liveNetwork()->forward(std::vector<double>{1.5, 0.25});
  EXPECT_EQ(panel->findChild<QLabel*>("PredictHeadline")->text(),
            "Prédiction : " + workspace.encode.result->fitted->classes[argmax(out)]);
  std::vector<quint64> after;
  for (int bit = 0; bit < 15; ++bit) after.push_back(workspace.revision(WorkspaceChange(1u << bit)));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(ui.toasts().isEmpty());

  // Another update of the weights: the panel no longer shows stale ones.
  auto next = std::make_shared<EngineSnapshot>(*workspace.currentSnapshot);
  // A batch count one higher stands for a new weight update. The copied loss and tracked values
  // are emptied so that they are not delivered a second time.
  next->batch += 1;
  next->newLoss.clear();
  next->newTracked.clear();
  handleSnapshot(workspace, next, {});
  EXPECT_EQ(panel->model(), nullptr);
  EXPECT_FALSE(panel->isVisibleTo(view.get()));
}

TEST_F(EvaluationViewTest, AnEmptyTestPartSaysSoAndValidationStillShows) {
  // The shares 0.7, 0.3 and 0 leave the test part empty, so the wait below is on the validation
  // result instead.
  train(Task::classification, 2, makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy"),
        SplitSettings{1234, 0.7, 0.3, 0, true, true});
  ASSERT_TRUE(waitFor([&] { return workspace.evaluations.validation != nullptr; }));
  EXPECT_EQ(child<QPushButton>("PartTest")->text(), "Test (0)");
  EXPECT_EQ(child<QLabel>("EvaluationPending")->text(), "Cet ensemble est vide : il n’y a rien à évaluer.");
  EXPECT_FALSE(shown("ClassificationSection"));
  EXPECT_FALSE(shown("DecisionMapCard"));
  // Changing the part displayed is enough to show the validation figures, with no new evaluation
  // asked for.
  view->showPart(DataPart::validation);
  EXPECT_TRUE(shown("ClassificationSection"));
  EXPECT_FALSE(shown("EvaluationPending"));
  EXPECT_TRUE(child<QLabel>("HonestSentence")->text().startsWith("Le jeu de validation n’a jamais servi"));
}

TEST_F(EvaluationViewTest, TheLatentMapNeedsABottleneckOfTwoUnits) {
  for (const int units : {1, 2}) {
    SCOPED_TRACE(units);
    train(Task::autoencoder, 4, makeSpec(4, {{units, "tanh"}, {4, "linear"}}, "mse"));
    // The results are cleared at the end of each round, so the second round waits for its own
    // evaluation and not for the first one's.
    ASSERT_TRUE(waitFor([&] { return workspace.evaluations.test != nullptr; }));
    // With one unit no map is expected and there is nothing to wait for, so pending events are run
    // to give a wrong one the chance to appear. With two units the map comes later and is waited
    // for.
    QCoreApplication::processEvents();
    if (units == 2) ASSERT_TRUE(waitFor([&] { return shown("LatentCard"); }));
    EXPECT_EQ(shown("LatentCard"), units >= 2);
    EXPECT_TRUE(child<QLabel>("AutoencoderNote")
                    ->text()
                    .endsWith(QStringLiteral("goulot de %1 neurone(s).").arg(units)));
    // Four numbers are written out, not drawn.
    const size_t rows = workspace.evaluations.test->predictions->size();
    // At most six reconstructions are listed, or fewer when the test part has fewer rows.
    EXPECT_EQ(size_t(view->findChildren<QWidget*>("Reconstruction").size()), std::min<size_t>(rows, 6));
    EXPECT_FALSE(view->findChildren<QLabel*>("ReconstructionNumbers").isEmpty());
    EXPECT_EQ(child<QWidget>("ReconstructionInput"), nullptr);
    // The next training starts again from nothing.
    workspace.evaluations = {};
  }
}
