// The section of models saved on their own, over the real store and the real sandbox: one line
// per saved model with its name, task and size; "Ouvrir" opening it, with no project, in the
// prediction panel that predicts from typed values through the model's own transforms; a
// chosen file that does not read leaving the opened model in place.
#include "interface/documents/views/models_section.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "documents/model_document_fixtures.h"
#include "interface/documents/document_store.h"
#include "interface/encoding/row_encoding.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/lab/views/predict_panel.h"
#include "interface/shell/workspace/model_document_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Runs the event loop in steps of 5 ms, up to 2000 times, so about ten seconds at most. The
// replies of the store and the sandbox arrive through that loop. The condition is tried once more
// at the end, so one that comes true during the last wait still counts.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(5);
  return done();
}

// isHidden() looks at the label's own state, not at that of its parents.
QStringList labelTexts(QWidget* root) {
  QStringList texts;
  for (QLabel* label : root->findChildren<QLabel*>())
    if (!label->isHidden()) texts << label->text();
  return texts;
}

TEST(ModelsSection, ListsTheSavedModelsAndOpensOne) {
  // Declared first, so the directory is removed last, after the objects that work on files in it.
  QTemporaryDir tmp;
  CommandBridge bridge(tmp.filePath(QStringLiteral("donnees")));
  DocumentStore store(bridge);
  Workspace workspace;
  UiState ui;
  ModelDocumentActions models(workspace, ui, store);
  // The model has a step with a script of its own, so predicting needs the sandbox program from
  // the build's binary directory.
  SandboxClient sandbox(QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox"));
  ModelsSection section(workspace, models, &sandbox);
  section.resize(700, 500);
  section.show();

  const std::string text = writeModelDocument(penguinModelDocument(Task::classification));
  bool saved = false;
  // The reply comes later. A refused save leaves the flag false just as no reply does, so both end
  // as a timeout of the wait below.
  store.saveUtf8(DocumentKind::Model, std::nullopt, text, &section,
                 [&](StoreReply<QString> r) { saved = r.ok(); });
  ASSERT_TRUE(waitFor([&] { return saved; }));
  refreshDocumentLists(workspace, ui, store);
  // The lists are refreshed asynchronously too; a model line in the section is the sign that the
  // reply has arrived.
  ASSERT_TRUE(waitFor([&] { return !section.findChildren<QFrame*>(QStringLiteral("modelLine")).isEmpty(); }));

  const QStringList texts = labelTexts(&section);
  EXPECT_TRUE(texts.contains(QStringLiteral("Modèles enregistrés seuls")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Manchots - Essai 2")));
  // The size is that of the document's UTF-8 text, rounded to the nearest unit: 3000 bytes would
  // give 2.93, shown as 3 Ko.
  const QString details =
      QStringLiteral("classification · %1 Ko").arg(std::llround(double(text.size()) / 1024));
  EXPECT_TRUE(texts.contains(details)) << texts.join(u'|').toStdString();
  auto* panel = section.findChild<PredictPanel*>();
  ASSERT_NE(panel, nullptr);
  // The panel exists before a model is opened, only hidden, so its title label can be fetched now
  // and read again after each opening.
  EXPECT_FALSE(panel->isVisibleTo(&section));
  auto* title = panel->findChild<QLabel*>(QStringLiteral("PredictTitle"));
  ASSERT_NE(title, nullptr);

  auto* open = section.findChild<QPushButton*>(QStringLiteral("openStoredModel"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QStringLiteral("Ouvrir"));
  QTest::mouseClick(open, Qt::LeftButton);
  // The click returns before the document has been read from the store, so the panel is checked
  // after this wait.
  ASSERT_TRUE(waitFor([&] { return models.openedModel() != nullptr; }));
  EXPECT_TRUE(panel->isVisibleTo(&section));
  EXPECT_EQ(title->text(), QStringLiteral("Essayer « Manchots - Essai 2 » sur une saisie"));

  // Typed values, no project open: « n » goes through the model's own script.
  ASSERT_FALSE(workspace.hasDataset());
  const QList<QLineEdit*> fields = panel->findChildren<QLineEdit*>(QStringLiteral("PredictField"));
  ASSERT_EQ(fields.size(), 4);
  // In the order of the panel's fields, which is also the order of the column names given to the
  // expected row below: bec, île, note, n.
  const QStringList typed = {QStringLiteral("41.5"), QStringLiteral("Biscoe"), QStringLiteral("petit bec"),
                             QStringLiteral("7")};
  for (int i = 0; i < 4; ++i) fields[i]->setText(typed[i]);
  // Created before the click, otherwise the signal could be missed.
  QSignalSpy shown(panel, &PredictPanel::predictionShown);
  QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("PredictButton")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
  // The class the original network gives on the same row encoded in-process.
  const ModelDocument document = readModelDocument(text);
  NamedRow row;
  row.columns = {QStringLiteral("bec"), QStringLiteral("île"), QStringLiteral("note"), QStringLiteral("n")};
  // Cells stay text, as typed; turning "41.5" into a number is the encoding's work on both paths.
  for (const QString& value : typed) row.cells.push_back(CellValue::ofText(value));
  // doubleInProcess takes the place of the sandbox as the runner, so the expected class does not
  // come from the process under test.
  const EncodedRow encoded = encodeRowNow(document.fitted, row, document.transforms, &doubleInProcess);
  ASSERT_TRUE(encoded.x.has_value());
  Network network = buildModelNetwork(document);
  const std::vector<double>& out = network.forward(*encoded.x);
  // The position of the largest output is the class index: outputs 0.2, 0.7, 0.1 would give 1, the
  // second class.
  const auto best = std::max_element(out.begin(), out.end()) - out.begin();
  const QString expected = QStringLiteral("Prédiction : ") + document.fitted.classes[qsizetype(best)];
  EXPECT_TRUE(labelTexts(panel).contains(expected)) << labelTexts(panel).join(u'|').toStdString();
  // The panel may create its error label late or keep it hidden; both mean that no error is shown.
  EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("PredictError")) == nullptr ||
              panel->findChild<QLabel*>(QStringLiteral("PredictError"))->isHidden());

  // A chosen file that is no model: the toast, and the model opened before stays.
  const QString bad = tmp.filePath(QStringLiteral("faux.kvmodel"));
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Valid JSON with the right format name, so it is the version number that causes the refusal,
  // and the toast quotes it as "format 2".
  file.write("{\"format\":\"kelvora-model\",\"version\":2}");
  file.close();
  // Replaces the file dialog, which would wait for a user.
  section.setFileChooser([&](QWidget*) { return bad; });
  QTest::mouseClick(section.findChild<QPushButton*>(QStringLiteral("openModelFile")), Qt::LeftButton);
  // Read straight after the click with no wait: this refusal is reported before the click handler
  // returns.
  EXPECT_EQ(
      ui.toasts().back().text,
      QStringLiteral("Ouverture impossible : Modèle enregistré par une version plus récente (format 2)."));
  EXPECT_EQ(title->text(), QStringLiteral("Essayer « Manchots - Essai 2 » sur une saisie"));
}

}  // namespace
}  // namespace kelvora
