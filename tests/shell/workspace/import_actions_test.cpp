/*
 * Checks what loading bytes and importing a file leave in a workspace and its interface state, on
 * success and on refusal. loadDataset is called directly on bytes in memory and reports failure by
 * throwing, while importFile takes a path and reports through a callback, importError and a toast.
 * The fixture writes files to a temporary directory and turns that callback into a blocking wait
 * by running an event loop. Failure tests install a small dataset first, so that they can show it
 * survives.
 */
#include "interface/shell/workspace/import_actions.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "interface/shell/core/errors.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// GoogleTest builds a new fixture for each test, so directory, workspace and interface state start
// fresh and no import carries over.
class DataActionsTest : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    // The local QFile closes when the function returns, which flushes the bytes before the caller
    // can import the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // Runs importFile and waits for its end; returns its success.
  bool importAndWait(const QString& path) {
    // Empty until the callback runs, which keeps "never called back" apart from "called back with
    // false".
    std::optional<bool> result;
    QEventLoop loop;
    importFile(workspace_, ui_, path, [&](bool ok) {
      result = ok;
      loop.quit();
    });
    // The callback may already have run inside importFile. Its quit() would then have come before
    // exec() and had no effect, and the loop would wait for the full 20 seconds.
    if (!result) {
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    // A timeout is recorded as a failure here, so a test that expects false cannot pass merely
    // because the import never ended.
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
  }

  // With no toast the text is null and kind is left untouched. Callers therefore start kind at
  // info, which is neither of the values they expect.
  QString lastToast(ToastKind* kind = nullptr) const {
    if (ui_.toasts().isEmpty()) return QString();
    if (kind) *kind = ui_.toasts().back().kind;
    return ui_.toasts().back().text;
  }

  QTemporaryDir dir_;
  Workspace workspace_;
  UiState ui_;
};

}  // namespace

TEST_F(DataActionsTest, LoadDatasetInstallsTableProfilesAndRecord) {
  writable(workspace_).importError() = "ancienne erreur";
  // Collects the flags of all notifications, so the checks hold whether the changes arrive in one
  // signal or in several.
  WorkspaceChanges notified;
  QObject::connect(&workspace_, &Workspace::changed, [&](WorkspaceChanges what) { notified |= what; });
  loadDataset(workspace_, "x;y\n1,5;a\n2;b\n", "mesures.csv");
  ASSERT_TRUE(workspace_.table());
  EXPECT_EQ(workspace_.table()->rowCount(), 2);
  EXPECT_EQ(workspace_.table()->warnings, QStringList{"Séparateur détecté : « ; »."});
  ASSERT_TRUE(workspace_.profiles());
  ASSERT_EQ(workspace_.profiles()->size(), 2u);
  // The first column holds "1,5" and "2": with the semicolon as separator the comma is read as a
  // decimal mark, and the column counts as numeric.
  EXPECT_EQ(workspace_.profiles()->at(0).kind, ColumnKind::number);
  ASSERT_TRUE(workspace_.dataset());
  EXPECT_EQ(workspace_.dataset()->name, "mesures.csv");
  EXPECT_EQ(workspace_.dataset()->format, "csv");
  EXPECT_EQ(workspace_.dataset()->content, "x;y\n1,5;a\n2;b\n");
  // Counts the bytes with their line ends: 4 for the header, 6 for "1,5;a" and 4 for "2;b".
  EXPECT_EQ(workspace_.dataset()->bytes, 14);
  // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits.
  EXPECT_EQ(workspace_.dataset()->sha256.size(), 64);
  EXPECT_TRUE(workspace_.importError().isEmpty());
  EXPECT_TRUE(workspace_.project().dirty);
  EXPECT_TRUE(notified.testFlag(WorkspaceChange::Dataset));
  EXPECT_TRUE(notified.testFlag(WorkspaceChange::ImportError));
}

TEST_F(DataActionsTest, LoadDatasetFailureKeepsTheInstalledDataAndSetsImportError) {
  loadDataset(workspace_, "a\n1\n", "a.csv");
  // Keeps the pointer, so the later comparison is one of identity: the very same table must stay
  // installed, not an equal one parsed again.
  const auto table = workspace_.table();
  EXPECT_THROW(loadDataset(workspace_, "a,b\n", "b.csv"), ImportError);
  EXPECT_EQ(workspace_.importError(), "Aucune ligne de données après l’en-tête.");
  EXPECT_EQ(workspace_.table(), table);
  // The content is valid this time; the name has no extension, and that alone gets it refused.
  EXPECT_THROW(loadDataset(workspace_, "a\n1\n", "donnees"), ImportError);
  EXPECT_EQ(workspace_.importError(),
            "Format de « donnees » non pris en charge. Formats acceptés : .csv, .tsv, .json, .jsonl, "
            ".ndjson, .txt.");
}

TEST_F(DataActionsTest, ImportFileNamesTheProjectShowsTheDataAndSaysSo) {
  workspace_.setProjectName("Autre");
  ui_.setView(ViewId::encodage);
  ASSERT_TRUE(importAndWait(write("mesures.2024.csv", "x;y\n1,5;a\n")));
  // Only the last extension is removed: "mesures.2024.csv" gives "mesures.2024", not "mesures".
  EXPECT_EQ(workspace_.project().name, "mesures.2024");
  EXPECT_EQ(workspace_.table()->rowCount(), 1);
  EXPECT_EQ(workspace_.dataset()->name, "mesures.2024.csv");
  ToastKind kind = ToastKind::info;
  EXPECT_EQ(lastToast(&kind), "« mesures.2024.csv » importé : 1 lignes, 2 colonnes.");
  EXPECT_EQ(kind, ToastKind::ok);
  EXPECT_EQ(ui_.view(), ViewId::donnees);
  EXPECT_TRUE(workspace_.project().dirty);
}

TEST_F(DataActionsTest, ImportFileParseFailureKeepsTheUnsavedProject) {
  loadDataset(workspace_, "a\n1\n", "a.csv");
  workspace_.setProjectName("Mon projet");
  const auto table = workspace_.table();
  ASSERT_TRUE(workspace_.project().dirty);
  // A view other than the data view, so the final check shows that a failed import does not move
  // the learner.
  ui_.setView(ViewId::encodage);
  EXPECT_FALSE(importAndWait(write("vide.csv", "a,b\n")));
  EXPECT_EQ(workspace_.table(), table);
  EXPECT_TRUE(workspace_.dataset());
  EXPECT_EQ(workspace_.project().name, "Mon projet");
  EXPECT_TRUE(workspace_.project().dirty);
  EXPECT_EQ(workspace_.importError(), "Aucune ligne de données après l’en-tête.");
  ToastKind kind = ToastKind::info;
  EXPECT_EQ(lastToast(&kind), "Aucune ligne de données après l’en-tête.");
  EXPECT_EQ(kind, ToastKind::error);
  EXPECT_EQ(ui_.view(), ViewId::encodage);
}

TEST_F(DataActionsTest, ImportFileThatCannotBeReadChangesNothing) {
  loadDataset(workspace_, "a\n1\n", "a.csv");
  workspace_.setProjectName("Mon projet");
  const auto table = workspace_.table();
  // The file is never written, so the import fails at reading, before there is anything to parse.
  EXPECT_FALSE(importAndWait(dir_.filePath("absent.csv")));
  EXPECT_EQ(workspace_.table(), table);
  EXPECT_EQ(workspace_.project().name, "Mon projet");
  EXPECT_EQ(lastToast(), "Le fichier « absent.csv » n’a pas pu être lu.");
}

TEST_F(DataActionsTest, ImportFileRefusesAnOversizedFileBeforeReadingIt) {
  loadDataset(workspace_, "a\n1\n", "a.csv");
  const auto table = workspace_.table();
  const QString path = dir_.filePath("enorme.csv");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 64,270,000 / 1,048,576 is about 61.29, shown as 61.3 Mo, so the message counts 1024 × 1024
  // bytes to the Mo.
  ASSERT_TRUE(f.resize(64'270'000));  // sparse: nothing is written, nothing need be read
  f.close();
  EXPECT_FALSE(importAndWait(path));
  EXPECT_EQ(workspace_.importError(), "« enorme.csv » fait 61.3 Mo : la limite est 50 Mo.");
  ToastKind kind = ToastKind::info;
  EXPECT_EQ(lastToast(&kind), workspace_.importError());
  EXPECT_EQ(kind, ToastKind::error);
  EXPECT_EQ(workspace_.table(), table);
}

TEST_F(DataActionsTest, OnlyTheLatestImportIsInstalled) {
  const QString first = write("premier.csv", "a\n1\n2\n");
  const QString second = write("second.csv", "b\n3\n");
  bool firstFinished = false;
  // Started without waiting, so the second import is requested before this test has run an event
  // loop for the first.
  importFile(workspace_, ui_, first, [&](bool) { firstFinished = true; });
  ASSERT_TRUE(importAndWait(second));
  // Runs events for another 300 ms, giving a late result of the first import the chance to arrive.
  // Without it the test could end before a wrong installation showed.
  QEventLoop settle;
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();
  // A superseded import does not call back at all, not even with false, so callers cannot count on
  // one callback per request.
  EXPECT_FALSE(firstFinished);
  EXPECT_EQ(workspace_.dataset()->name, "second.csv");
  EXPECT_EQ(workspace_.project().name, "second");
}
