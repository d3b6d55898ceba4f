// The inspection page on the real engine thread, and its neuron panel and term table fed by
// hand where a fault must be provoked (a wrong engine value, a ReLU switched off, 64 terms).
#include "interface/lab/views/inspect_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTableView>
#include <QTest>

#include "engine/thread/engine_client.h"
#include "engine_fixtures.h"
#include "interface/lab/views/inspection_parts.h"
#include "interface/lab/views/network_view.h"
#include "interface/lab/views/neuron_panel.h"
#include "interface/lab/views/term_table.h"
#include "interface/lab/views/train_view.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/training_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

using namespace kelvora;
using kelvora::testing::classificationData;
using kelvora::testing::makeSpec;

namespace {

// Runs the event loop in slices of at most 20 ms until the condition holds or 30 s have passed.
// The condition is evaluated once more on return, so a result that arrives in the last slice still
// counts.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A file row is the example's row shifted by 3, so that a page reading the encoded index as
// the file row shows the wrong one.
constexpr int kRowShift = 3;

// The view is declared after the workspace, the UI state and the engine it is built from, so it is
// destroyed before them. Keep that order when adding members.
struct InspectViewTest : ::testing::Test {
  Workspace workspace;
  UiState ui;
  EngineClient engine;
  std::unique_ptr<InspectView> view;
  std::vector<EngineCommand> posted;

  // The recorder is connected before the view is built, so commands posted while the view is being
  // constructed or shown land in `posted` too. The view starts with no data and no network; a test
  // that needs them calls makeTrained.
  void SetUp() override {
    connectEngine(workspace, ui, engine, [](const EngineSnapshot&) {});
    QObject::connect(&engine, &EngineClient::posted, [this](const EngineCommand& c) { posted.push_back(c); });
    view = std::make_unique<InspectView>(workspace, ui, engine);
    view->resize(1200, 1400);
    view->show();
  }
  // 2 inputs, a tanh layer of 4 and a softmax output of 3 classes; the engine set up and
  // trained for one epoch.
  void makeTrained(int train, int validation, TrainingSettings settings = {}, int steps = 1,
                   StepKind kind = StepKind::epoch) {
    // The 40 examples are split into train, validation and the rest for the test part: 24 and 8
    // leave 8, while 32 and 8 leave none.
    auto result = std::make_shared<EncodeResult>();
    result->data = classificationData(40, 2, 3, train, validation);
    result->data->inputNames = {"bec_mm", "masse_g"};
    std::vector<std::vector<CellValue>> rows;
    // The table has 43 rows, so the last example, 39, still has its shifted file row, 42. The text
    // in each row is one-based: file row 42 reads "ligne 43".
    for (int r = 0; r < 40 + kRowShift; ++r) {
      rows.push_back(
          {CellValue::ofText(QStringLiteral("ligne %1").arg(r + 1)), CellValue::ofNumber(r * 0.5)});
      if (r < 40) result->sourceRows.push_back(r + kRowShift);
    }
    writable(workspace).table() = std::make_shared<Table>(Table::fromRows(
        QStringLiteral("t.csv"), QStringLiteral("csv"), {QStringLiteral("nom"), QStringLiteral("x")}, rows));
    writable(workspace).encode().result = result;
    // Computed from the workspace as it stands at this call, hence after the table has been
    // written.
    writable(workspace).encode().signature = encodingSignature(workspace);
    writable(workspace).model() = makeSpec(2, {{4, "tanh"}, {3, "softmax"}}, "crossEntropy");
    // These two replace whatever the caller passed; the optimizer, learning rate and momentum stay
    // the caller's. The batch size of 4 is also built into the batch count below, so change both
    // together.
    settings.batchSize = 4;
    settings.epochs = 5;
    editTraining(workspace, settings);
    workspace.notify(WorkspaceChange::Encode | WorkspaceChange::Model | WorkspaceChange::Dataset);
    // A failed ASSERT here leaves makeTrained but not the test that called it, which goes on with
    // its next line.
    ASSERT_TRUE(setupEngine(workspace, engine));
    for (int i = 0; i < steps; ++i) stepEngine(workspace, engine, kind);
    // An epoch takes the training rows divided by 4, rounded up: 24 rows give (24 + 3) / 4 = 6
    // batches. A batch step counts for one. The wait below needs this exact number, and checks
    // first that a snapshot exists.
    const int batches = (kind == StepKind::epoch ? (train + 3) / 4 : 1) * steps;
    ASSERT_TRUE(waitFor(
        [&] { return workspace.currentSnapshot() && workspace.currentSnapshot()->batch == batches; }));
  }
  template <class T = QLabel>
  T* child(const char* name) {
    // The result is null when no child has both this object name and this type. Callers
    // dereference it at once, so the names used in the tests must match those the view sets.
    return view->findChild<T*>(QString::fromLatin1(name));
  }
  // Visibility is taken relative to the view, so the answer does not depend on whether the view
  // itself is on screen. A widget inside a hidden container of the view counts as not shown.
  bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(view.get()); }
  // The inspection for the selected neuron has arrived and is drawn.
  bool inspected() {
    // Pending events are handled first, so that an answer already queued is drawn before the two
    // widgets are read.
    QCoreApplication::processEvents();
    return !shown("NeuronReading") && shown("InspectionResult");
  }
  // Copies the recorded commands of one type, in the order they were posted, so back() is the
  // latest. Check that the list is not empty before back() when a command may not have been sent.
  template <class Message>
  std::vector<Message> sent() {
    std::vector<Message> found;
    for (const EngineCommand& c : posted)
      if (const auto* m = std::get_if<Message>(&c)) found.push_back(*m);
    return found;
  }
  // Valid once makeTrained has stored the encoding result; before that there is nothing to
  // dereference.
  const EncodedData& data() { return *workspace.encode().result->data; }
};

// Builds the inspection of a network with a single neuron. With z = 0.5 the bias is -0.5, and 2 ×
// 0.5 - 0.5 gives 0.5 back. The activation a and the error signal dz are stored as given, so a
// caller can make them disagree with z.
Inspection handMadeInspection(const std::string& activation, double z, double a, double dz) {
  // One input 2 and weight 0.5 with bias z − 1: the recomputed z is z itself.
  Inspection in;
  in.input = {2};
  in.layers = {{{z}, {a}, {dz}}};
  in.weights = {0.5};
  in.bias = z - 1;
  in.output = {a};
  in.target = {0};
  (void)activation;
  return in;
}

}  // namespace

// Follows the page from its waiting state to its first inspection. Nothing is selected by hand:
// the neuron and the example checked here are the page's own defaults.
TEST_F(InspectViewTest, WaitsForALiveNetworkThenReadsTheFirstNeuronOnTheFirstTestExample) {
  EXPECT_EQ(view->findChild<QStackedLayout*>()->currentWidget()->objectName(), "InspectNotReady");
  child<QPushButton>("GoToTraining")->click();
  EXPECT_EQ(ui.view(), ViewId::entrainement);

  makeTrained(24, 8);
  ASSERT_TRUE(waitFor([&] { return inspected(); }));
  EXPECT_EQ(view->findChild<QStackedLayout*>()->currentWidget()->objectName(), "InspectContent");
  // This is an index into the encoded data, taken from the test part. The request must carry it as
  // it is, while the source row table must translate it through sourceRows.
  const int32_t row = data().split.test.front();
  ASSERT_FALSE(sent<InspectRequest>().empty());
  const InspectRequest last = sent<InspectRequest>().back();
  EXPECT_EQ(std::tuple(last.index, last.layer, last.neuron), std::tuple(row, 0, 0));
  ASSERT_FALSE(sent<FocusCommand>().empty());
  EXPECT_EQ(std::pair(sent<FocusCommand>().back().layer, sent<FocusCommand>().back().neuron),
            std::pair(0, 0));
  EXPECT_EQ(child("ExampleCount")->text(), " / 8");
  EXPECT_EQ(child("NeuronTitle")->text(), "Neurone 1 de la couche 1");
  EXPECT_EQ(child("ActivationBadge")->text(), "Tangente hyperbolique");
  EXPECT_TRUE(
      child("ZCheck")->text().contains("✓ Recalcul à partir des poids : identique à la valeur du moteur ("));
  EXPECT_TRUE(child("ActivationCheck")->text().contains("✓ Identique à la valeur du moteur."));
  EXPECT_TRUE(child("PredictionLine")->text().startsWith("Prédiction : classe "));
  EXPECT_TRUE(child("LossLine")->text().startsWith("perte = entropie croisée = <b>"));
  // The source row is the file row of that example, not the example's index.
  EXPECT_EQ(child("SourceRowCaption")->text(),
            QStringLiteral("Ligne %1 du fichier, avant encodage.").arg(row + kRowShift + 1));
  // Encoded row 10, for example, comes from file row 13, whose text is "ligne 14": one step for
  // the shift, one for counting from 1.
  QAbstractItemModel* source = child<QTableView>("SourceRowTable")->model();
  EXPECT_EQ(source->index(0, 1).data().toString(), QStringLiteral("ligne %1").arg(row + kRowShift + 1));
  // The network drawing carries the inspection's values, one vector per column.
  const NetworkInputs& drawn = child<NetworkView>("InspectNetwork")->inputs();
  ASSERT_TRUE(drawn.values);
  // One vector for each column of the drawing: the inputs, the tanh layer and the softmax output.
  EXPECT_EQ(drawn.values->size(), 3u);
  EXPECT_EQ(drawn.values->front(),
            std::vector<double>(data().inputRow(size_t(row)).begin(), data().inputRow(size_t(row)).end()));
}

// A live network is not enough to send a request: the chosen part must also hold an example.
// Choosing the validation part then has to bring the page back to life without a new training
// step.
TEST_F(InspectViewTest, AnEmptyTestPartAsksNothingUntilAnotherPartIsChosen) {
  makeTrained(32, 8);  // 40 rows: nothing left for the test part
  QCoreApplication::processEvents();
  EXPECT_EQ(child("ExampleCount")->text(), " / 0");
  EXPECT_FALSE(child<QSpinBox>("ExampleField")->isEnabled());
  EXPECT_TRUE(sent<InspectRequest>().empty());
  EXPECT_TRUE(shown("NeuronReading"));
  EXPECT_FALSE(shown("InspectionResult"));

  child<QPushButton>("PartValidation")->click();
  EXPECT_EQ(child("ExampleCount")->text(), " / 8");
  // The field counts from 0 within the chosen part, so 5 stands for the sixth validation example.
  // The request carries the encoded row found at that position, not the 5 itself.
  child<QSpinBox>("ExampleField")->setValue(5);
  ASSERT_TRUE(waitFor([&] { return inspected(); }));
  EXPECT_EQ(sent<InspectRequest>().back().index, data().split.validation[5]);
  // Another part starts again at its first example.
  child<QPushButton>("PartTrain")->click();
  EXPECT_EQ(child<QSpinBox>("ExampleField")->value(), 0);
  // There is no wait before this check, so the request has to be posted during the click itself.
  EXPECT_EQ(sent<InspectRequest>().back().index, data().split.train[0]);
}

// Selections are emitted straight from the drawing's signal, as a click would do. A selection
// holds a column, a first neuron, the neuron past the last and a source, -1 when no connection is
// chosen. Columns count the inputs as 0, so column 2 is layer 1 for the engine.
TEST_F(InspectViewTest, ANewSelectionFocusesTheEngineAndAsksForThatNeuron) {
  makeTrained(24, 8);
  ASSERT_TRUE(waitFor([&] { return inspected(); }));
  auto* network = child<NetworkView>("InspectNetwork");
  const std::size_t focuses = sent<FocusCommand>().size();
  emit network->select(NetworkSelection{0, 1, 2, -1});  // an input computes nothing: ignored
  EXPECT_EQ(sent<FocusCommand>().size(), focuses);
  // The ignored selection leaves the default one in place: the first neuron of the first computed
  // layer.
  EXPECT_EQ(network->inputs().selection, (NetworkSelection{1, 0, 1, -1}));

  emit network->select(NetworkSelection{2, 2, 3, -1});
  EXPECT_EQ(std::pair(sent<FocusCommand>().back().layer, sent<FocusCommand>().back().neuron),
            std::pair(1, 2));
  EXPECT_EQ(std::pair(sent<InspectRequest>().back().layer, sent<InspectRequest>().back().neuron),
            std::pair(1, 2));
  // Titles count from 1, so neuron index 2 is shown as 3, and the last layer is named as the
  // output instead of by number.
  EXPECT_EQ(child("NeuronTitle")->text(), "Neurone 3 de la couche de sortie");
  ASSERT_TRUE(waitFor([&] { return inspected(); }));
  // Softmax needs the whole layer: no scalar check, the sentence instead.
  EXPECT_EQ(
      child("ActivationCheck")->text(),
      "Softmax dépend de toute la couche : chaque sortie est e^z divisé par la somme des e^z de la couche.");
  EXPECT_TRUE(child("ZCheck")->text().contains("✓"));
  // The connection from neuron 4 of layer 1: its row of the term table is highlighted.
  emit network->select(NetworkSelection{2, 2, 3, 3});
  auto* terms = qobject_cast<const CellTableModel*>(child<QTableView>("TermsTable")->model());
  ASSERT_TRUE(terms);
  // Also guards the cast below, since a negative row would become a huge index.
  ASSERT_GE(terms->highlightedRow(), 0);
  // Source 3 of the selection is a zero-based index, hence neuron 4 in the label.
  EXPECT_EQ(terms->rows()[std::size_t(terms->highlightedRow())][0].text, "neurone 4 de la couche 1");
}

// The neuron a learner clicks in the training view is the one the inspection opens on: the
// selection is the workspace's, and the engine stays focused on that neuron.
TEST_F(InspectViewTest, ANeuronClickedInTheTrainingViewIsTheOneInspected) {
  // The inspection page is hidden while the network is trained and the neuron clicked, so the
  // selection has to reach it through the shared state when it is shown again.
  view->hide();
  makeTrained(24, 8);
  TrainView train(workspace, ui, engine);
  train.resize(1200, 1600);
  train.show();
  // Lets the layout settle before the circle positions are read; they are used as click
  // coordinates.
  QCoreApplication::processEvents();
  auto* drawing = train.findChild<NetworkView*>("TrainNetwork");
  const NetworkColumn& layer1 = drawing->layout().columns[1];
  // Four circles for four neurons means that none are grouped, so circle 2 is neuron 2.
  ASSERT_EQ(layer1.circles.size(), 4u);
  QTest::mouseClick(drawing, Qt::LeftButton, {},
                    QPoint(int(std::lround(layer1.x)), int(std::lround(layer1.circles[2].y))));
  ASSERT_EQ(drawing->inputs().selection, (NetworkSelection{1, 2, 3, -1}));
  EXPECT_EQ(std::pair(sent<FocusCommand>().back().layer, sent<FocusCommand>().back().neuron), std::pair(0, 2));

  train.hide();
  view->show();
  ASSERT_TRUE(waitFor([&] { return inspected(); }));
  EXPECT_EQ(child<NetworkView>("InspectNetwork")->inputs().selection, (NetworkSelection{1, 2, 3, -1}));
  EXPECT_EQ(child("NeuronTitle")->text(), "Neurone 3 de la couche 1");
  // Showing the inspection page must not send the engine's focus back to the default neuron.
  EXPECT_EQ(std::pair(sent<FocusCommand>().back().layer, sent<FocusCommand>().back().neuron), std::pair(0, 2));
  EXPECT_EQ(std::pair(sent<InspectRequest>().back().layer, sent<InspectRequest>().back().neuron),
            std::pair(0, 2));
  // And back: the inspection's choice is drawn in the training view.
  emit child<NetworkView>("InspectNetwork")->select(NetworkSelection{2, 1, 2, -1});
  view->hide();
  train.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(drawing->inputs().selection, (NetworkSelection{2, 1, 2, -1}));
}

// Plain SGD without momentum is chosen because each row can then be checked alone: the value after
// the update depends on nothing but the value before, the gradient and the learning rate.
TEST_F(InspectViewTest, EachBatchIsReadAgainAndItsUpdateFollowsTheSgdRuleRowByRow) {
  TrainingSettings sgd;
  sgd.optimizer = OptimizerKind::sgd;
  sgd.momentum = 0;
  sgd.learningRate = 0.05;
  makeTrained(24, 8, sgd, 1, StepKind::batch);
  // Selected after the update: nothing observed for this neuron yet.
  emit child<NetworkView>("InspectNetwork")->select(NetworkSelection{2, 1, 2, -1});
  ASSERT_TRUE(waitFor([&] { return inspected(); }));
  EXPECT_TRUE(shown("NoUpdate"));
  EXPECT_FALSE(shown("UpdateTable"));

  const std::size_t asked = sent<InspectRequest>().size();
  stepEngine(workspace, engine, StepKind::batch);
  // makeTrained ended at batch 1, so this step brings batch 2. Both conditions are needed: the
  // snapshot may be in before the table has been filled from it.
  ASSERT_TRUE(waitFor([&] { return workspace.currentSnapshot()->batch == 2 && shown("UpdateTable"); }));
  EXPECT_GT(sent<InspectRequest>().size(), asked);  // the new batch is inspected again
  EXPECT_EQ(
      child("UpdateIntro")->text(),
      "Gradient moyen sur un lot de 4 exemple(s), appliqué par la descente de gradient (η = 0,05). Les dix "
      "poids qui ont le plus bougé :");
  EXPECT_EQ(child("UpdateNote")->text(),
            "SGD sans momentum : après = avant - η × gradient, vérifiable ligne par ligne.");
  QAbstractItemModel* table = child<QTableView>("UpdateTable")->model();
  ASSERT_EQ(table->rowCount(), 4 + 1);  // the four weights from layer 1, then the bias
  EXPECT_EQ(table->index(4, 0).data().toString(), "biais");
  for (int r = 0; r < table->rowCount(); ++r) {
    // The user role gives the number behind the cell. The displayed text could be rounded, and the
    // comparison below allows a few units in the last place at most.
    const double before = table->index(r, 1).data(Qt::UserRole).toDouble();
    const double gradient = table->index(r, 2).data(Qt::UserRole).toDouble();
    const double after = table->index(r, 3).data(Qt::UserRole).toDouble();
    EXPECT_DOUBLE_EQ(after, before - 0.05 * gradient) << "row " << r;
    // With a zero gradient the rule above would hold even if the weight had not moved, so each row
    // must show a real update.
    EXPECT_NE(gradient, 0.0) << "row " << r;
  }
  // Another neuron: the section empties until the next update.
  emit child<NetworkView>("InspectNetwork")->select(NetworkSelection{1, 0, 1, -1});
  // Checked without waiting: the old neuron's rows must leave as soon as the selection changes.
  EXPECT_TRUE(shown("NoUpdate"));
}

// The panel is fed directly, without an engine, so that each of its two checks can be made to fail
// while the other still passes.
TEST(InspectNeuronPanel, ChecksAgainstTheEngineShowAMarkForEachOutcome) {
  struct Case {
    const char* what;
    std::string activation;
    Inspection inspection;
    QString zMark;
    QString activationText;
  };
  Inspection wrongZ = handMadeInspection("tanh", 0.5, scalarActivation("tanh", 0.5), 0.1);
  // The weights and bias still give 0.5, and a is still tanh(0.5). The z line must fail and the
  // activation line must not.
  wrongZ.layers[0].z[0] = 0.5 + 1e-6;  // the engine's z, off by far more than 1e-9
  // The sigmoid of -0.25 is about 0.438, so an engine value of 0.4 is wrong, while z itself agrees
  // with the weights.
  Inspection wrongA = handMadeInspection("sigmoid", -0.25, 0.4, -0.1);
  const std::vector<Case> cases{
      {"agreeing", "tanh", handMadeInspection("tanh", 0.5, scalarActivation("tanh", 0.5), 0.1), "✓",
       "✓ Identique à la valeur du moteur."},
      {"engine z off", "tanh", wrongZ, "✗", "✓ Identique à la valeur du moteur."},
      {"engine a off", "sigmoid", wrongA, "✓", "✗ Écart avec la valeur du moteur."},
  };
  for (const Case& c : cases) {
    NeuronPanel panel;
    panel.show({0, 0, true, c.activation, &c.inspection});
    const QString z = panel.findChild<QLabel*>("ZCheck")->text();
    EXPECT_TRUE(z.contains(c.zMark + " Recalcul à partir des poids")) << c.what << ": " << z.toStdString();
    EXPECT_TRUE(panel.findChild<QLabel*>("ActivationCheck")->text().contains(c.activationText)) << c.what;
  }
  // The number in parentheses is the second argument, the engine's value, written with a decimal
  // comma.
  EXPECT_EQ(zCheckText(0.5, 0.5 + 1e-6),
            "✗ Recalcul à partir des poids : identique à la valeur du moteur (0,500001).");
  EXPECT_EQ(zCheckText(-3, -3), "✓ Recalcul à partir des poids : identique à la valeur du moteur (-3).");
}

// A positive dL/dz means that the loss grows with z, so z should go down, and a negative one the
// reverse. At zero, the ReLU explanation is added for a relu neuron whose z is at most 0, with z =
// 0 included; tanh with the same zero gets the plain sentence.
TEST(InspectNeuronPanel, ErrorSignalTellsWhichWayZShouldGo) {
  struct Case {
    std::string activation;
    double z, dz;
    QString sign;
  };
  for (const Case& c : {
           Case{"relu", -0.7, 0,
                "Nulle : ce neurone ne contribue pas à l’erreur sur cet exemple (ReLU éteinte : z ≤ 0)."},
           Case{"relu", 0, 0,
                "Nulle : ce neurone ne contribue pas à l’erreur sur cet exemple (ReLU éteinte : z ≤ 0)."},
           Case{"tanh", -0.7, 0, "Nulle : ce neurone ne contribue pas à l’erreur sur cet exemple."},
           Case{"relu", 0.4, 0.2, "Positive : pour réduire l’erreur, z doit baisser."},
           Case{"linear", 0.4, -0.2, "Négative : pour réduire l’erreur, z doit monter."},
       }) {
    const Inspection in = handMadeInspection(c.activation, c.z, scalarActivation(c.activation, c.z), c.dz);
    NeuronPanel panel;
    panel.show({0, 0, false, c.activation, &in});
    EXPECT_EQ(panel.findChild<QLabel*>("ErrorSign")->text(),
              "dL/dz indique comment la perte varierait si z augmentait. " + c.sign)
        << c.activation << " " << c.z;
  }
  // An inspection of another neuron is not shown for this one.
  const Inspection other = handMadeInspection("tanh", 0.5, 0.46, 0);
  NeuronPanel panel;
  // The panel is asked for neuron 1 of layer 0, while the hand-made inspection is for neuron 0.
  panel.show({0, 1, false, "tanh", &other});
  // isHidden reads the widget's own flag. isVisible would be false for everything here, because
  // the panel is not put on screen.
  EXPECT_FALSE(panel.findChild<QLabel*>("NeuronReading")->isHidden());
  EXPECT_TRUE(panel.findChild<QWidget*>("ZCheck")->parentWidget()->isHidden());
}

// Up to 12 terms are listed whole and open. With 64, the list is cut to 12 rows plus the bias,
// which makes 13, and the detail level decides just whether it starts open. The row count is
// checked on the model, so it holds for a closed table too.
TEST(InspectTermTable, FoldingFollowsTheNumberOfTermsAndTheDetailLevel) {
  struct Case {
    int terms;
    bool detailed;
    QString summary;
    bool open;
    int rowsFolded;  // bias row included
    bool showAll;
  };
  for (const Case& c : {Case{3, false, "Les 3 termes wᵢ·xᵢ", true, 4, false},
                        Case{12, false, "Les 12 termes wᵢ·xᵢ", true, 13, false},
                        Case{64, false, "Les 64 termes wᵢ·xᵢ, triés par importance", false, 13, true},
                        Case{64, true, "Les 64 termes wᵢ·xᵢ, triés par importance", true, 13, true}}) {
    NeuronSum sum;
    // The products cycle through 0, 1, 2, 3, 4. The first term added is therefore one of the
    // smallest, and the order checked below can come from sorting alone.
    for (int i = 0; i < c.terms; ++i) sum.terms.push_back({i, 1, double(i % 5), double(i % 5), 0.1});
    TermTable table;
    table.reset(c.terms, c.detailed);
    table.show(sum, {}, -1);
    EXPECT_TRUE(table.findChild<QPushButton*>("TermsSummary")->text().endsWith(c.summary)) << c.terms;
    EXPECT_EQ(table.isOpen(), c.open) << c.terms;
    QAbstractItemModel* model = table.findChild<QTableView*>("TermsTable")->model();
    EXPECT_EQ(model->rowCount(), c.rowsFolded) << c.terms;
    auto* showAll = table.findChild<QPushButton*>("ShowAllTerms");
    EXPECT_EQ(!showAll->isHidden(), c.showAll) << c.terms;
    // The remaining checks concern the button that unfolds the list, which the short lists do not
    // show.
    if (!c.showAll) continue;
    EXPECT_EQ(showAll->text(), "Tout afficher");
    showAll->click();
    EXPECT_EQ(model->rowCount(), c.terms + 1);
    EXPECT_EQ(showAll->text(), "Réduire");
    // Largest |wᵢ·xᵢ| first; the bias closes the list.
    EXPECT_EQ(model->index(0, 3).data(Qt::UserRole).toDouble(), 4.0);
    // Rows count from 0, so index 64 is the 65th and last row; the smallest product sits just
    // above it.
    EXPECT_EQ(model->index(c.terms, 0).data().toString(), "biais b");
    EXPECT_EQ(model->index(c.terms - 1, 3).data(Qt::UserRole).toDouble(), 0.0);
  }
}
