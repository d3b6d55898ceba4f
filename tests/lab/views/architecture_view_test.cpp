/*
 * Drives the architecture page through a real workspace and compares what its widgets show with
 * the model behind them. A test usually plants an encoding result, asks for a proposed network,
 * then edits it by button, by workspace function or by typed keys, and reads back the layers, the
 * messages and the enabled buttons. The encoding comes first in most tests because its input and
 * output sizes drive both the proposal and the validity checks. No engine runs here: the encoding
 * result is a hand-made object holding just the task and the sizes.
 */
#include "interface/lab/views/architecture_view.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTest>
#include <algorithm>

#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// A workspace whose current encoding produced `inputs` numbers per example for `task`.
void giveEncodedData(Workspace& workspace, Task task, int inputs, int outputs) {
  EncodeResult result;
  EncodedData data;
  data.task = task;
  data.inputSize = inputs;
  data.outputSize = outputs;
  result.data = std::move(data);
  writable(workspace).encode().result = std::make_shared<const EncodeResult>(std::move(result));
  // Stamped with the workspace's present signature, the planted result counts as current; a later
  // change to the settings behind that signature makes it stale.
  writable(workspace).encode().signature = encodingSignature(workspace);
  // Direct writes do not tell the view anything, so the notification is what makes it read the new
  // result.
  workspace.notify(WorkspaceChange::Encode);
}

// Reports a missing widget by its name, so that a renamed widget is not mistaken for a wrong
// value.
template <class W>
W* named(QWidget& root, const QString& name) {
  W* widget = root.findChild<W*>(name);
  if (!widget) ADD_FAILURE() << "no widget named " << name.toStdString();
  return widget;
}

// Pages are told apart by object name, which works without showing the window.
QString visibleCurrentPage(ArchitectureView& view) {
  auto* stack = view.findChild<QStackedLayout*>();
  return stack->currentWidget()->objectName();
}

// The view is built from the workspace and the UI state, so it is declared last: it is constructed
// after them and destroyed before them.
struct ArchitectureViewTest : ::testing::Test {
  Workspace workspace;
  UiState ui;
  ArchitectureView view{workspace, ui};
};

}  // namespace

TEST_F(ArchitectureViewTest, EmptyStatesLeadToEncodingThenToAProposal) {
  EXPECT_EQ(visibleCurrentPage(view), "ArchitectureEmpty");
  named<QPushButton>(view, "GoToEncoding")->click();
  EXPECT_EQ(ui.view(), ViewId::encodage);

  giveEncodedData(workspace, Task::classification, 7, 3);
  // Encoded data alone do not create a network; the page stays empty until a proposal is asked
  // for.
  EXPECT_EQ(visibleCurrentPage(view), "ArchitectureEmpty");
  named<QPushButton>(view, "ProposeFromEmpty")->click();
  ASSERT_TRUE(workspace.model());
  // The button must use the sizes of the encoding, 7 inputs and 3 outputs, so its model equals a
  // direct call with the same figures.
  EXPECT_EQ(*workspace.model(), suggestArchitecture({Task::classification, 7, 3}).spec);
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_EQ(visibleCurrentPage(view), "ArchitectureContent");
  // The proposal's reasons are listed while the model is the proposal, and go with the first edit.
  EXPECT_TRUE(named<QWidget>(view, "ProposalReasons")->isVisibleTo(&view));
  // One unit more is enough to make the model differ from the proposal.
  setLayerUnits(workspace, 0, workspace.model()->layers[0].units + 1);
  EXPECT_FALSE(named<QWidget>(view, "ProposalReasons")->isVisibleTo(&view));
}

TEST_F(ArchitectureViewTest, InsertingBeforeTheFirstLayerHalvesTheInputsIntoAReluLayer) {
  giveEncodedData(workspace, Task::classification, 7, 3);
  proposeArchitecture(workspace);
  const std::size_t before = workspace.model()->layers.size();
  // The first insert button stands before layer 0, so the new layer takes index 0 and the old
  // first layer moves to index 1.
  view.findChildren<QPushButton*>("InsertLayer").front()->click();
  ASSERT_EQ(workspace.model()->layers.size(), before + 1);
  EXPECT_EQ(workspace.model()->layers[0].units, 4);  // 7 / 2 = 3.5, rounded half up
  EXPECT_EQ(workspace.model()->layers[0].activation, "relu");
  // A new layer needs an id of its own, since sharing one would make two layers indistinguishable
  // by id.
  EXPECT_NE(workspace.model()->layers[0].id, workspace.model()->layers[1].id);
  EXPECT_EQ(view.findChildren<QWidget*>("LayerCard").size(), qsizetype(before + 1));
}

// A dropout inserted after the hidden layer keeps its size: the drawing and the parameter
// count do not change; a rate the engine refuses is kept, named, and blocks the training.
TEST_F(ArchitectureViewTest, ADropoutLayerIsInsertedItsRateSetAndABadRateBlocksTraining) {
  giveEncodedData(workspace, Task::classification, 7, 3);
  proposeArchitecture(workspace);
  // Both figures are taken before the insertion, as they are the reference for showing that
  // dropout adds neither a size nor a parameter.
  const std::vector<double> sizes = layerSizes(*workspace.model());
  const double parameters = specParameterCount(*workspace.model());
  // Button 1 is the gap after the first layer, which is why the dropout is then expected at index
  // 1.
  view.findChildren<QPushButton*>("InsertDropout").at(1)->click();
  ASSERT_EQ(workspace.model()->layers[1].kind, "dropout");
  EXPECT_EQ(workspace.model()->layers[1].rate, 0.2);
  EXPECT_EQ(layerSizes(*workspace.model()), sizes);
  EXPECT_EQ(specParameterCount(*workspace.model()), parameters);
  EXPECT_TRUE(architectureValid(workspace));
  const auto rates = view.findChildren<QDoubleSpinBox*>("DropoutRate");
  // The search also returns hidden rate fields, so only visible ones are counted: the single
  // dropout layer must show exactly one.
  ASSERT_EQ(std::count_if(rates.begin(), rates.end(),
                          [](QDoubleSpinBox* r) { return r->isVisibleTo(r->window()); }),
            1);

  // 0.95 is above the 0.9 limit. The value is stored all the same, and the message names layer
  // index 1 as "Couche 2" with a decimal comma.
  setDropoutRate(workspace, 1, 0.95);
  EXPECT_EQ(workspace.model()->layers[1].rate, 0.95);
  EXPECT_FALSE(architectureValid(workspace));
  // The texts of the diagnostic labels are joined because the message may be on any of the cards;
  // the same list is printed on failure.
  QStringList shown;
  for (QLabel* label : view.findChildren<QLabel*>("LayerDiagnostic")) shown << label->text();
  EXPECT_TRUE(shown.join(u' ').contains(
      QStringLiteral("Couche 2 : taux de dropout 0,95 : il faut un taux entre 0 et 0,9.")))
      << shown.join(u'|').toStdString();
  setDropoutRate(workspace, 1, 0.5);
  EXPECT_TRUE(architectureValid(workspace));
}

TEST_F(ArchitectureViewTest, UnitsOutsideTheLimitsAreKeptAndBlockTraining) {
  giveEncodedData(workspace, Task::classification, 7, 3);
  proposeArchitecture(workspace);
  // Set through the workspace function, 2000 is kept although it is over the limit of 1024. Typing
  // it into the field is refused instead, as a later test shows.
  setLayerUnits(workspace, 0, 2000);
  EXPECT_EQ(workspace.model()->layers[0].units, 2000);
  EXPECT_FALSE(architectureValid(workspace));
  EXPECT_FALSE(named<QPushButton>(view, "GoToTraining")->isEnabled());
  EXPECT_EQ(named<QLabel>(view, "ArchitectureStatus")->text(), "1 erreur(s) bloquante(s)");
  bool shown = false;
  for (QLabel* label : view.findChildren<QLabel*>("LayerDiagnostic"))
    shown = shown || label->property("callout").toString() == "bad";
  EXPECT_TRUE(shown);

  // A fraction is rounded half up, so 12.5 becomes 13, which is within the limits and clears the
  // blocking error.
  setLayerUnits(workspace, 0, 12.5);
  EXPECT_EQ(workspace.model()->layers[0].units, 13);
  EXPECT_TRUE(named<QPushButton>(view, "GoToTraining")->isEnabled());
  EXPECT_EQ(named<QLabel>(view, "ArchitectureStatus")->text(), "✓ validée par le moteur");
}

TEST_F(ArchitectureViewTest, LossesThatDoNotSuitTheTaskAreListedButDisabled) {
  struct Case {
    Task task;
    int outputs;
    std::vector<bool> enabled;  // crossEntropy, mse, mae
  };
  // The autoencoder case has 7 outputs for 7 inputs, since it has to give back its own input.
  for (const Case& c : {Case{Task::classification, 3, {true, false, false}}, Case{Task::regression, 1, {false, true, true}},
                        Case{Task::autoencoder, 7, {false, true, true}}}) {
    giveEncodedData(workspace, c.task, 7, c.outputs);
    proposeArchitecture(workspace);
    auto* loss = named<QComboBox>(view, "LossChoice");
    // Whether an entry can be chosen is held by the items of the combo box's model, so the test
    // reads it there.
    auto* items = qobject_cast<QStandardItemModel*>(loss->model());
    ASSERT_EQ(loss->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(items->item(i)->isEnabled(), c.enabled[std::size_t(i)]) << taskName(c.task) << i;
    // The proposal must also have picked a loss that suits the task, and the box must show that
    // one.
    EXPECT_EQ(loss->currentData().toString().toStdString(), workspace.model()->loss);
  }
}

TEST_F(ArchitectureViewTest, OneLayerCannotBeDeletedAndAStaleEncodingIsSaid) {
  giveEncodedData(workspace, Task::regression, 3, 1);
  proposeArchitecture(workspace);
  while (workspace.model()->layers.size() > 1) removeLayer(workspace, 0);
  EXPECT_FALSE(named<QPushButton>(view, "RemoveLayer")->isVisibleTo(&view));
  EXPECT_FALSE(named<QLabel>(view, "EncodingChangedWarning")->isVisibleTo(&view));

  // The split seed is part of what the signature covers, so adding 1 makes the existing result
  // stale without removing it.
  workspace.edit(WorkspaceChange::Split, [&] { writable(workspace).split().seed += 1; });
  EXPECT_TRUE(encodingStale(workspace));
  EXPECT_TRUE(named<QLabel>(view, "EncodingChangedWarning")->isVisibleTo(&view));
  // The shape of the stale result still drives the checks and the proposal.
  EXPECT_TRUE(named<QPushButton>(view, "ProposeArchitecture")->isEnabled());
}

// The reasons of a proposal are about its sizes: another activation keeps them.
TEST_F(ArchitectureViewTest, TheProposalsReasonsStayWhenAnActivationChanges) {
  giveEncodedData(workspace, Task::classification, 7, 3);
  proposeArchitecture(workspace);
  ASSERT_TRUE(named<QWidget>(view, "ProposalReasons")->isVisibleTo(&view));
  ASSERT_GE(workspace.model()->layers.size(), 2u);
  // The activation is swapped for a different one whatever the proposal chose, so the edit is a
  // real change in each case.
  workspace.edit(WorkspaceChange::Model, [&] {
    std::string& activation = writable(workspace).model()->layers[0].activation;
    activation = activation == "tanh" ? "relu" : "tanh";
  });
  EXPECT_TRUE(named<QWidget>(view, "ProposalReasons")->isVisibleTo(&view));
}

// A network that arrived before any encoding (an example's, before its data are encoded) has
// been checked against nothing yet: the page does not say it was validated, nor that the
// encoding changed.
TEST_F(ArchitectureViewTest, BeforeAnyEncodingTheReadinessTextsSayTheNetworkWaits) {
  // The model is written with no encoding result in the workspace, so there are no data sizes to
  // check it against.
  writable(workspace).model() = suggestArchitecture({Task::classification, 7, 3}).spec;
  workspace.notify(WorkspaceChange::Model);
  ASSERT_EQ(visibleCurrentPage(view), "ArchitectureContent");
  EXPECT_EQ(named<QLabel>(view, "ArchitectureStatus")->text(), "en attente de l’encodage");
  // The same label is kept through the whole test: its text follows the encoding state, and it is
  // hidden once a result arrives.
  auto* warning = named<QLabel>(view, "EncodingChangedWarning");
  EXPECT_TRUE(warning->isVisibleTo(&view));
  EXPECT_EQ(warning->text(),
            "Les données ne sont pas encore encodées : appliquez l’encodage pour que le moteur valide ce réseau.");
  // Only the busy flag changes here, which is enough to turn the request to encode into a progress
  // message.
  writable(workspace).encode().busy = true;
  workspace.notify(WorkspaceChange::Encode);
  EXPECT_EQ(warning->text(), "Encodage en cours : le moteur validera ce réseau dès que les données seront encodées.");
  // Encoded: checked against the data.
  giveEncodedData(workspace, Task::classification, 7, 3);
  EXPECT_EQ(named<QLabel>(view, "ArchitectureStatus")->text(), "✓ validée par le moteur");
  EXPECT_FALSE(warning->isVisibleTo(&view));
}

// The units field reads what is typed: a count outside 1 to 1024 or a fraction is refused at the
// field with the reason, the layer keeps its units, and the top of the range is said.
TEST_F(ArchitectureViewTest, TypedUnitsOutsideTheFieldsRangeAreRefusedWithTheReason) {
  giveEncodedData(workspace, Task::classification, 7, 3);
  proposeArchitecture(workspace);
  // Keyboard focus needs a shown window, unlike the visibility checks relative to the view
  // elsewhere in these tests.
  view.show();
  const double before = workspace.model()->layers[0].units;
  auto* units = view.findChildren<QSpinBox*>("LayerUnits").front();
  // The field is captured by reference, so when `units` is pointed at another spin box below, the
  // next entry is typed into that one.
  const auto type = [&](const char* text) {
    units->setFocus();
    units->selectAll();
    QTest::keyClicks(units, QString::fromUtf8(text));
    // Return commits the entry; until then the typed text is only a draft.
    QTest::keyClick(units, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  const struct {
    const char* typed;
    const char* refusal;
  } refused[] = {{"2000", "« 2000 » refusé : une couche a de 1 à 1024 neurones."},
                 {"0", "« 0 » refusé : une couche a de 1 à 1024 neurones."},
                 {"12.5", "« 12.5 » refusé : il faut un nombre entier."}};
  for (const auto& c : refused) {
    type(c.typed);
    EXPECT_EQ(workspace.model()->layers[0].units, before) << c.typed;
    // Fetched again after each entry, so the checks read the field that is on the page now, even
    // if the cards were rebuilt.
    units = view.findChildren<QSpinBox*>("LayerUnits").front();
    // The field falls back to the layer's count, while its property and tooltip keep the refusal
    // and the reason.
    EXPECT_EQ(units->value(), int(before)) << c.typed;
    EXPECT_TRUE(units->property("refused").toBool()) << c.typed;
    EXPECT_EQ(units->toolTip(), QString::fromUtf8(c.refusal));
  }
  auto* cap = view.findChildren<QLabel*>("LayerUnitsCap").front();
  EXPECT_FALSE(cap->isVisibleTo(&view));
  // 1024 is the highest count accepted, so it is stored, the cap message appears and the button
  // that adds units is disabled.
  type("1024");
  EXPECT_EQ(workspace.model()->layers[0].units, 1024);
  cap = view.findChildren<QLabel*>("LayerUnitsCap").front();
  EXPECT_TRUE(cap->isVisibleTo(&view));
  EXPECT_EQ(cap->text(), QStringLiteral("1024 neurones au plus par couche."));
  EXPECT_FALSE(view.findChildren<QPushButton*>("MoreUnits").front()->isEnabled());
}
