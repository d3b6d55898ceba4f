// The encoding view: its fields, steps, transforms and trace, and how it looks.
#include "encoding/views/encoding_view_fixture.h"

using namespace kelvora;
using namespace kelvora::encoding_view_test;

TEST_F(EncodingViewTest, SecondAndThirdEncodingsAreNumberedAndRemovalKeepsTheLastFieldIgnored) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
          field("ile", FieldRole::input, {step(StepType::oneHot)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  ASSERT_EQ(selectedField(), "bec");
  EXPECT_TRUE(visibleTexts(*view, QStringLiteral("FieldChain"))
                  .contains(QStringLiteral("brut → Compléter → Standardiser")));

  buttonByText(*view, QStringLiteral("Second encodage"))->click();
  EXPECT_EQ(fieldsOf(workspace.encoding()),
            QStringList({"bec (1):input", "bec (2):input", "ile:input", "espece:target"}));
  EXPECT_EQ(selectedField(), "bec (2)");
  EXPECT_EQ(find<QLabel>("FieldHeading")->text(), "bec (2)");
  EXPECT_TRUE(workspace.encoding().fields[1].steps.empty());
  // From the first one again: the smallest free number is 3, placed right after it.
  selectField("bec (1)");
  buttonByText(*view, QStringLiteral("Second encodage"))->click();
  EXPECT_EQ(fieldsOf(workspace.encoding()),
            QStringList({"bec (1):input", "bec (3):input", "bec (2):input", "ile:input", "espece:target"}));
  // A target has no second encoding.
  selectField("espece");
  EXPECT_EQ(buttonByName(*view, QStringLiteral("Second encodage")), nullptr);

  // Removing while another field reads the column deletes; the last one becomes ignored.
  selectField("bec (2)");
  buttonByText(*view, QStringLiteral("Retirer"))->click();
  EXPECT_EQ(fieldsOf(workspace.encoding()),
            QStringList({"bec (1):input", "bec (3):input", "ile:input", "espece:target"}));
  selectField("bec (1)");
  buttonByText(*view, QStringLiteral("Retirer"))->click();
  selectField("bec (3)");
  buttonByText(*view, QStringLiteral("Retirer"))->click();
  EXPECT_EQ(fieldsOf(workspace.encoding()), QStringList({"bec (3):ignore", "ile:input", "espece:target"}));
  EXPECT_TRUE(workspace.encoding().fields[0].steps.empty());
  // An ignored field leaves the list, and the selection falls on the first used field.
  EXPECT_EQ(fieldButton("bec (3)"), nullptr);
  EXPECT_EQ(selectedField(), "ile");
}

// A clip's bounds are written the French way and read with a comma or a point; a text that is
// no number is put back with a word.
TEST_F(EncodingViewTest, ClipBoundsReadACommaOrAPointAndRefuseTextsVisibly) {
  StepSpec clip = step(StepType::clip);
  clip.min = -2.5;
  clip.max = 3;
  start({Task::classification,
         {field("masse", FieldRole::input, {clip}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  selectField("masse");
  const auto bound = [&](const char* name) {
    QCoreApplication::processEvents();
    for (QLineEdit* edit : view->findChildren<QLineEdit*>())
      if (edit->accessibleName() == QLatin1String(name) && edit->isVisibleTo(view.get())) return edit;
    ADD_FAILURE() << "no field " << name;
    return static_cast<QLineEdit*>(nullptr);
  };
  ASSERT_TRUE(bound("min"));
  EXPECT_EQ(bound("min")->text(), QStringLiteral("-2,5"));
  for (const auto& [typed, stored, shown] :
       {std::tuple{"0.25", 0.25, "0,25"}, std::tuple{"-1,5", -1.5, "-1,5"}}) {
    QLineEdit* min = bound("min");
    min->setText(QString::fromUtf8(typed));
    emit min->editingFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.encoding().fields[0].steps[0].min, stored) << typed;
    EXPECT_EQ(bound("min")->text(), QString::fromUtf8(shown)) << typed;
  }
  QLineEdit* max = bound("max");
  max->setText(QStringLiteral("trois"));
  emit max->editingFinished();
  EXPECT_EQ(workspace.encoding().fields[0].steps[0].max, 3);
  EXPECT_EQ(max->text(), QStringLiteral("3"));
  EXPECT_TRUE(max->property("refused").toBool());
  EXPECT_EQ(max->toolTip(), QStringLiteral("« trois » refusé : il faut un nombre."));
}

TEST_F(EncodingViewTest, RegressionTargetOffersOnlyInvertibleSteps) {
  start({Task::regression,
         {field("bec", FieldRole::input, {step(StepType::standardize)}),
          field("masse", FieldRole::target, {step(StepType::number), step(StepType::standardize)})},
         RowErrorPolicy::drop});
  const auto enabledTypes = [&] {
    QStringList types;
    auto* list = find<QComboBox>("AddStepList");
    auto* model = qobject_cast<QStandardItemModel*>(list->model());
    for (int i = 0; i < list->count(); ++i)
      if (model->item(i)->isEnabled()) types << list->itemData(i).toString();
    return types;
  };
  QStringList all;
  for (const StepTypeInfo& info : stepCatalogue()) all << stepTypeName(info.type);
  EXPECT_EQ(find<QComboBox>("AddStepList")->accessibleName(), QStringLiteral("Étape à ajouter"));
  EXPECT_EQ(enabledTypes(), all);
  selectField("masse");
  EXPECT_EQ(enabledTypes(), QStringList({"number", "standardize", "minmax", "log1p"}));
  EXPECT_TRUE(visibleTexts(*view).contains(
      QStringLiteral("Cible de régression : seules les étapes réversibles sont permises.")));
  chooseStep(StepType::impute);
  EXPECT_FALSE(buttonByText(*view, QStringLiteral("Ajouter l’étape"))->isEnabled());
  chooseStep(StepType::log1p);
  EXPECT_TRUE(buttonByText(*view, QStringLiteral("Ajouter l’étape"))->isEnabled());
  EXPECT_FALSE(addStep(workspace, 1, StepType::impute).added);  // refused even when asked directly
  EXPECT_EQ(workspace.encoding().fields[1].steps.size(), 2u);
}

TEST_F(EncodingViewTest, CustomStepCreatesATransformThatCannotBeDeletedWhileUsed) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::standardize)}),
          field("ile", FieldRole::input, {step(StepType::oneHot)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  view->showTab(QStringLiteral("js"));
  buttonByText(*view, QStringLiteral("Nouvelle"))->click();  // an unused one first: "Transformation 1"
  ASSERT_EQ(workspace.transforms().size(), 1u);
  EXPECT_EQ(editor()->transform().id, workspace.transforms()[0].id);
  view->showTab(QStringLiteral("etapes"));
  selectField("ile");
  addStepOfType(StepType::custom);

  ASSERT_EQ(workspace.transforms().size(), 2u);
  const CustomTransform& created = workspace.transforms()[1];
  EXPECT_EQ(created.name, QStringLiteral("Transformation 2"));
  EXPECT_EQ(workspace.encoding().fields[1].steps.back().transformId, created.id);
  EXPECT_EQ(tab(), QStringLiteral("js"));
  EXPECT_TRUE(buttonByName(*find<QWidget>("TransformsTab"), created.name)->isChecked());
  EXPECT_FALSE(
      buttonByName(*find<QWidget>("TransformsTab"), QStringLiteral("Transformation 1"))->isChecked());
  EXPECT_EQ(find<QTabBar>("EncodingTabs")->tabText(1), QStringLiteral("Transformations JavaScript (2)"));
  EXPECT_EQ(editor()->transform().id, created.id);
  EXPECT_TRUE(visibleTexts(*view).contains(QStringLiteral("v1 · 0 test(s) · utilisée")));
  EXPECT_EQ(buttonByName(*view, QStringLiteral("Supprimer Transformation 2")), nullptr);
  EXPECT_FALSE(deleteTransform(workspace, created.id));  // refused while the step exists
  EXPECT_EQ(workspace.transforms().size(), 2u);
  ASSERT_NE(buttonByName(*view, QStringLiteral("Supprimer Transformation 1")), nullptr);

  // The editor edits the workspace's transform; the chain shows the custom step as JS.
  auto* name = editor()->findChild<QLineEdit*>(QStringLiteral("TransformName"));
  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("Longueur"));
  EXPECT_EQ(workspace.transforms()[1].name, QStringLiteral("Longueur"));
  view->showTab(QStringLiteral("etapes"));
  EXPECT_TRUE(
      visibleTexts(*view, QStringLiteral("FieldChain")).contains(QStringLiteral("brut → One-hot → JS")));

  // Without the step, the transform can go.
  QCoreApplication::processEvents();
  QList<QPushButton*> deletes;
  for (QPushButton* b : view->findChildren<QPushButton*>())
    if (b->accessibleName() == QStringLiteral("Supprimer l’étape") && b->isVisibleTo(view.get()))
      deletes << b;
  ASSERT_EQ(deletes.size(), 2);
  deletes.last()->click();
  view->showTab(QStringLiteral("js"));
  QPushButton* remove = buttonByName(*view, QStringLiteral("Supprimer Longueur"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_EQ(workspace.transforms().size(), 1u);
  EXPECT_EQ(find<QTabBar>("EncodingTabs")->tabText(1), QStringLiteral("Transformations JavaScript (1)"));
}

TEST(ExpectedTraceOutput, ToleranceIsOneMillionthOfTheExpectedValue) {
  // Builds a trace of two entries, the raw value and one step that ends on v. The check compares
  // the last entry with the expected text.
  const auto traceEnding = [](CellValue v) {
    return std::vector<TraceEntry>{{QStringLiteral("Valeur d’origine"), {}, CellValue::ofText("x"), {}},
                                   {QStringLiteral("Standardiser"), {}, std::move(v), {}}};
  };
  // An empty matches means that no check at all is expected, which is the case of a blank text.
  struct Case {
    CellValue value;
    const char* expected;
    std::optional<bool> matches;
  } cases[] = {
      {CellValue::ofNumber(0.5), "0.5000004", true},
      {CellValue::ofNumber(0.5), "0.500002", false},
      {CellValue::ofNumber(2000000), "2000001", true},  // relative to |expected| above 1
      {CellValue::ofNumber(2000000), "2000003", false},
      {CellValue::ofVector({1, 0}), "[1, 0, 0]", false},
      {CellValue::ofVector({1, 0, 0}), "[1, 0, 0.0000001]", true},
      {CellValue::ofNumber(1), "[1]", false},
      {CellValue::ofNumber(1), "   ", std::nullopt},
  };
  // Near 0.5 the allowed gap is 1e-6, so 4e-7 passes and 2e-6 does not. Near two million it grows
  // to about 2, so a gap of 1 passes and a gap of 3 does not. Vectors must also have the same
  // length, and a number never equals a list of one number.
  for (const Case& c : cases) {
    const auto check = checkExpected(QString::fromUtf8(c.expected), traceEnding(c.value));
    ASSERT_EQ(check.has_value(), c.matches.has_value()) << c.expected;
    if (check) EXPECT_EQ(check->matches, *c.matches) << c.expected;
  }
  // Messages write vectors with " ; " between the values, while the learner types JSON with
  // commas.
  EXPECT_EQ(checkExpected("0.5000004", traceEnding(CellValue::ofNumber(0.5)))->message,
            QStringLiteral("Sortie conforme à l’attendu (tolérance 10⁻⁶)."));
  EXPECT_EQ(checkExpected("[1, 0, 0]", traceEnding(CellValue::ofVector({1, 0})))->message,
            QStringLiteral("Différent : obtenu [1 ; 0], attendu [1 ; 0 ; 0]."));
  // A text that is not complete JSON gives a message with examples instead of an exception,
  // because it may still be in the middle of being typed.
  EXPECT_EQ(checkExpected("[1, 0", traceEnding(CellValue::ofVector({1, 0})))->message,
            QStringLiteral("Sortie attendue : JSON invalide, par exemple 0.5 ou [1, 0, 0]."));
  // A trace that ended on an error never matches.
  std::vector<TraceEntry> failed = traceEnding(CellValue::ofNumber(0.5));
  failed.back().value.reset();
  failed.back().error = QStringLiteral("« x » n’est pas un nombre");
  EXPECT_FALSE(checkExpected("0.5", failed)->matches);
  // Without any trace entry there is nothing to compare, so no check is returned, unlike the trace
  // that ended on an error.
  EXPECT_FALSE(checkExpected("0.5", {}).has_value());
}

// A script placed after other steps receives their output, not the raw cell: its step says so,
// with the number of values it replaces once they are known.
TEST(CustomStepInput, NamesTheStepWhoseOutputTheScriptReplaces) {
  CustomTransform words = newCustomTransform(0);
  words.name = QStringLiteral("Longueurs");
  StepSpec script = step(StepType::custom);
  script.transformId = words.id;
  // This step refers to a transform that is not in the list given to the function. It still gets a
  // note, because the note speaks of the step before it.
  StepSpec lost = step(StepType::custom);
  lost.transformId = QStringLiteral("js-absent");
  FittedField fitted;
  fitted.steps.resize(3);
  // The number of names of a fitted step is the number of values it puts out, and this is where
  // the "50 nombres" of the expected note come from.
  fitted.steps[0].names = QStringList(50, QStringLiteral("mot"));
  const QString bag = stepLabel(StepType::bagOfWords);
  struct Case {
    std::vector<StepSpec> steps;
    int index;
    const FittedField* fitted;
    QString expected;  // empty: no note
  } cases[] = {
      {{script, step(StepType::standardize)}, 0, nullptr, {}},  // the first step has the raw cell
      {{step(StepType::bagOfWords), step(StepType::standardize)}, 1, nullptr, {}},
      {{step(StepType::bagOfWords), script},
       1,
       nullptr,
       QStringLiteral(
           "Reçoit la sortie de l’étape 1 « %1 », pas la valeur brute : ce que rend le script la "
           "remplace.")
           .arg(bag)},
      {{step(StepType::bagOfWords), script},
       1,
       &fitted,
       QStringLiteral("Reçoit les 50 nombres de l’étape 1 « %1 », pas la valeur brute : ce que rend le "
                      "script les remplace.")
           .arg(bag)},
      {{step(StepType::bagOfWords), script, lost},
       2,
       nullptr,
       QStringLiteral(
           "Reçoit la sortie de l’étape 2 « Longueurs », pas la valeur brute : ce que rend le "
           "script la remplace.")},
  };
  // In the last case the step before is itself a script, so the note calls it by the transform's
  // name, "Longueurs", rather than by the label of its type.
  for (const Case& c : cases) {
    const FieldSpec f = field("avis", FieldRole::input, c.steps);
    EXPECT_EQ(customStepInputText(f, c.index, {words}, c.fitted), c.expected) << c.index;
  }
}

// The editor's trial feeds the raw cell; where the chain gives the script something else, the
// editor says so and leads to the trace of that field, whose entries show the real input.
TEST_F(EncodingViewTest, TrialOfAChainedScriptSaysWhatItFeedsAndLeadsToTheTrace) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::standardize)}),
          field("ile", FieldRole::input, {step(StepType::bagOfWords)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  selectField("ile");
  addStepOfType(StepType::custom);
  ASSERT_EQ(tab(), QStringLiteral("js"));
  auto* note = find<QFrame>("TrialInputNote");
  ASSERT_TRUE(note->isVisibleTo(view.get()));
  EXPECT_EQ(
      find<QLabel>("TrialInputText")->text(),
      QStringLiteral("Cet essai donne au script la valeur brute de la colonne « ile ». Dans la chaîne de "
                     "« ile », il reçoit la sortie de l’étape 1 « %1 ».")
          .arg(stepLabel(StepType::bagOfWords)));

  // In the step list, the script's step tells what it replaces, and how much once fitted.
  view->showTab(QStringLiteral("etapes"));
  EXPECT_TRUE(visibleTexts(*view, QStringLiteral("CustomStepInput"))
                  .value(0)
                  .startsWith(QStringLiteral("Reçoit la sortie de l’étape 1 « ")));
  applyAndWait();
  const FittedField* fitted = nullptr;
  for (const FittedField& f : workspace.encode().result->fitted->fields)
    if (f.label == QStringLiteral("ile")) fitted = &f;
  ASSERT_NE(fitted, nullptr);
  ASSERT_TRUE(fitted->steps[0].names.has_value());
  EXPECT_TRUE(
      visibleTexts(*view, QStringLiteral("CustomStepInput"))
          .value(0)
          .startsWith(
              QStringLiteral("Reçoit les %1 nombres de l’étape 1 « ").arg(fitted->steps[0].names->size())));

  // From the editor, the trace of the field that runs the script.
  selectField("bec");
  view->showTab(QStringLiteral("js"));
  auto* panel = find<TracePanel>("TracePanel");
  QSignalSpy traced(panel, &TracePanel::traceFinished);
  find<QPushButton>("ChainTraceButton")->click();
  EXPECT_EQ(tab(), QStringLiteral("etapes"));
  EXPECT_EQ(selectedField(), QStringLiteral("ile"));
  if (traced.isEmpty()) ASSERT_TRUE(traced.wait(10000));
  EXPECT_EQ(visibleTexts(*view, QStringLiteral("TraceValue")).size(), 3);  // raw, words, script

  // First in its chain, the script has the raw cell: nothing to tell.
  moveStep(workspace, 1, 1, 0);
  view->showTab(QStringLiteral("js"));
  EXPECT_FALSE(find<QFrame>("TrialInputNote")->isVisibleTo(view.get()));
  view->showTab(QStringLiteral("etapes"));
  EXPECT_TRUE(visibleTexts(*view, QStringLiteral("CustomStepInput")).isEmpty());
}

TEST_F(EncodingViewTest, TraceFollowsOneRowAndChecksTheExpectedOutput) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::minmax)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  EXPECT_FALSE(find<QPushButton>("TraceButton")->isEnabled());  // nothing fitted yet
  applyAndWait();
  ASSERT_TRUE(find<QPushButton>("TraceButton")->isEnabled());
  find<QSpinBox>("TraceRow")->setValue(1);
  traceAndWait();
  const QStringList values = visibleTexts(*view, QStringLiteral("TraceValue"));
  ASSERT_EQ(values.size(), 2);
  EXPECT_TRUE(visibleTexts(*view).contains(QStringLiteral("Départ · Valeur d’origine")));
  EXPECT_TRUE(visibleTexts(*view).contains(QStringLiteral("Étape 1 · Ramener entre 0 et 1")));
  // Row 1 holds the smallest beak; the training minimum may be higher, so read the value the
  // encoding gave that row: the trace ends on it.
  const EncodeResult& result = *workspace.encode().result;
  const auto at = std::find(result.sourceRows.begin(), result.sourceRows.end(), 0);
  ASSERT_NE(at, result.sourceRows.end());
  const double got = result.data->inputRow(size_t(at - result.sourceRows.begin()))[0];
  EXPECT_EQ(values.back(), formatValue(got));
  auto* expected = find<QLineEdit>("ExpectedOutput");
  auto* message = find<QLabel>("ExpectedMessage");
  expected->setText(QString::number(got + 4e-7, 'g', 12));
  EXPECT_EQ(message->text(), QStringLiteral("Sortie conforme à l’attendu (tolérance 10⁻⁶)."));
  expected->setText(QStringLiteral("[1, 0, 0]"));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("Différent : obtenu ")));
}

// Typing in the transform editor edits the workspace at every key. The first key makes the
// encoding stale (its code is part of what was encoded) and the report says so; the next keys
// leave the report as drawn, until something it shows changes.
// Picking a field keeps the list's buttons (only the checks move), so the page stays where it
// is rather than jumping while the list is rebuilt.
TEST_F(EncodingViewTest, PickingAFieldKeepsTheListInPlace) {
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::impute)}),
          field("ile", FieldRole::input, {step(StepType::oneHot)}), field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  QPushButton* ile = fieldButton(QStringLiteral("ile"));
  ASSERT_NE(ile, nullptr);
  // Becomes null if the list is rebuilt and this button destroyed, which is how the test tells
  // moved checks from new buttons.
  const QPointer<QPushButton> kept(ile);
  selectField(QStringLiteral("ile"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(kept.isNull());
  EXPECT_EQ(selectedField(), QStringLiteral("ile"));
  selectField(QStringLiteral("bec"));
  EXPECT_EQ(selectedField(), QStringLiteral("bec"));
  EXPECT_FALSE(kept.isNull());
}

// Renders the view as a learner sees it, both tabs and both themes, at the content widths of
// a 1480- and a 1100-pixel window, into the temporary folder
// (kelvora-encoding-view-{etapes,js}-{sombre,clair}-{largeur}.png), and checks that no
// visible button is narrower than its text.
TEST_F(EncodingViewTest, RendersBothTabsInBothThemesWithoutCutButtons) {
  installApplicationFonts();
  StepSpec mode = step(StepType::impute);
  mode.strategy = ImputeStrategy::mode;
  start({Task::classification,
         {field("bec", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
          field("ile", FieldRole::input, {mode, step(StepType::oneHot)}),
          field("masse", FieldRole::input, {step(StepType::log1p), step(StepType::clip)}),
          field("espece", FieldRole::target)},
         RowErrorPolicy::drop});
  applyAndWait();
  traceAndWait();
  find<QLineEdit>("ExpectedOutput")->setText(QStringLiteral("0.5"));
  selectField("masse");
  addStepOfType(StepType::custom);
  const QTemporaryDir pictures;
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    applyTheme(theme);
    refreshButtonIcons(view.get());  // as the window does on a theme change
    for (int width : {1132, 988}) {
      for (const QString& tab : {QStringLiteral("etapes"), QStringLiteral("js")}) {
        view->showTab(tab);
        view->resize(width, 800);
        QCoreApplication::processEvents();
        view->resize(width, std::max(800, view->sizeHint().height()));
        QCoreApplication::processEvents();
        const QString file = pictures.filePath(
            QStringLiteral("encoding-view-%1-%2-%3.png").arg(tab, themeName(theme)).arg(width));
        EXPECT_TRUE(view->grab().save(file));
        EXPECT_LE(view->minimumSizeHint().width(), width) << tab.toStdString();
        for (QPushButton* b : view->findChildren<QPushButton*>())
          if (b->isVisibleTo(view.get()) && !b->text().isEmpty())
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " " << width;
      }
    }
  }
  applyTheme(Theme::sombre);
}
