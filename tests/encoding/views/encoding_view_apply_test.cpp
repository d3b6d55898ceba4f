// The encoding view around an application of the plan: the report, its staleness, and what
// is drawn again once the result comes.
#include "encoding/views/encoding_view_fixture.h"

using namespace kelvora;
using namespace kelvora::encoding_view_test;

// Runs plans through the view and checks how the report, the step rows and the error label follow.
// Each test hands start() its own plan and presses the apply button. Plans are then changed either
// through a widget or through a workspace function such as moveStep(), and the view is expected to
// follow both. Whether a widget was kept or rebuilt is read from a QPointer, which turns null once
// its widget is destroyed.
TEST_F(EncodingViewTest, EditingAfterAnEncodingMarksItStaleHidesExamplesAndBlocksTheNetwork) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
          field("ile", FieldRole::input, {step(StepType::oneHot)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  auto* result = find<ResultSection>("EncodeResult");
  auto* examples = find<QTableWidget>("ExamplesTable");
  auto* buildNetwork = find<QPushButton>("BuildNetwork");
  auto* stale = find<QLabel>("StaleBadge");
  auto* applied = find<QPushButton>("AppliedToggle");
  auto* status = find<QLabel>("EncodeStatus");
  EXPECT_FALSE(result->isVisibleTo(view.get()));
  applyAndWait();
  ASSERT_TRUE(result->isVisibleTo(view.get()));
  EXPECT_EQ(status->text(), QStringLiteral("à jour"));
  EXPECT_TRUE(examples->isVisibleTo(view.get()));
  EXPECT_EQ(examples->rowCount(), 6);
  EXPECT_EQ(examples->horizontalHeaderItem(0)->text(), QStringLiteral("cible"));  // in sight, first
  // The target takes one column and each number fed to the network takes another, so the width
  // follows the encoded size rather than the two input fields.
  EXPECT_EQ(examples->columnCount(), 1 + int(workspace.encode.result->data->inputSize));
  EXPECT_TRUE(buildNetwork->isEnabled());
  EXPECT_FALSE(stale->isVisibleTo(view.get()));
  EXPECT_FALSE(visibleTexts(*view, QStringLiteral("FittedExplanation")).isEmpty());
  // Expert mode opens the applied steps; discovery mode keeps them closed.
  EXPECT_FALSE(applied->isChecked());
  // The view was built on this same UiState, so switching it here reaches the toggle without a
  // click.
  ui.setExpert(true);
  EXPECT_TRUE(applied->isChecked());

  // Moving a step is an edit of the plan.
  QPushButton* down = buttonByName(*view, QStringLiteral("Descendre"));
  ASSERT_NE(down, nullptr);
  // The first visible button of that name belongs to the first step, so the click swaps impute and
  // standardize: standardize is then step 0.
  down->click();
  EXPECT_EQ(workspace.encoding.fields[0].steps[0].type, StepType::standardize);
  EXPECT_EQ(status->text(), QStringLiteral("plan modifié : à réappliquer"));
  // The section itself stays in view when stale; what goes is the examples, the fitted
  // explanations and the way on to the network.
  EXPECT_TRUE(result->isVisibleTo(view.get()));
  EXPECT_TRUE(stale->isVisibleTo(view.get()));
  EXPECT_FALSE(examples->isVisibleTo(view.get()));
  EXPECT_FALSE(buildNetwork->isEnabled());
  EXPECT_TRUE(visibleTexts(*view, QStringLiteral("FittedExplanation")).isEmpty());
  EXPECT_FALSE(find<QPushButton>("TraceButton")->isEnabled());
}

TEST_F(EncodingViewTest, TypingATransformsCodeDrawsTheReportOnlyWhenItChanges) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::standardize)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  // No step of this plan uses the transform, yet a change to its code is enough to make the result
  // stale.
  const QString id = addTransform(workspace);
  applyAndWait();
  // This label serves as a marker of the drawn report: if the report is drawn again, the label is
  // destroyed. Deferred deletions are sent first so that a label already on its way out is not
  // picked up.
  const auto figureCaption = [&]() -> QPointer<QLabel> {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLabel* label : find<ResultSection>("EncodeResult")->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("Lignes utilisées")) return label;
    return nullptr;
  };
  // Each call edits a copy of the transform and hands it back, so one call stands for one key
  // typed.
  const auto typeInCode = [&](const QString& text) {
    CustomTransform edited = *findTransform(workspace.transforms, id);
    edited.code += text;
    updateTransform(workspace, edited);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  EXPECT_TRUE(find<QTableWidget>("ExamplesTable")->isVisibleTo(view.get()));
  typeInCode(QStringLiteral("\n"));
  EXPECT_TRUE(find<QLabel>("StaleBadge")->isVisibleTo(view.get()));
  EXPECT_FALSE(find<QTableWidget>("ExamplesTable")->isVisibleTo(view.get()));
  // Taken after the first edit, because turning stale may itself redraw the report; only the later
  // keys must leave it alone.
  const QPointer<QLabel> caption = figureCaption();
  ASSERT_FALSE(caption.isNull());
  for (const QString& key : {QStringLiteral("/"), QStringLiteral("/"), QStringLiteral(" ")}) typeInCode(key);
  EXPECT_FALSE(caption.isNull());
  // Applied again: a new report.
  applyAndWait();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(caption.isNull());
  EXPECT_TRUE(find<QTableWidget>("ExamplesTable")->isVisibleTo(view.get()));
}

TEST_F(EncodingViewTest, AFailedApplySaysWhyUnderItsButton) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::impute)})},
         RowErrorPolicy::drop});
  // applyAndWait() asserts that there is no error, so the click and the wait are written out here
  // for a plan without a target.
  QSignalSpy changed(&workspace, &Workspace::changed);
  find<QPushButton>(QStringLiteral("ApplyEncoding"))->click();
  while (workspace.encode.busy) ASSERT_TRUE(changed.wait(20000));
  auto* error = find<QLabel>("EncodeError");
  EXPECT_TRUE(error->isVisibleTo(view.get()));
  EXPECT_TRUE(error->text().contains(QStringLiteral("Choisissez la colonne à prédire (la cible).")))
      << error->text().toStdString();
}

// A result of the same plan only changes what the steps say of fitting: the step rows stay
// where they are, with the explanations of the new result; an edit of the plan builds them
// anew.
TEST_F(EncodingViewTest, AResultKeepsTheStepRowsAndFillsInWhatFittingFound) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
          field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  const auto rowsOf = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return find<QWidget>("FieldPanel")->findChildren<QFrame*>(QStringLiteral("StepRow"));
  };
  // These are raw pointers: after the plan is edited they may dangle, so they are compared only
  // while the rows are expected to survive.
  const auto before = rowsOf();
  ASSERT_EQ(before.size(), 2);
  const QPointer<QFrame> first(before[0]);
  EXPECT_TRUE(visibleTexts(*view, QStringLiteral("FittedExplanation")).isEmpty());
  applyAndWait();
  // Comparing the lists compares addresses, so equality means the same widgets in the same order,
  // not just as many rows.
  EXPECT_EQ(rowsOf(), before);
  ASSERT_FALSE(first.isNull());
  const QStringList explained = visibleTexts(*first, QStringLiteral("FittedExplanation"));
  ASSERT_EQ(explained.size(), 1);
  EXPECT_TRUE(explained.front().startsWith(QStringLiteral("→ "))) << explained.front().toStdString();
  EXPECT_EQ(visibleTexts(*view, QStringLiteral("FittedExplanation")).size(), 2);

  // Moves step 0 of field 0 to position 1. There are still two rows, but they are new widgets, and
  // their explanations are gone because the result no longer matches the plan.
  moveStep(workspace, 0, 0, 1);
  EXPECT_EQ(rowsOf().size(), 2);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(visibleTexts(*view, QStringLiteral("FittedExplanation")).isEmpty());
}
