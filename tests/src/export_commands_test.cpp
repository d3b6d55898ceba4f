/*
 * Exercises exporting a file, reporting the data location and opening the data folder, each
 * against a temporary folder. An export turns the wished name into a slug with a permitted
 * extension, writes below "exports" and returns the full path, which the tests compare and read
 * back. The "exports" folder appears only once an export has passed its checks, so its absence
 * proves an early refusal.
 */
#include "src/export_commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "backend_test_support.h"
#include "qt_printers.h"
#include "src/command_error.h"
#include "src/document_check.h"

namespace kelvora {
namespace {

using test::writeFile;
using test::errorOf;


class ExportTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  // Only computes the path; the folder is not created here.
  QString exports() const { return QDir(tmp.path()).filePath("exports"); }
};

TEST_F(ExportTest, WishedNamesBecomeSlugsWithPermittedExtensions) {
  // Only the last dot starts the extension: "v1.2.txt" splits into "v1.2" and "txt", and the
  // remaining dot becomes a dash. A name without a dot gets ".txt".
  const std::pair<QString, QString> cases[] = {
      {"Mon projet.kelvora", "mon-projet.kelvora"},
      {"Manchots - Essai 1.kvmodel", "manchots-essai-1.kvmodel"},
      {"notes", "notes.txt"},
      {"résultats.csv", "resultats.csv"},
      {".csv", "sans-nom.csv"},
      {"Données.json", "donnees.json"},
      {"lisez-moi.md", "lisez-moi.md"},
      {"Perte par époque.svg", "perte-par-epoque.svg"},
      {"Matrice.png", "matrice.png"},
      {"tableau.c-s-v ", "tableau.csv"},  // signs and spaces are left out of the extension
      {"v1.2.txt", "v1-2.txt"},
  };
  for (const auto& [name, file] : cases) {
    const QString path = QDir(exports()).filePath(file);
    EXPECT_EQ(exportFile(tmp.path(), name, "contenu"), path) << name.toStdString();
    EXPECT_EQ(test::readFile(path), "contenu");
  }
  // One file per row: no two names fell together and nothing else was left behind.
  EXPECT_EQ(test::folderNames(exports()).size(), qsizetype(std::size(cases)));
}

TEST_F(ExportTest, OtherTypesAreRefused) {
  // Case counts, a longer extension is not cut down to a permitted one, and "x." is refused
  // although "notes" without a dot is accepted.
  for (const char* name : {"rapport.PDF", "donnees.c.s.v", "x.Csv", "x.exe", "x.", "x.kelvoraaaaa", "x.jsonl",
                           "x.PNG", "x.jpg"}) {
    EXPECT_EQ(errorOf([&] { exportFile(tmp.path(), name, "x"); }), "type de fichier d'export non autorisé")
        << name;
  }
  EXPECT_FALSE(test::exists(exports()));
}

TEST_F(ExportTest, SameNameReplacesTheEarlierFile) {
  // Both names give the slug "projet.kelvora". The first text is longer, so remains of it would
  // show if the file were not shortened.
  exportFile(tmp.path(), "Projet.kelvora", "premier, plus long");
  exportFile(tmp.path(), "projet.kelvora", "second");
  EXPECT_EQ(test::readFile(QDir(exports()).filePath("projet.kelvora")), "second");
}

TEST_F(ExportTest, SizeLimitIsExactly300MiBWhateverTheName) {
  // One byte over the limit; the same buffer, viewed one byte shorter, serves as the largest
  // accepted content.
  std::string content(maxDocumentBytes + 1, 'a');
  EXPECT_EQ(errorOf([&] { exportFile(tmp.path(), "gros.csv", content); }), "fichier trop volumineux");
  // The extension is not permitted either, so this message shows that the size is checked first.
  EXPECT_EQ(errorOf([&] { exportFile(tmp.path(), "gros.PDF", content); }), "fichier trop volumineux");
  const QString path =
      exportFile(tmp.path(), "gros.csv", std::string_view(content).substr(0, maxDocumentBytes));
  // 300 × 1024 × 1024 = 314,572,800 bytes.
  EXPECT_EQ(QFileInfo(path).size(), qint64(314'572'800));
}

TEST_F(ExportTest, FailuresNameTheFolderOrTheFile) {
  writeFile(exports(), "a file where the folder goes");
  EXPECT_TRUE(errorOf([&] {
                exportFile(tmp.path(), "a.txt", "x");
              }).startsWith("Création du dossier « " + exports() + " » : "));
  // The blocking file has to go before a folder can take its name.
  QFile::remove(exports());
  QDir().mkpath(QDir(exports()).filePath("a.txt"));  // a folder standing where the file goes
  EXPECT_TRUE(errorOf([&] {
                exportFile(tmp.path(), "a.txt", "x");
              }).startsWith("Écriture « " + QDir(exports()).filePath("a.txt") + " » : "));
}

TEST_F(ExportTest, DataLocationAnswersEvenWhenTheFolderIsGone) {
  const QString gone = QDir(tmp.path()).filePath("parti");
  // The path comes back unchanged, and asking for it does not create the folder.
  EXPECT_EQ(dataLocation(gone), gone);
  EXPECT_FALSE(test::exists(gone));
}

TEST_F(ExportTest, OpenDataFolderStartsTheFileManagerOrSaysWhyNot) {
  // "true" is a command that does nothing and succeeds, so no window opens during the test.
  EXPECT_NO_THROW(openDataFolder(tmp.path(), "true"));
  // The reason is taken from the system's own text for ENOENT, so the check holds in whatever
  // language that text is.
  EXPECT_EQ(errorOf([&] { openDataFolder(tmp.path(), "/nonexistent/kelvora-file-manager"); }),
            "Ouverture du dossier impossible : " + qt_error_string(ENOENT));
}

}  // namespace
}  // namespace kelvora
