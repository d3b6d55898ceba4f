// The model document actions with the real store in a temporary data folder and the real
// sandbox: exporting the loaded run (its name, a new document each time, the .kvmodel file),
// refusing a run that is not loaded, opening a model with no project and predicting from typed
// values through its own transforms, and bad documents that keep the model opened before.
#include "interface/shell/workspace/model_document_actions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "await_future.h"
#include "documents/model_document_fixtures.h"
#include "interface/documents/document_json.h"
#include "interface/documents/document_store.h"
#include "interface/encoding/row_encoding.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Checks how models are saved, exported and opened, by calling the actions on a workspace filled
// by hand and reading back the toasts, the stored files and the opened model. run turns an action
// that answers through a callback into a plain bool, and exportModel is built on it;
// openModelDocument answers directly and needs no wait. A test that exports first calls
// installTrainedProject, then sets loadedRun, because only the loaded run may be exported. The
// models list is filled after the export has answered, so waitForModels has to come before a test
// reads workspace.models().
class ModelDocumentActionsTest : public ::testing::Test {
 protected:
  // Declared first because the next initializer asks it for a path. It is also destroyed last, so
  // the folder is removed only after the store, the bridge and the actions are gone.
  QTemporaryDir tmp;
  QString dataFolder = tmp.filePath(QStringLiteral("donnees"));
  CommandBridge bridge{dataFolder};
  DocumentStore store{bridge};
  Workspace workspace;
  UiState ui;
  ModelDocumentActions actions{workspace, ui, store};

  // Works whether start calls back at once or later from the event loop. The optional tells
  // "answered false" from "no answer", so a test that expects a refusal still fails if the
  // callback does not come.
  template <class Start>
  bool run(Start&& start) {
    std::optional<bool> result;
    QEventLoop loop;
    start([&](bool ok) {
      result = ok;
      loop.quit();
    });
    // When the callback has already run inside start, its quit() came before exec() and has no
    // effect on it. Entering the loop then would wait the full 30 seconds.
    if (!result) {
      QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    EXPECT_TRUE(result.has_value()) << "no answer";
    return result.value_or(false);
  }
  bool exportModel(const QString& runId) {
    return run([&](ActionDone d) { actions.exportModel(runId, d); });
  }
  // The lists are refreshed after the action reports: waits until the models list has n entries.
  bool waitForModels(qsizetype n) {
    // The loop runs so that the pending refresh can be delivered, and the size is checked at 5 ms
    // intervals. After 10 seconds the loop ends anyway, and the size read at the end decides the
    // result, so a timeout gives false.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (workspace.models().size() == n) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    return workspace.models().size() == n;
  }
  QString lastToast() const { return ui.toasts().isEmpty() ? QString() : ui.toasts().back().text; }
  // File names only, sorted, without their folder. A folder that does not exist yet gives an empty
  // list, which is what the refusal tests count on.
  QStringList storedModels() const {
    return QDir(dataFolder + QStringLiteral("/modeles")).entryList(QDir::Files, QDir::Name);
  }

  // The project "Manchots" with its run "Essai 2" trained on the current encoding.
  void installTrainedProject(Task task = Task::classification) {
    auto encoded = std::make_shared<EncodeResult>(penguinEncoding(task));
    writable(workspace).project().name = QStringLiteral("Manchots");
    // The run is built from the same encoding that the workspace receives, and before the next
    // line moves the pointer away; after that move, encoded is null.
    writable(workspace).runs() = {penguinRun(*encoded, task)};
    writable(workspace).encode().result = std::move(encoded);
  }
};

TEST_F(ModelDocumentActionsTest, ExportingTheLoadedRunSavesANewDocumentEachTimeAndWritesTheFile) {
  installTrainedProject();
  writable(workspace).engine().loadedRun = QStringLiteral("essai-2");
  ASSERT_TRUE(exportModel(QStringLiteral("essai-2"))) << lastToast().toStdString();
  // The file name is the document name "Manchots - Essai 2" reduced to lower case and hyphens.
  const QString exported = dataFolder + QStringLiteral("/exports/manchots-essai-2.kvmodel");
  EXPECT_EQ(lastToast(), QStringLiteral("Modèle enregistré et exporté : ") + QDir::toNativeSeparators(exported));
  EXPECT_EQ(ui.toasts().back().kind, ToastKind::ok);
  // Fatal on failure, because storedModels()[0] is read below.
  ASSERT_EQ(storedModels().size(), 1);
  ASSERT_TRUE(waitForModels(1));
  EXPECT_EQ(workspace.models()[0].name, QStringLiteral("Manchots - Essai 2"));
  EXPECT_EQ(workspace.models()[0].task, QStringLiteral("classification"));

  // The stored text and the file are the same document, and it reads.
  QFile file(exported);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray fileText = file.readAll();
  QFile stored(dataFolder + QStringLiteral("/modeles/") + storedModels()[0]);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), fileText);
  const ModelDocument read = readModelDocument(fileText.toStdString());
  EXPECT_EQ(read.name, QStringLiteral("Manchots - Essai 2"));
  // The fitted encoding travels inside the document, which lets the model be used later without
  // the project.
  EXPECT_EQ(read.fitted, *workspace.encode().result->fitted);
  EXPECT_EQ(read.weights, workspace.runs()[0].weights);
  file.close();  // Windows replaces no file that is open
  stored.close();

  // Exporting the same run again makes a second document.
  ASSERT_TRUE(exportModel(QStringLiteral("essai-2")));
  // The store now holds two documents, while the exported file has a single name and is written
  // again; hence the two files closed above.
  EXPECT_EQ(storedModels().size(), 2);
  EXPECT_TRUE(waitForModels(2));
}

TEST_F(ModelDocumentActionsTest, ARunThatIsNotLoadedIsNotExported) {
  installTrainedProject();
  writable(workspace).engine().loadedRun.reset();
  EXPECT_FALSE(exportModel(QStringLiteral("essai-2")));
  EXPECT_EQ(lastToast(),
            QStringLiteral(
                "Rechargez d’abord cette expérience : le modèle embarque l’encodage qui lui correspond."));
  EXPECT_EQ(ui.toasts().back().kind, ToastKind::error);
  EXPECT_TRUE(storedModels().isEmpty());
  // An unknown run, or no fitted encoding: nothing at all.
  const qsizetype toasts = ui.toasts().size();
  // Naming the unknown run as the loaded one gets past the refusal tested above, so what stops the
  // export is that no run has this id. The action still answers false, but adds no toast.
  writable(workspace).engine().loadedRun = QStringLiteral("essai-9");
  EXPECT_FALSE(exportModel(QStringLiteral("essai-9")));
  EXPECT_EQ(ui.toasts().size(), toasts);
  EXPECT_TRUE(storedModels().isEmpty());
}

TEST_F(ModelDocumentActionsTest, AModelOpensWithoutProjectAndPredictsThroughItsOwnTransforms) {
  const ModelDocument document = penguinModelDocument(Task::classification);
  // With no data and no transforms in the workspace, whatever encodes the row below can only come
  // from the opened document.
  ASSERT_FALSE(workspace.hasDataset());
  ASSERT_TRUE(workspace.transforms().empty());
  ASSERT_TRUE(actions.openModelDocument(QString::fromStdString(writeModelDocument(document))))
      << lastToast().toStdString();
  EXPECT_EQ(lastToast(), QStringLiteral("Modèle « Manchots - Essai 2 » chargé."));
  const OpenedModel* opened = actions.openedModel();
  ASSERT_NE(opened, nullptr);

  // Typed values, with « n » doubled by the document's script in the real sandbox.
  NamedRow typed;
  // Columns and cells are matched by position, so both lists must keep the same order. The 7 typed
  // for « n » reaches the encoding as 14.
  typed.columns = {QStringLiteral("bec"), QStringLiteral("île"), QStringLiteral("note"), QStringLiteral("n")};
  typed.cells = {CellValue::ofText(QStringLiteral("41.5")), CellValue::ofText(QStringLiteral("Biscoe")),
                 CellValue::ofText(QStringLiteral("petit bec")), CellValue::ofText(QStringLiteral("7"))};
  SandboxClient sandbox{QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox")};
  const EncodedRow encoded =
      awaitFuture(encodeRow(opened->document.fitted, typed, opened->document.transforms, &sandbox));
  ASSERT_TRUE(encoded.x.has_value()) << encoded.error.value_or(QString()).toStdString();
  // The sandbox result is compared with an encoding of the same row done in this process, where
  // doubleInProcess stands in for the script. The whole EncodedRow is compared, its error
  // included.
  EXPECT_EQ(encoded, encodeRowNow(document.fitted, typed, document.transforms, &doubleInProcess));
  // Without the document's transforms the same row cannot be encoded: they did run.
  EXPECT_FALSE(encodeRowNow(document.fitted, typed, {}, &doubleInProcess).x.has_value());
  // A second network built from the source document must give exactly the same outputs, with no
  // tolerance: the weights have to survive being written and read without any rounding.
  Network original = buildModelNetwork(document);
  EXPECT_EQ(opened->network->forward(*encoded.x), original.forward(*encoded.x));
}

TEST_F(ModelDocumentActionsTest, BadDocumentsKeepTheModelOpenedBefore) {
  const std::string good = writeModelDocument(penguinModelDocument(Task::classification));
  ASSERT_TRUE(actions.openModelDocument(QString::fromStdString(good)));
  // A copy, so that it still holds the first model if a failed opening were to replace the opened
  // one.
  const ModelDocument before = actions.openedModel()->document;
  // Parses the good text afresh at each call, so a case differs from a valid document by its own
  // edit alone.
  const auto changed = [&](auto change) {
    Json json = *parseDocumentJson(good);
    change(json);
    return QString::fromStdString(writeJson(json));
  };
  const struct {
    QString text;
    const char* message;
  } cases[] = {
      {QStringLiteral("pas du JSON"), "Ce fichier n’est pas un modèle Kelvora (JSON illisible)."},
      {changed([](Json& j) { j["format"] = "kelvora-project"; }),
       "Fichier incomplet ou invalide : ce n’est pas un modèle Kelvora."},
      {changed([](Json& j) { j["version"] = 2; }),
       "Modèle enregistré par une version plus récente (format 2)."},
      {changed([](Json& j) { j["model"].erase("layers"); }), "Fichier incomplet ou invalide : architecture."},
      {changed([](Json& j) { j["weights"] = 3; }), "Fichier incomplet ou invalide : poids."},
      {changed([](Json& j) { j["fitted"].erase("fields"); }),
       "Fichier incomplet ou invalide : encodage ajusté."},
      {changed([](Json& j) { j["weights"] = "AAAAAAAAAAA="; }), "Nombre de paramètres incohérent"},
  };
  int changes = 0;
  // Connected after the good document was opened, so the count covers only the refused ones and
  // must stay at 0.
  QObject::connect(&actions, &ModelDocumentActions::openedModelChanged, [&] { ++changes; });
  for (const auto& c : cases) {
    EXPECT_FALSE(actions.openModelDocument(c.text)) << c.message;
    EXPECT_EQ(lastToast(), QStringLiteral("Ouverture impossible : ") + QString::fromUtf8(c.message));
    EXPECT_EQ(ui.toasts().back().kind, ToastKind::error);
    ASSERT_NE(actions.openedModel(), nullptr);
    // The two documents are compared as written text, which covers what the format stores.
    EXPECT_EQ(writeModelDocument(actions.openedModel()->document), writeModelDocument(before));
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(ModelDocumentActionsTest, ASavedModelOpensFromTheStoreAndAFileFromDisk) {
  // Regression here and classification for the file below, so that the task alone tells which of
  // the two models is open.
  installTrainedProject(Task::regression);
  writable(workspace).engine().loadedRun = QStringLiteral("essai-2");
  ASSERT_TRUE(exportModel(QStringLiteral("essai-2")));
  ASSERT_TRUE(waitForModels(1));
  // The id comes from the refreshed list, hence the wait just before.
  ASSERT_TRUE(run([&](ActionDone d) { actions.openStoredModel(workspace.models()[0].id, d); }));
  ASSERT_NE(actions.openedModel(), nullptr);
  EXPECT_EQ(actions.openedModel()->document.task, Task::regression);

  const QString path = tmp.filePath(QStringLiteral("autre.kvmodel"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(writeModelDocument(penguinModelDocument(Task::classification)).c_str());
  // Closing flushes the text to disk before the action reads the file.
  file.close();
  ASSERT_TRUE(run([&](ActionDone d) { actions.openModelFile(path, d); }));
  EXPECT_EQ(actions.openedModel()->document.task, Task::classification);
  EXPECT_FALSE(
      run([&](ActionDone d) { actions.openModelFile(tmp.filePath(QStringLiteral("absent.kvmodel")), d); }));
  EXPECT_EQ(lastToast(),
            QStringLiteral("Ouverture impossible : Le fichier « absent.kvmodel » n’a pas pu être lu."));
  // A missing file leaves the model from the previous opening in place.
  EXPECT_EQ(actions.openedModel()->document.task, Task::classification);
}

}  // namespace
}  // namespace kelvora
