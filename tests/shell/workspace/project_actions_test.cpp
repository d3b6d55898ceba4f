// The project actions with the real store in a temporary data folder and the real sandbox:
// save, reopen and save again to the byte; refusals that leave the workspace as it was; export,
// import, deletion and the ids the store gives.
#include "interface/shell/workspace/project_actions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "documents/project_document_fixtures.h"
#include "interface/documents/document_json.h"
#include "interface/documents/document_store.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/sha256.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Exercises a project's life on disk by installing a sample in the workspace, running an action
// and comparing the toast, the workspace and the files under the data folder. save, open and
// import go through run, which waits for the action's callback and returns its success. Two facts
// are followed from test to test: the project's id, which names its file and is empty until a
// first save, and the dirty flag, which a successful save clears. installSample replaces the
// contents but promises nothing about the id, so tests that depend on the id set or reset it
// themselves.
class ProjectActionsTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString dataFolder = tmp.filePath(QStringLiteral("donnees"));
  CommandBridge bridge{dataFolder};
  DocumentStore store{bridge};
  // Declared before actions, which receives its address. The sample project has a custom
  // transform, so encoding it again after an opening needs a sandbox.
  SandboxClient sandbox{QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox")};
  Workspace workspace;
  UiState ui;
  ProjectActions actions{workspace, ui, store, &sandbox};

  // Runs one action to its end; its success.
  template <class Start>
  bool run(Start&& start) {
    // Stays empty until the action answers, so a timeout is reported as a failure of its own and
    // not mistaken for a refusal.
    std::optional<bool> result;
    QEventLoop loop;
    start([&](bool ok) {
      result = ok;
      loop.quit();
    });
    // An action may answer before returning, as a refusal can. The loop must then be skipped: a
    // quit() made before exec() does not end it, and the test would sit until the timer fires.
    if (!result) {
      QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    EXPECT_TRUE(result.has_value()) << "no answer";
    return result.value_or(false);
  }
  bool save() {
    return run([&](ActionDone d) { actions.saveProject(d); });
  }
  bool open(const QString& id) {
    return run([&](ActionDone d) { actions.openProject(id, d); });
  }
  bool import(const QString& path) {
    return run([&](ActionDone d) { actions.importProjectFile(path, d); });
  }

  QString lastToast() const { return ui.toasts().isEmpty() ? QString() : ui.toasts().back().text; }
  // Replaces a file of the same name, and returns its full path. The bytes are flushed when f is
  // destroyed on return, so the caller can read the file at once.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(tmp.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  // The id is the file's base name: "manchots-essai-2" is kept in
  // projets/manchots-essai-2.kelvora.
  QString projectFile(const QString& id) const {
    return dataFolder + QStringLiteral("/projets/") + id + ".kelvora";
  }

  // The sample project installed as a learner would have it: its data, plan, transforms,
  // model, settings and runs.
  void installSample() {
    const ProjectDocument d = sampleProject();
    // Comes first because loading data also proposes an encoding, which the sample's own plan must
    // then replace.
    loadDataset(workspace, d.dataset.content, d.dataset.name);
    workspace.setProjectName(d.name);
    writable(workspace).split() = d.split;
    writable(workspace).encoding() = d.encoding;
    writable(workspace).transforms() = d.transforms;
    writable(workspace).model() = d.model;
    writable(workspace).training() = d.training;
    writable(workspace).runs() = d.runs;
    // Leaves the project with unsaved changes, so a test can tell an action that clears the flag
    // from one that does not touch it.
    workspace.markDirty();
  }
};

// The text with its savedAt blanked.
std::string withoutSavedAt(QByteArray text) {
  // Both texts of a comparison pass through here, so they are parsed and written the same way and
  // only a difference in content can remain.
  std::optional<Json> json = parseDocumentJson(text.toStdString());
  EXPECT_TRUE(json.has_value());
  // The failed expectation above does not stop the function, and an empty optional must not be
  // dereferenced below.
  if (!json) return {};
  (*json)["savedAt"] = "";
  return writeJson(*json);
}

TEST_F(ProjectActionsTest, SaveReopenSaveGivesTheSameBytesApartFromSavedAt) {
  installSample();
  ASSERT_TRUE(save()) << lastToast().toStdString();
  const QString id = *workspace.project().id;
  // The id is derived from the name « Manchots « essai » 2 »: lower case, with the quotes and
  // spaces reduced to single hyphens.
  EXPECT_EQ(id, QStringLiteral("manchots-essai-2"));
  EXPECT_FALSE(workspace.project().dirty);
  EXPECT_EQ(lastToast(), QStringLiteral("Projet « Manchots « essai » 2 » enregistré."));
  const QByteArray first = readFile(projectFile(id));

  // Empties the workspace, so that what is checked after the opening can only come from the file.
  resetWorkspace(workspace, ui);
  ASSERT_TRUE(open(id)) << lastToast().toStdString();
  EXPECT_EQ(lastToast(), QStringLiteral("Projet « Manchots « essai » 2 » ouvert (2 expérience(s))."));
  EXPECT_EQ(workspace.project().id, id);
  EXPECT_FALSE(workspace.project().dirty);
  EXPECT_EQ(ui.view(), ViewId::donnees);
  // Opened, then encoded again with the custom transform, the saved network kept.
  ASSERT_NE(currentEncodedData(workspace), nullptr) << workspace.encode().error.toStdString();
  // The encoding gives 4 inputs, the number the saved network was built for, so the network can
  // stay as it was saved.
  EXPECT_EQ(currentEncodedData(workspace)->inputSize, 4);
  EXPECT_EQ(workspace.model(), smallModel(4));
  EXPECT_EQ(workspace.runs().size(), 2u);

  ASSERT_TRUE(save());
  EXPECT_EQ(workspace.project().id, id);
  const QByteArray second = readFile(projectFile(id));
  EXPECT_EQ(withoutSavedAt(second), withoutSavedAt(first));
  // Still one file: the id restored by the opening made the second save overwrite the first
  // document.
  EXPECT_EQ(QDir(dataFolder + "/projets").entryList(QDir::Files).size(), 1);
}

TEST_F(ProjectActionsTest, BadDocumentsLeaveTheWorkspaceAsItWas) {
  installSample();
  // A successful import clears the id, so giving the project one makes a partial import show up in
  // the comparison.
  writable(workspace).project().id = QStringLiteral("ancien");
  // Copies the state into a tuple. The dataset is compared by address, so loading equal data again
  // would count as a change; the runs are compared by their number only.
  const auto before = [&] {
    return std::make_tuple(workspace.project().name, workspace.project().id, workspace.project().dirty,
                           workspace.dataset().get(), workspace.encoding(), workspace.transforms(),
                           workspace.model(), workspace.runs().size(), ui.view());
  };
  const auto expected = before();
  const std::string good = writeProjectDocument(sampleProject());
  std::string changed = good;
  // "Adélie" takes 7 bytes in UTF-8, as é needs two, and "Adelie!" has 7 as well. The JSON stays
  // valid and keeps its length; only the recorded fingerprint no longer fits the data.
  changed.replace(changed.find("Adélie"), 7, "Adelie!");
  // Starts again from the good text at each call, so the edits of different cases do not add up.
  const auto edited = [&](auto edit) {
    Json j = *parseDocumentJson(good);
    edit(j);
    return writeJson(j);
  };
  const struct {
    const char* rule;
    std::string text;
    const char* message;
  } cases[] = {
      {"not JSON", "ceci n’est pas du JSON", "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
      {"byte-order mark", "\xEF\xBB\xBF" + good, "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
      {"wrong format", edited([](Json& j) { j["format"] = "kelvora-model"; }),
       "Fichier incomplet ou invalide : ce n’est pas un projet Kelvora."},
      {"version 2", edited([](Json& j) { j["version"] = 2; }),
       "Projet enregistré par une version plus récente (format 2)."},
      {"missing name", edited([](Json& j) { j.erase("name"); }), "Fichier incomplet ou invalide : nom."},
      {"runs of the wrong type", edited([](Json& j) { j["runs"] = "aucune"; }),
       "Fichier incomplet ou invalide : expériences."},
      {"fingerprint", changed,
       "Les données embarquées ne correspondent pas à leur empreinte : fichier modifié ou corrompu."},
      {"run without weights", edited([](Json& j) { j["runs"][1]["weights"] = 12; }),
       "Fichier incomplet ou invalide : expérience « Essai 2 »."},
      {"depth", std::string(200, '[') + std::string(200, ']'),
       "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
  };
  for (const auto& c : cases) {
    // The same file is rewritten for each case.
    const QString path = writeFile(QStringLiteral("cas.kelvora"), QByteArray::fromStdString(c.text));
    EXPECT_FALSE(import(path)) << c.rule;
    EXPECT_EQ(lastToast(), QStringLiteral("Import impossible : ") + QString::fromUtf8(c.message)) << c.rule;
    EXPECT_EQ(ui.toasts().back().kind, ToastKind::error);
    EXPECT_TRUE(before() == expected) << c.rule;
  }
  // From the data folder, where the store checks only the header: the reader's message after
  // the opening prefix, and nothing changes either.
  QDir().mkpath(dataFolder + "/projets");
  QFile stored(projectFile(QStringLiteral("modifie")));
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
  stored.write(QByteArray::fromStdString(changed));
  // Flushes the document and releases the file before the store reads it.
  stored.close();
  EXPECT_FALSE(open(QStringLiteral("modifie")));
  EXPECT_EQ(lastToast(),
            QStringLiteral("Ouverture impossible : Les données embarquées ne correspondent pas à leur "
                           "empreinte : fichier modifié ou corrompu."));
  EXPECT_TRUE(before() == expected);
  EXPECT_FALSE(open(QStringLiteral("absent")));
  // Only the start is compared here, since the rest of the message is not fixed by this test.
  EXPECT_TRUE(lastToast().startsWith(QStringLiteral("Ouverture impossible : Lecture « ")));
  EXPECT_TRUE(before() == expected);
}

TEST_F(ProjectActionsTest, ImportedProjectIsModifiedAndEverySaveOfAnImportIsANewDocument) {
  const QString path = writeFile(QStringLiteral("Partagé.kelvora"),
                                 QByteArray::fromStdString(writeProjectDocument(sampleProject())));
  // The same file is imported twice. The first import is saved as "manchots-essai-2"; that id is
  // then taken, so the second becomes "manchots-essai-2-2".
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(import(path)) << lastToast().toStdString();
    EXPECT_EQ(lastToast(),
              QStringLiteral("Projet « Manchots « essai » 2 » importé. Enregistrez-le pour le garder dans "
                             "Kelvora."));
    // An import belongs to no stored document yet, which is why its first save creates one.
    EXPECT_FALSE(workspace.project().id.has_value());
    EXPECT_TRUE(workspace.project().dirty);
    ASSERT_TRUE(save());
    EXPECT_EQ(workspace.project().id, i == 1 ? QString("manchots-essai-2") : QString("manchots-essai-2-2"));
    // A second save of the same project overwrites its document.
    ASSERT_TRUE(save());
  }
  // Four saves have been made, but only the first after each import created a file.
  EXPECT_EQ(QDir(dataFolder + "/projets").entryList(QDir::Files).size(), 2);
  // The lists are refreshed after each save.
  for (int waited = 0; workspace.documents().size() != 2 && waited < 5000; waited += 10) {
    // The list can change only while events are processed, so the test runs a loop for 10 ms at a
    // time, for about 5 seconds at most.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  EXPECT_EQ(workspace.documents().size(), 2);
}

TEST_F(ProjectActionsTest, DataThatNoLongerParseKeepTheOpenProject) {
  ProjectDocument d = sampleProject();
  d.dataset.name = QStringLiteral("donnees");  // the extension lost: no parser for it
  d.runs.clear();
  const QString path =
      writeFile(QStringLiteral("sans-extension.kelvora"), QByteArray::fromStdString(writeProjectDocument(d)));
  installSample();
  // The file and the installed sample share the same project name, so without a different one here
  // a replaced project would go unnoticed.
  workspace.setProjectName(QStringLiteral("Travail en cours"));
  const auto table = workspace.table();
  const bool dirty = workspace.project().dirty;
  // The document itself is valid, and its fingerprint still matches. The failure comes later, when
  // the data are parsed, and even then the open project must not have been touched.
  EXPECT_FALSE(import(path));
  EXPECT_EQ(lastToast(),
            QStringLiteral("Import impossible : Format de « donnees » non pris en charge. Formats "
                           "acceptés : .csv, .tsv, .json, .jsonl, .ndjson, .txt."));
  EXPECT_EQ(workspace.project().name, QStringLiteral("Travail en cours"));
  EXPECT_EQ(workspace.table(), table);
  EXPECT_EQ(workspace.project().dirty, dirty);
}

TEST_F(ProjectActionsTest, ADocumentChangedByAnotherProgramIsNeverReplacedWithoutAsking) {
  struct Case {
    std::optional<ChangedDocumentAnswer> answer;  // none: the document did not change
    bool saved;
    bool otherVersionKept;
    QString name;
  };
  const QString name = sampleProject().name;
  // "replace" loses the other program's version, "saveAsNew" keeps both and renames the project,
  // and "cancel" keeps the other version and saves nothing.
  const Case cases[] = {
      {std::nullopt, true, false, name},
      {ChangedDocumentAnswer::replace, true, false, name},
      {ChangedDocumentAnswer::saveAsNew, true, true, name + QStringLiteral(" (copie)")},
      {ChangedDocumentAnswer::cancel, false, true, name},
  };
  int asked = 0;
  std::optional<ChangedDocumentAnswer> answer;
  // Installed once for the whole test and reads answer by reference, so setting that variable
  // before a save chooses the reply. In the case without an answer the question must not be put,
  // as there is nothing to reply with.
  actions.setChangedDocumentQuestion(
      [&](const QString& asking, std::function<void(ChangedDocumentAnswer)> reply) {
        ++asked;
        EXPECT_EQ(asking, workspace.project().name);
        reply(*answer);
      });
  for (const Case& c : cases) {
    installSample();
    // Without an id the first save creates a new document, so a case does not inherit the file
    // that the previous one left.
    writable(workspace).project().id.reset();
    ASSERT_TRUE(save());
    const QString id = *workspace.project().id;
    // Another program rewrites the saved document, then the learner saves again.
    QByteArray other;
    // Stays empty when nobody changes the document. The saved file is never empty, so the
    // comparison below then gives false, as the table expects.
    if (c.answer) {
      ProjectDocument d = sampleProject();
      d.name = QStringLiteral("Version d’ailleurs");
      other = QByteArray::fromStdString(writeProjectDocument(d));
      QFile f(projectFile(id));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(other);
      f.close();  // Windows replaces no file another handle holds open
    }
    // The first save cleared the flag. Setting it again lets the check below show that a save
    // clears it and a cancel leaves it set.
    workspace.markDirty();
    answer = c.answer;
    asked = 0;
    EXPECT_EQ(save(), c.saved);
    EXPECT_EQ(asked, c.answer ? 1 : 0);
    EXPECT_EQ(readFile(projectFile(id)) == other, c.otherVersionKept);
    EXPECT_EQ(workspace.project().name, c.name);
    EXPECT_EQ(workspace.project().dirty, !c.saved);
    // The copy must get its own id, or it would overwrite the version it was meant to spare.
    if (c.answer == ChangedDocumentAnswer::saveAsNew) EXPECT_NE(*workspace.project().id, id);
    // Once saved, the next save knows the document again and asks nothing.
    if (c.saved) {
      workspace.markDirty();
      asked = 0;
      EXPECT_TRUE(save());
      EXPECT_EQ(asked, 0);
    }
  }
  // A project opened from the store knows the document it was opened from.
  const QString id = *workspace.project().id;
  // Opening leaves the project unmodified, so the question asked below depends on the changed file
  // and not on any edit by the learner.
  ASSERT_TRUE(open(id));
  QFile f(projectFile(id));
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(" ");  // still the same valid document, but no longer the same text
  f.close();
  answer = ChangedDocumentAnswer::cancel;
  asked = 0;
  EXPECT_FALSE(save());
  EXPECT_EQ(asked, 1);
}

TEST_F(ProjectActionsTest, ExportWritesTheNamedFileAndChangesNothing) {
  installSample();
  workspace.setProjectName(QStringLiteral("Nouveau projet"));
  ASSERT_TRUE(run([&](ActionDone d) { actions.exportProject(d); }));
  const QString written =
      QDir::toNativeSeparators(dataFolder + QStringLiteral("/exports/nouveau-projet.kelvora"));
  EXPECT_EQ(lastToast(), QStringLiteral("Projet exporté : ") + written);
  // An export is not a save: the project keeps its unsaved changes and receives no id.
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_FALSE(workspace.project().id.has_value());
  // Reading the file back shows that it is a complete project, under the new name and with both
  // runs.
  const ProjectDocument back = readProjectDocument(readFile(written).toStdString());
  EXPECT_EQ(back.name, QStringLiteral("Nouveau projet"));
  EXPECT_EQ(back.runs.size(), 2u);
}

TEST_F(ProjectActionsTest, WithoutDataNothingIsSavedOrExported) {
  EXPECT_FALSE(save());
  EXPECT_EQ(lastToast(), QStringLiteral("Enregistrement impossible : Le projet n’a pas encore de données."));
  EXPECT_FALSE(run([&](ActionDone d) { actions.exportProject(d); }));
  EXPECT_EQ(lastToast(), QStringLiteral("Export impossible : Le projet n’a pas encore de données."));
  // The refusals come before anything is written, so not even the data folder has been created.
  EXPECT_FALSE(QDir(dataFolder).exists());
}

TEST_F(ProjectActionsTest, DeletingTheOpenProjectForgetsItsId) {
  installSample();
  ASSERT_TRUE(save());
  // A copy, because the deletion empties the optional it is read from.
  const QString id = *workspace.project().id;
  ASSERT_TRUE(run([&](ActionDone d) { actions.deleteProject(id, d); }));
  EXPECT_FALSE(workspace.project().id.has_value());
  // Only the link to the stored document is dropped; the data stay in the workspace and can be
  // saved again.
  EXPECT_TRUE(workspace.hasDataset());
  // The file is already gone, so the second deletion fails and its toast names the path.
  EXPECT_FALSE(run([&](ActionDone d) { actions.deleteProject(id, d); }));
  EXPECT_EQ(lastToast(), QStringLiteral("Suppression « ") + QDir::toNativeSeparators(projectFile(id)) +
                             QStringLiteral(" » : fichier introuvable"));
  ASSERT_TRUE(save());
  EXPECT_EQ(workspace.project().id, id);  // a new document, the name's slug being free again
  EXPECT_TRUE(QFile::exists(projectFile(id)));
}

}  // namespace
}  // namespace kelvora
