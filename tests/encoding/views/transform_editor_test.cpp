/*
 * Drives the transform editor through its calls, its buttons and simulated edits, then checks the
 * labels it shows, the transform it hands back and the signals it emits. User code runs in a
 * worker executable behind a SandboxClient, so a run ends later than the call that starts it:
 * tests start a run, wait for runFinished, and only then read the widgets. The client is declared
 * before the editor that uses it, so it is destroyed after it. Buttons and labels are found by
 * their exact French text, so rewording the interface means updating the strings here.
 */
#include "interface/encoding/views/transform_editor.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "await_future.h"
#include "interface/encoding/new_transform.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/views/code_editor.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/theme.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// KELVORA_BIN_DIR has to be a macro holding a string literal, because the path is joined by
// literal concatenation at compile time.
const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

// Matches the whole caption and returns the first button that has it. When none does, the failure
// is recorded without leaving the caller, since a fatal assertion cannot be used in a function
// that returns a value.
QPushButton* button(QWidget& root, const QString& text) {
  for (QPushButton* b : root.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// Texts of the labels a learner would see.
QStringList shownTexts(QWidget& root) {
  QStringList texts;
  // isVisibleTo asks whether the label would show if root were shown, so this works in tests that
  // never call show(). Repeated texts are kept, which lets callers count marks.
  for (QLabel* label : root.findChildren<QLabel*>())
    if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

// Compares whole labels, not parts of them: "1 / 1 test(s) conforme(s)" does not match the same
// summary followed by "· avant la dernière modification".
bool shows(QWidget& root, const QString& text) { return shownTexts(root).contains(text); }

// Replaces all the code through the Scintilla widget rather than setTransform, so the editor meets
// it as a change to the transform it already holds.
void typeCode(TransformEditor& editor, const QString& code) {
  editor.findChild<CodeEditor*>()->scintilla()->setText(code);  // as if typed: emits an edit
}

// The spy counts only signals emitted after it is made, so call this straight after starting a
// run, with no event processing in between. The assertion returns from this helper only: on a
// timeout the failure is recorded and the calling test carries on.
void waitForRun(TransformEditor& editor) {
  QSignalSpy finished(&editor, &TransformEditor::runFinished);
  ASSERT_TRUE(finished.wait(20000));
}

CustomTransform transformWithTests(QString code, std::vector<TransformTest> tests) {
  CustomTransform t;
  // The id is the same for every transform made here, and the version keeps its default, which the
  // version test expects to be 1. A test that needs the editor to see a different transform must
  // change the id itself.
  t.id = QStringLiteral("js-test");
  t.name = QStringLiteral("Longueur");
  t.code = std::move(code);
  t.tests = std::move(tests);
  return t;
}

// Each value appears twice, as the cell and as "age" in its row, so the two agree when the column
// is named "age". The town is constant: row.ville.length is 4 in every row.
std::vector<SandboxItem> rows(const std::vector<Json>& values) {
  std::vector<SandboxItem> items;
  for (const Json& v : values) items.push_back({v, Json{{"age", v}, {"ville", "Lyon"}}});
  return items;
}

}  // namespace

TEST(NewTransform, DefaultCodeCountsCharactersAndWordsInTheSandbox) {
  const CustomTransform t = newCustomTransform(2);
  // The number in the name is one above the argument: 2 gives "Transformation 3".
  EXPECT_EQ(t.name, QStringLiteral("Transformation 3"));
  EXPECT_TRUE(t.id.startsWith(QStringLiteral("js-")));
  EXPECT_EQ(t.version, 1);
  EXPECT_TRUE(t.tests.empty());
  EXPECT_TRUE(t.code.startsWith(
      QStringLiteral("// value : la valeur de la cellule ; row : toute la ligne { colonne: valeur }.\n"
                     "// Rendre un nombre, ou une liste de nombres toujours de la même longueur.\n")));
  // Ids made in the same millisecond stay distinct.
  EXPECT_NE(newCustomTransform(0, {t.id}).id, t.id);

  SandboxClient client(kWorker);
  const TransformRunResult result = awaitFuture(
      client.run(t, {{Json("un deux  trois")}, {Json(nullptr)}, {Json(42)}, {Json(" \t ")}, {Json(true)}}));
  // Each pair is characters, then words. "un deux  trois" has 14 characters counting both inner
  // spaces, yet 3 words, so a double space adds no empty word. Null gives zeros, 42 and true are
  // measured as text, and blanks alone count as 3 characters and no word.
  const std::vector<std::vector<double>> expected{{14, 3}, {0, 0}, {2, 1}, {3, 0}, {4, 1}};
  // Fatal, because the loop indexes outputs by the positions of expected.
  ASSERT_EQ(result.outputs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // An item that failed has no output, and its message sits at the same index in errors. The
    // test must stop here, before the next line dereferences the output.
    ASSERT_TRUE(result.outputs[i]) << i << ": " << result.errors[i].value_or(QString()).toStdString();
    EXPECT_EQ(std::get<std::vector<double>>(*result.outputs[i]), expected[i]) << i;
  }
}

TEST(TransformEditor, RunningChangedCodeTwiceRaisesTheVersionOnce) {
  SandboxClient client(kWorker);
  TransformEditor editor(client);
  QSignalSpy edits(&editor, &TransformEditor::transformEdited);
  editor.setTransform(
      transformWithTests(QStringLiteral("function transform(v) { return v * 2; }"),
                         {{QStringLiteral("t1"), QStringLiteral("2"), {}, QStringLiteral("4")}}));
  editor.runTests();  // unchanged code: same version
  waitForRun(editor);
  EXPECT_EQ(editor.transform().version, 1);
  EXPECT_TRUE(shows(editor, QStringLiteral("1 / 1 test(s) conforme(s)")));

  typeCode(editor, QStringLiteral("function transform(v) { return v * 3; }"));
  EXPECT_EQ(editor.transform().version, 1);  // editing alone does not make a version
  // The first pass runs code that differs from the last code run and raises the version from 1 to
  // 2. The second finds the same code and leaves it at 2.
  for (int i = 0; i < 2; ++i) {
    editor.runTests();
    waitForRun(editor);
  }
  EXPECT_EQ(editor.transform().version, 2);
  EXPECT_TRUE(shows(editor, QStringLiteral("version 2")));
  ASSERT_FALSE(edits.isEmpty());
  // The new version also goes out in the signal, so a listener that stores the transform does not
  // keep the old number.
  EXPECT_EQ(edits.last().at(0).value<CustomTransform>().version, 2);
  // The test still expects 4 for the input 2, and the new code gives 2 * 3 = 6.
  EXPECT_TRUE(shows(editor, QStringLiteral("0 / 1 test(s) conforme(s)")));

  // The same transform echoed back keeps the results; another one starts afresh, and its
  // own snapshot is the code it arrives with.
  editor.setTransform(editor.transform());
  EXPECT_TRUE(shows(editor, QStringLiteral("Attendu 4")));
  CustomTransform other = editor.transform();
  // Only the id changes. Code, tests and version stay equal, so the id alone is what makes the
  // editor drop its results.
  other.id = QStringLiteral("js-autre");
  editor.setTransform(other);
  EXPECT_TRUE(shows(editor, QStringLiteral("pas encore lancé")));
  EXPECT_FALSE(shows(editor, QStringLiteral("0 / 1 test(s) conforme(s)")));
  editor.runTests();
  waitForRun(editor);
  // The code was not edited after it arrived, so running it leaves the version at 2.
  EXPECT_EQ(editor.transform().version, 2);
}

TEST(TransformEditor, TestResultsShowPassFailAndErrors) {
  SandboxClient client(kWorker);
  TransformEditor editor(client);
  // The three tests cover one outcome each: 1 / 4 = 0.25 passes, 2 / 4 = 0.5 misses the expected
  // 0.25, and "boum" throws. Hence one tick and two crosses below.
  editor.setTransform(transformWithTests(
      QStringLiteral("function transform(v, row) {\n"
                     "  if (v === 'boum') throw new Error('valeur interdite');\n"
                     "  log('vu', v, row);\n"
                     "  return v / 4;\n"
                     "}"),
      {{QStringLiteral("a"), QStringLiteral("1"), {}, QStringLiteral("0.25")},
       {QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("{\"x\": 1}"), QStringLiteral("0.25")},
       {QStringLiteral("c"), QStringLiteral("\"boum\""), {}, QStringLiteral("0")}}));
  EXPECT_EQ(shownTexts(editor).count(QStringLiteral("pas encore lancé")), 3);
  editor.runTests();
  waitForRun(editor);
  const QStringList texts = shownTexts(editor);
  EXPECT_EQ(texts.count(QStringLiteral("✓")), 1);
  EXPECT_EQ(texts.count(QStringLiteral("✗")), 2);
  // Results are displayed with a decimal comma, while the test fields hold JSON with a point.
  EXPECT_TRUE(texts.contains(QStringLiteral("0,5")));           // the failing test's output...
  EXPECT_TRUE(texts.contains(QStringLiteral("Attendu 0,25")));  // ...and what was expected
  EXPECT_TRUE(texts.contains(QStringLiteral("valeur interdite")));
  // The match is on the whole label, so "Attendu 0,25" from the second test is not counted here.
  EXPECT_EQ(texts.count(QStringLiteral("Attendu 0")), 0);  // an error shows no expectation
  EXPECT_TRUE(texts.contains(QStringLiteral("1 / 3 test(s) conforme(s)")));
  // Only two lines, because the third test throws before it reaches log. The first test has an
  // empty row text, which reaches the code as {}.
  EXPECT_EQ(editor.logs(), QStringList({QStringLiteral("vu 1 {}"), QStringLiteral("vu 2 {\"x\":1}")}));

  // Editing a test's expected text goes back to the transform.
  QSignalSpy edits(&editor, &TransformEditor::transformEdited);
  // The field is found by its accessible name, which numbers tests from 1: "test 2" is tests[1].
  QLineEdit* expected = nullptr;
  for (QLineEdit* e : editor.findChildren<QLineEdit*>())
    if (e->accessibleName() == QStringLiteral("Attendu (JSON), test 2")) expected = e;
  ASSERT_NE(expected, nullptr);
  // Selecting first makes the typed text replace "0.25" instead of being inserted into it.
  expected->selectAll();
  QTest::keyClicks(expected, QStringLiteral("0.5"));
  ASSERT_FALSE(edits.isEmpty());
  // Typing can emit once per key, so only the last signal is sure to hold the full "0.5".
  EXPECT_EQ(edits.last().at(0).value<CustomTransform>().tests[1].expected, QStringLiteral("0.5"));

  // An unreadable value fails the whole run with its message.
  button(editor, QStringLiteral("Test vide"))->click();
  // The click has just appended a test, so back() is the new one and the three earlier tests
  // remain readable. The copy keeps its id, so it goes back as the same transform.
  CustomTransform broken = editor.transform();
  broken.tests.back().value = QStringLiteral("{oups");
  editor.setTransform(broken);
  editor.runTests();
  waitForRun(editor);
  EXPECT_EQ(editor.error(), QStringLiteral("Valeur : JSON invalide ({oups)"));
  EXPECT_TRUE(shows(editor, QStringLiteral("<b>Erreur :</b> Valeur : JSON invalide ({oups)")));
}

TEST(TransformEditor, ResultsOfOlderCodeAreMarkedThenClearedByAFailedRun) {
  SandboxClient client(kWorker);
  TransformEditor editor(client);
  editor.setTransform(
      transformWithTests(QStringLiteral("function transform(v) {\n  return v * 2;\n}"),
                         {{QStringLiteral("a"), QStringLiteral("1"), {}, QStringLiteral("2")},
                          {QStringLiteral("b"), QStringLiteral("2"), {}, QStringLiteral("4")}}));
  editor.setAssociatedColumn(QStringLiteral("age"), rows({Json(1), Json(2)}));
  editor.runTests();
  waitForRun(editor);
  editor.tryFirstRows();
  waitForRun(editor);
  // Both ticks belong to the tests (1 gives 2, 2 gives 4). The trial rows add none, or the count
  // would be higher.
  EXPECT_EQ(shownTexts(editor).count(QStringLiteral("✓")), 2);
  EXPECT_TRUE(shows(editor, QStringLiteral("2 / 2 test(s) conforme(s)")));

  // Edited: the results stay, said to be those of the previous code.
  typeCode(editor, QStringLiteral("function transform(v) {\n  const x = 1;\n  return v *+* 2;\n}"));
  EXPECT_TRUE(shows(editor, QStringLiteral("2 / 2 test(s) conforme(s) · avant la dernière modification")));

  // Run and broken: no mark, summary or trial of the older code beside the error, which gives
  // the line in French, and the cursor is on that line.
  editor.runTests();
  waitForRun(editor);
  EXPECT_TRUE(editor.error().startsWith(QStringLiteral("Erreur de syntaxe, ligne 3 : ")))
      << editor.error().toStdString();
  const QStringList texts = shownTexts(editor);
  EXPECT_EQ(texts.count(QStringLiteral("✓")), 0);
  EXPECT_EQ(texts.count(QStringLiteral("pas encore lancé")), 2);
  // Joined into one string to search inside labels, since contains on the list would miss a
  // summary with extra words around it.
  EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("conforme"))) << texts.join('\n').toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("Sur les données (colonne « age »)")));
  int line = -1, index = -1;
  editor.findChild<CodeEditor*>()->scintilla()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);  // from 0
}

// The view echoes every edit back into the editor; the results and the trial rows, which the
// edit does not change, stay as drawn instead of being built again at every key.
TEST(TransformEditor, EchoOfAnEditKeepsResultsAndTrialAsDrawn) {
  SandboxClient client(kWorker);
  TransformEditor editor(client);
  editor.show();
  // The slot runs inside the emission, so setTransform is re-entered while the editor is still
  // handling the edit. It is given the same id, which marks it as an echo.
  QObject::connect(&editor, &TransformEditor::transformEdited, &editor,
                   [&editor](const CustomTransform& edited) { editor.setTransform(edited); });
  editor.setTransform(
      transformWithTests(QStringLiteral("function transform(v) {\n  return v * 2;\n}"),
                         {{QStringLiteral("a"), QStringLiteral("1"), {}, QStringLiteral("2")}}));
  editor.setAssociatedColumn(QStringLiteral("age"), rows({Json(1), Json(2)}));
  editor.runTests();
  waitForRun(editor);
  editor.tryFirstRows();
  waitForRun(editor);
  // A QPointer becomes null when its label is destroyed. That reveals a rebuild even if the new
  // label shows the same text, which a comparison of texts would miss.
  const QPointer<QLabel> mark = editor.findChild<QLabel*>(QStringLiteral("ResultBadge"));
  const QPointer<QLabel> output = editor.findChild<QLabel*>(QStringLiteral("TrialOutput"));
  ASSERT_FALSE(mark.isNull());
  ASSERT_FALSE(output.isNull());
  QTest::keyClicks(editor.findChild<CodeEditor*>()->scintilla()->viewport(), QStringLiteral("  "));
  // Widgets released with deleteLater survive until this event is delivered. Without the flush,
  // the pointers could stay non-null after a rebuild and the checks below would prove nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(editor.transform().code.contains(QStringLiteral("  ")));
  EXPECT_FALSE(mark.isNull());
  EXPECT_FALSE(output.isNull());
  EXPECT_TRUE(shows(editor, QStringLiteral("1 / 1 test(s) conforme(s) · avant la dernière modification")));
  // Another transform starts over.
  CustomTransform other = editor.transform();
  other.id = QStringLiteral("js-autre");
  editor.setTransform(other);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();  // the new cells are shown by a queued call
  EXPECT_TRUE(output.isNull());
  EXPECT_TRUE(shows(editor, QStringLiteral("pas encore lancé")));
}

TEST(TransformEditor, TrialListsOutputsAndErrorsOfTheFirstRows) {
  SandboxClient client(kWorker);
  TransformEditor editor(client);
  editor.setTransform(
      transformWithTests(QStringLiteral("function transform(v, row) {\n"
                                        "  if (typeof v !== 'number') throw new Error('pas un nombre');\n"
                                        "  return [v, row.ville.length];\n"
                                        "}"),
                         {}));
  std::vector<Json> values;
  // Ten rows: 0, "x", null, then 30 to 90. Both "x" and null throw, since typeof null is 'object',
  // which gives the two errors counted below. The eighth row holds 70, so its output is [70 ; 4].
  for (int i = 0; i < 10; ++i) values.push_back(i == 1 ? Json("x") : i == 2 ? Json(nullptr) : Json(i * 10));
  editor.setAssociatedColumn(QStringLiteral("age"), rows(values));
  editor.tryFirstRows();
  waitForRun(editor);
  const QStringList texts = shownTexts(editor);
  EXPECT_TRUE(texts.contains(QStringLiteral("Sur les données (colonne « age »)")));
  EXPECT_TRUE(texts.contains(QStringLiteral("8")));
  EXPECT_FALSE(texts.contains(QStringLiteral("9")));  // 8 rows, no more
  EXPECT_TRUE(texts.contains(QStringLiteral("[70 ; 4]")));
  EXPECT_TRUE(texts.contains(QStringLiteral("« x »")));
  EXPECT_TRUE(texts.contains(QStringLiteral("∅ (manquante)")));
  EXPECT_EQ(texts.count(QStringLiteral("✗ pas un nombre")), 2);
  // Errors of single rows are listed beside those rows and do not make the run itself fail.
  EXPECT_TRUE(editor.error().isEmpty());

  // "Depuis la ligne 1" turns row 1 into a test.
  button(editor, QStringLiteral("Depuis la ligne 1"))->click();
  ASSERT_EQ(editor.transform().tests.size(), 1u);
  const TransformTest& test = editor.transform().tests[0];
  EXPECT_EQ(test.value, QStringLiteral("0"));
  EXPECT_EQ(test.row, QStringLiteral("{\"age\":0,\"ville\":\"Lyon\"}"));
  // The expected text starts as 0, not as the output [0 ; 4] that the trial gave for this row.
  EXPECT_EQ(test.expected, QStringLiteral("0"));
  EXPECT_TRUE(test.id.startsWith(QLatin1Char('t')));
}

TEST(TransformEditor, ButtonsFollowTestsColumnRowsAndRuns) {
  SandboxClient client(kWorker);
  TransformEditor editor(client);
  editor.setTransform(transformWithTests(QStringLiteral("function transform(v) { while (true) {} }"), {}));
  QPushButton* runTests = button(editor, QStringLiteral("Lancer les tests"));
  QPushButton* trial = button(editor, QStringLiteral("Essayer sur les 8 premières lignes"));
  QPushButton* fromRow = button(editor, QStringLiteral("Depuis la ligne 1"));
  QPushButton* stop = button(editor, QStringLiteral("Interrompre"));
  EXPECT_FALSE(runTests->isEnabled());  // no test
  EXPECT_FALSE(trial->isEnabled());     // no column
  EXPECT_EQ(trial->toolTip(), QStringLiteral("Associez la transformation à une colonne"));
  EXPECT_FALSE(fromRow->isEnabled());
  EXPECT_TRUE(
      shows(editor, QStringLiteral("Aucun test : ajoutez-en pour vérifier le code sur des cas connus.")));

  button(editor, QStringLiteral("Test vide"))->click();
  ASSERT_EQ(editor.transform().tests.size(), 1u);
  EXPECT_EQ(editor.transform().tests[0].value, QStringLiteral("0"));
  EXPECT_EQ(editor.transform().tests[0].row, QStringLiteral("{}"));
  EXPECT_TRUE(runTests->isEnabled());
  // A column without rows is enough for the trial button, but not for making a test from row 1.
  editor.setAssociatedColumn(QStringLiteral("age"), {});
  EXPECT_TRUE(trial->isEnabled());
  EXPECT_TRUE(trial->toolTip().isEmpty());
  EXPECT_FALSE(fromRow->isEnabled());  // no table rows
  editor.setAssociatedColumn(QStringLiteral("age"), rows({Json(1)}));
  EXPECT_TRUE(fromRow->isEnabled());

  // An endless loop, interrupted by hand.
  trial->click();
  // Checked before any event is processed: the click itself must switch the editor to its running
  // state.
  EXPECT_TRUE(editor.running());
  EXPECT_FALSE(runTests->isEnabled());
  EXPECT_FALSE(trial->isEnabled());
  EXPECT_TRUE(stop->isVisibleTo(&editor));
  EXPECT_TRUE(shows(editor, QStringLiteral("Exécution…")));
  QSignalSpy finished(&editor, &TransformEditor::runFinished);
  // The timer can fire only while the wait below runs the event loop, so it has to be set first.
  QTimer::singleShot(300, stop, &QPushButton::click);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(editor.running());
  EXPECT_EQ(editor.error(), QStringLiteral("Exécution interrompue."));
  EXPECT_TRUE(runTests->isEnabled());
  EXPECT_TRUE(trial->isEnabled());
  EXPECT_FALSE(stop->isVisibleTo(&editor));
  EXPECT_FALSE(shows(editor, QStringLiteral("Exécution…")));
  // The client must be free again too, or the next run would find it occupied.
  EXPECT_FALSE(client.busy());
}

// Renders the editor as a learner sees it, in both themes, into the temporary folder
// (kelvora-transform-editor-{resultats,en-cours,interrompu}-{sombre,clair}.png), and checks
// that it fits its width and that no button is narrower than its text.
TEST(TransformEditor, RendersInBothThemesWithoutCutText) {
  // Fonts come before any widget is built, since the widths checked below depend on them.
  installApplicationFonts();
  SandboxClient client(kWorker);
  // The folder and its pictures are deleted when this object goes out of scope at the end of the
  // test.
  const QTemporaryDir pictures;
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    applyTheme(theme);
    // Inside a page of the window's background, as the encoding view shows it.
    QWidget page;
    page.setObjectName(QStringLiteral("ContentPage"));
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 24, 24, 24);
    // Adding it to the layout makes page its parent, so page deletes it at the end of each pass,
    // while the client lives on for the next theme.
    auto* editorWidget = new TransformEditor(client);
    layout->addWidget(editorWidget);
    TransformEditor& editor = *editorWidget;
    CustomTransform t = newCustomTransform(0);
    t.name = QStringLiteral("Longueur du commentaire");
    t.code = QStringLiteral(
        "// value : la valeur de la cellule ; row : toute la ligne { colonne: valeur }.\n"
        "// Rendre un nombre, ou une liste de nombres toujours de la même longueur.\n"
        "function transform(value, row) {\n"
        "  const text = value === null ? \"\" : String(value);\n"
        "  log(\"mots\", text.split(/\\s+/).length);\n"
        "  if (text === \"boum\") throw new Error(\"texte refusé\");\n"
        "  return [text.length, row.note / 5];\n"
        "}\n");
    // Chosen to put all three outcomes in one picture: "très bien" gives [9, 1] and passes,
    // "moyen" gives [5, 0.6] against 0.5, and "boum" throws.
    t.tests = {{QStringLiteral("t1"), QStringLiteral("\"très bien\""), QStringLiteral("{\"note\": 5}"),
                QStringLiteral("[9, 1]")},
               {QStringLiteral("t2"), QStringLiteral("\"moyen\""), QStringLiteral("{\"note\": 3}"),
                QStringLiteral("[5, 0.5]")},
               {QStringLiteral("t3"), QStringLiteral("\"boum\""), QStringLiteral("{\"note\": 1}"),
                QStringLiteral("[4, 0.2]")}};
    editor.setTransform(t);
    std::vector<SandboxItem> items;
    const char* comments[] = {"Livraison rapide, produit conforme", "moyen", "boum", "Très déçu", "parfait"};
    for (int i = 0; i < 5; ++i)
      items.push_back({Json(comments[i]), Json{{"avis", comments[i]}, {"note", 5 - i}}});
    // The code turns null into an empty text, so this row gives [0, 0.4] rather than an error.
    items.push_back({Json(nullptr), Json{{"avis", nullptr}, {"note", 2}}});
    editor.setAssociatedColumn(QStringLiteral("avis"), items);
    editor.runTests();
    waitForRun(editor);
    editor.tryFirstRows();
    waitForRun(editor);
    const auto render = [&](const QString& state, int width) {
      page.resize(width, 400);
      page.show();
      QCoreApplication::processEvents();
      // The first resize lets the content settle at this width, then the height is taken from it.
      // heightForWidth returns -1 when the layout's height does not depend on its width, and the
      // minimum height then takes over.
      page.resize(width, std::max(page.heightForWidth(width), page.minimumSizeHint().height()));
      QCoreApplication::processEvents();
      const QString file =
          pictures.filePath(QStringLiteral("transform-editor-%1-%2.png").arg(state, themeName(theme)));
      EXPECT_TRUE(page.grab().save(file)) << file.toStdString();
      // A minimum width above the page's would mean that the content cannot fit.
      EXPECT_LE(page.minimumSizeHint().width(), width) << state.toStdString();
      for (QPushButton* b : editor.findChildren<QPushButton*>()) {
        // Hidden buttons, such as the one that interrupts when nothing runs, are not laid out, so
        // their width says nothing.
        if (!b->isVisibleTo(&editor)) continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      }
    };
    render(QStringLiteral("resultats"), 820);
    // A narrow column while an endless loop runs, then its interruption.
    typeCode(editor, QStringLiteral("function transform(value, row) {\n  while (true) {}\n}\n"));
    // Not waited for: the loop never returns by itself, so the picture is taken while the run is
    // still going.
    editor.tryFirstRows();
    render(QStringLiteral("en-cours"), 560);
    QSignalSpy finished(&editor, &TransformEditor::runFinished);
    editor.interrupt();
    ASSERT_TRUE(finished.wait(10000));
    render(QStringLiteral("interrompu"), 560);
  }
  // The theme applies to the whole application and the loop ends on clair, so this keeps it from
  // carrying over into later tests.
  applyTheme(Theme::sombre);
}
