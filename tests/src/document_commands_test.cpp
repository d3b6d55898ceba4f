/*
 * Runs the document store's save, load, list, delete and clean-up functions against a real
 * temporary folder and pins down results, bytes on disk and exact error messages. The functions
 * take the data folder as an argument, and each fixture test gets a fresh one, so no state passes
 * between tests. Many tests plant awkward files or folders directly on disk, then look at what the
 * store returns, throws or leaves behind. Saving creates the kind's folder on demand, so tests
 * that plant files first make that folder themselves.
 */
#include "src/document_commands.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "backend_test_support.h"
#include "qt_printers.h"
#include "src/command_error.h"
#include "src/file_errors.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::modelText;
using test::projectText;
using test::writeFile;
using test::errorOf;


// Spells out folder names and extension by hand instead of calling documentPath, so a change of
// the on-disk layout makes these tests fail.
class DocumentStoreFolder : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString data() const { return tmp.path(); }
  QString projects() const { return QDir(data()).filePath("projets"); }
  // Does not check the id, which lets tests plant files under names the store refuses, such as
  // "avec espace".
  QString projectFile(const QString& id) const { return QDir(projects()).filePath(id + ".kelvora"); }

  // Sets an explicit time so that order and age checks do not depend on how fast the test runs.
  // Negative values give a time before 1970.
  static void setModified(const QString& path, qint64 msSince1970) {
    const auto sys = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(msSince1970));
    // The epoch of file_clock differs between standard libraries, so the Unix time has to go
    // through from_sys.
    fs::last_write_time(path.toStdString(), std::chrono::file_clock::from_sys(sys));
  }
  // Keeps the order docList returned, so comparing with a list checks the sorting as well as the
  // membership.
  QStringList listedIds(DocumentKind kind = DocumentKind::Project) const {
    QStringList ids;
    for (const Json& e : docList(data(), kind)) ids << QString::fromStdString(e["id"].get<std::string>());
    return ids;
  }
};

TEST(DocumentPath, AcceptsOnlyShortAsciiIds) {
  EXPECT_EQ(documentPath("/d", DocumentKind::Project, "Essai_1-b"), "/d/projets/Essai_1-b.kelvora");
  // 80 characters is the longest accepted id; 81 is the first refused length below.
  EXPECT_EQ(documentPath("/d", DocumentKind::Model, QString(80, 'm')),
            "/d/modeles/" + QString(80, 'm') + ".kvmodel");
  // With dots, slashes and backslashes refused, an id can neither leave its folder nor change the
  // extension.
  for (const QString& id : {QString(81, 'a'), QString(), QString("."), QString("a.b"), QString("a/b"),
                            QString("../x"), QString("a b"), QString("été"), QString("a\\b")}) {
    EXPECT_EQ(errorOf([&] { documentPath("/d", DocumentKind::Project, id); }),
              "identifiant de document invalide")
        << id.toStdString();
  }
}

TEST(FileErrorMessage, NamesTheOperationThePathAndTheReason) {
  // Several codes share one wording. EIO stands for codes without a wording of their own, which
  // fall back to the system's text.
  const std::pair<int, QString> reasons[] = {
      {ENOENT, "fichier introuvable"},
      {ENOTDIR, "fichier introuvable"},
      {EACCES, "accès refusé (dossier en lecture seule ou fichier ouvert ailleurs)"},
      {EPERM, "accès refusé (dossier en lecture seule ou fichier ouvert ailleurs)"},
      {EROFS, "accès refusé (dossier en lecture seule ou fichier ouvert ailleurs)"},
      {ENAMETOOLONG, "nom ou chemin de fichier invalide (trop long ?)"},
      {EILSEQ, "nom ou chemin de fichier invalide (trop long ?)"},
      {ENOSPC, "disque plein"},
      {EDQUOT, "disque plein"},
      {EISDIR, "n’est pas un fichier"},
      {EIO, QString::fromLocal8Bit(std::strerror(EIO))},
  };
  for (const auto& [code, reason] : reasons) {
    EXPECT_EQ(fileErrorMessage("Lecture", "/d/projets/a.kelvora", {code, std::system_category()}),
              "Lecture « /d/projets/a.kelvora » : " + reason);
  }
  // make_error_code gives the generic category, while the loop uses the system one; both must lead
  // to the same reason.
  EXPECT_EQ(fileErrorReason(std::make_error_code(std::errc::no_such_file_or_directory)),
            "fichier introuvable");
}

TEST_F(DocumentStoreFolder, SaveLoadListAndDeleteOneDocument) {
  const std::string exact =
      projectText(R"("name":"Manchots – Été","savedAt":"2024-05-01T10:00:00.000Z","guide":"g","runs":[1,2])");
  // Without an id the store derives one from the name. The run of space, dash, space and É
  // collapses into a single dash, giving "manchots-te".
  const QString id = docSave(data(), DocumentKind::Project, std::nullopt, exact);
  EXPECT_EQ(id, "manchots-te");                       // É becomes a dash, é an e
  EXPECT_EQ(test::readFile(projectFile(id)), exact);  // byte for byte
  // The document is the only entry, so a successful save leaves no temporary file beside it.
  EXPECT_EQ(test::folderNames(projects()), QStringList{"manchots-te.kelvora"});
  EXPECT_EQ(docLoad(data(), DocumentKind::Project, id), exact);

  // The odd 123 ms show that the listing keeps milliseconds and does not round to seconds.
  setModified(projectFile(id), 1'700'000'000'123);
  const Json list = docList(data(), DocumentKind::Project);
  ASSERT_EQ(list.size(), 1u);
  // "runs" is the number of elements, 2 for [1,2], and the absent "task" is listed as null. The
  // size is checked separately below, so 0 stands in for it here.
  const Json expected = Json::parse(
      R"({"id":"manchots-te","name":"Manchots – Été","bytes":0,"savedAt":"2024-05-01T10:00:00.000Z",)"
      R"("modifiedMs":1700000000123,"task":null,"guide":"g","runs":2})");
  Json entry = list[0];
  EXPECT_EQ(entry["bytes"].get<std::uint64_t>(), exact.size());
  entry["bytes"] = 0;
  EXPECT_EQ(entry.dump(), expected.dump());  // members in this order

  docDelete(data(), DocumentKind::Project, id);
  EXPECT_TRUE(docList(data(), DocumentKind::Project).empty());
  // A second delete is an error, not a silent success.
  EXPECT_EQ(errorOf([&] { docDelete(data(), DocumentKind::Project, id); }),
            "Suppression « " + projectFile(id) + " » : fichier introuvable");
}

TEST_F(DocumentStoreFolder, NewIdsComeFromTheNameWithNumberedSuffixes) {
  // The first document takes the bare slug and numbering starts at 2. Without a name the slug is
  // "sans-nom", numbered in the same way.
  const std::string ventes = projectText(R"("name":"Ventes Annecy 2024")");
  EXPECT_EQ(docSave(data(), DocumentKind::Project, std::nullopt, ventes), "ventes-annecy-2024");
  EXPECT_EQ(docSave(data(), DocumentKind::Project, std::nullopt, ventes), "ventes-annecy-2024-2");
  EXPECT_EQ(docSave(data(), DocumentKind::Project, std::nullopt, ventes), "ventes-annecy-2024-3");
  EXPECT_EQ(docSave(data(), DocumentKind::Project, std::nullopt, projectText()), "sans-nom");
  EXPECT_EQ(docSave(data(), DocumentKind::Project, std::nullopt, projectText()), "sans-nom-2");
  // Anything standing under a candidate name is kept out of the way.
  QDir().mkpath(QDir(projects()).filePath("occupe.kelvora"));
  EXPECT_EQ(docSave(data(), DocumentKind::Project, std::nullopt, projectText(R"("name":"Occupé")")),
            "occupe-2");
  // Models live in their own folder, with their own names.
  EXPECT_EQ(docSave(data(), DocumentKind::Model, std::nullopt, modelText(R"("name":"Ventes Annecy 2024")")),
            "ventes-annecy-2024");
  EXPECT_TRUE(test::exists(QDir(data()).filePath("modeles/ventes-annecy-2024.kvmodel")));
}

TEST_F(DocumentStoreFolder, SavingUnderAGivenIdReplacesTheDocument) {
  // A given id is used as it stands, capitals and underscore included; the name plays no part, and
  // no numbered suffix is added.
  docSave(data(), DocumentKind::Project, QString("Essai_1"), projectText(R"("name":"avant")"));
  docSave(data(), DocumentKind::Project, QString("Essai_1"), projectText(R"("name":"après")"));
  EXPECT_EQ(test::readFile(projectFile("Essai_1")), projectText(R"("name":"après")"));
  EXPECT_EQ(test::folderNames(projects()), QStringList{"Essai_1.kelvora"});
}

TEST_F(DocumentStoreFolder, SaveRefusalsComeInOrderAndTouchNothingButTheFolder) {
  // Text and id are both bad, so the message shows which check runs first. The prefix "JSON
  // invalide : " is 16 characters long; the parser's detail after it is not compared.
  EXPECT_EQ(errorOf([&] { docSave(data(), DocumentKind::Project, QString("bad id"), "{"); }).left(16),
            "JSON invalide : ");
  // The id is still bad, but the wrong format is reported before it.
  EXPECT_EQ(errorOf([&] { docSave(data(), DocumentKind::Project, QString("bad id"), modelText()); }),
            "ce document n'est pas un projet Kelvora");
  EXPECT_FALSE(test::exists(projects()));  // checks come before the folder
  for (const QString& id : {QString(81, 'a'), QString(), QString("."), QString("a/b")}) {
    EXPECT_EQ(errorOf([&] { docSave(data(), DocumentKind::Project, id, projectText()); }),
              "identifiant de document invalide");
  }
  // Only emptiness is asserted, since the folder itself may exist once the content has passed its
  // checks.
  EXPECT_TRUE(test::folderNames(projects()).isEmpty());
}

#ifndef _WIN32
TEST_F(DocumentStoreFolder, AFolderOrAFifoNamedLikeADocumentIsNotAFile) {
  QDir().mkpath(projects());
  writeFile(projectFile("bon"), projectText());
  ASSERT_TRUE(QDir().mkdir(projectFile("dossier")));
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test.
  ASSERT_EQ(mkfifo(QFile::encodeName(projectFile("tube")).constData(), 0600), 0);
  for (const char* id : {"dossier", "tube"})
    EXPECT_EQ(errorOf([&] { docLoad(data(), DocumentKind::Project, id); }),
              "Lecture « " + projectFile(id) + " » : n’est pas un fichier");
  // The listing never waits on the FIFO, and leaves both out.
  EXPECT_EQ(listedIds(), QStringList{"bon"});
}
#endif

TEST_F(DocumentStoreFolder, StaleTemporariesOfInterruptedSavesAreRemovedAtStart) {
  QDir().mkpath(projects());
  QDir().mkpath(QDir(data()).filePath("modeles"));
  const QString old = QDir(projects()).filePath("essai.tmp");
  const QString recent = QDir(projects()).filePath("en-cours.tmp");
  const QString oldModel = QDir(data()).filePath("modeles/m.tmp");
  const QString notOurs = QDir(projects()).filePath("notes perso.tmp");
  // The content is cut off in mid-document, as an interrupted write would leave it.
  for (const QString& path : {old, recent, oldModel, notOurs}) writeFile(path, "{\"format\":");
  writeFile(projectFile("garde"), projectText());
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Two hours old (7,200,000 ms) counts as stale, while 20 minutes (1,200,000 ms) does not. "notes
  // perso.tmp" is just as old but survives: its space cannot occur in a document id.
  for (const QString& path : {old, oldModel, notOurs, projectFile("garde")}) setModified(path, now - 2 * 3600 * 1000);
  setModified(recent, now - 20 * 60 * 1000);
  // The count covers both folders: one file from the projects and one from the models.
  EXPECT_EQ(removeStaleTemporaries(data()), 2);
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_FALSE(QFile::exists(oldModel));
  EXPECT_TRUE(QFile::exists(recent));
  EXPECT_TRUE(QFile::exists(notOurs));
  EXPECT_TRUE(QFile::exists(projectFile("garde")));
}

TEST_F(DocumentStoreFolder, FailedRenameLeavesNoTemporaryFile) {
  // A non-empty folder standing at the document's path: no rename can replace it, even as root.
  QDir().mkpath(projectFile("x"));
  writeFile(QDir(projectFile("x")).filePath("inside"), "keep me");
  // The content and the id are valid, so the save gets as far as replacing the target and fails
  // there.
  const QString error = errorOf([&] { docSave(data(), DocumentKind::Project, QString("x"), projectText()); });
  EXPECT_TRUE(error.startsWith("Enregistrement « " + projectFile("x") + " » : ")) << error.toStdString();
  EXPECT_EQ(test::folderNames(projects()), QStringList{"x.kelvora"});
  EXPECT_EQ(test::readFile(QDir(projectFile("x")).filePath("inside")), "keep me");
}

TEST_F(DocumentStoreFolder, FolderThatCannotBeCreatedIsReported) {
  // A regular file holding the folder's name makes creating the folder fail, whatever the user's
  // rights.
  writeFile(projects(), "a file where the folder goes");
  EXPECT_TRUE(errorOf([&] {
                docSave(data(), DocumentKind::Project, std::nullopt, projectText());
              }).startsWith("Création du dossier « " + projects() + " » : "));
}

TEST_F(DocumentStoreFolder, LoadFailuresComeInOrder) {
  QDir().mkpath(projects());
  // \xE9 is é in Latin-1. In UTF-8 that byte opens a three-byte sequence, and the "t" after it
  // cannot continue one.
  writeFile(projectFile("latin1"), "{\"format\":\"kelvora-project\",\"name\":\"\xE9t\xE9\"}");
  // A byte order mark is valid UTF-8, so this file passes the encoding check and is refused at the
  // JSON step.
  writeFile(projectFile("bom"), "\xEF\xBB\xBF" + projectText());
  writeFile(projectFile("model"), modelText());
  // The newline alone would be harmless white space; the comma after the complete value is what
  // makes the text invalid.
  writeFile(projectFile("trailing"), projectText() + "\n,");
  EXPECT_EQ(errorOf([&] { docLoad(data(), DocumentKind::Project, "a.b"); }),
            "identifiant de document invalide");
  EXPECT_EQ(errorOf([&] { docLoad(data(), DocumentKind::Project, "absent"); }),
            "Lecture « " + projectFile("absent") + " » : fichier introuvable");
  EXPECT_EQ(errorOf([&] { docLoad(data(), DocumentKind::Project, "latin1"); }),
            "Lecture « " + projectFile("latin1") + " » : le fichier n'est pas un texte UTF-8 valide");
  EXPECT_TRUE(errorOf([&] { docLoad(data(), DocumentKind::Project, "bom"); }).startsWith("JSON invalide : "));
  EXPECT_TRUE(
      errorOf([&] { docLoad(data(), DocumentKind::Project, "trailing"); }).startsWith("JSON invalide : "));
  EXPECT_EQ(errorOf([&] { docLoad(data(), DocumentKind::Project, "model"); }),
            "ce document n'est pas un projet Kelvora");
}

TEST_F(DocumentStoreFolder, ListingLeavesOutWhatIsNotAValidDocumentOfTheKind) {
  EXPECT_TRUE(docList(data(), DocumentKind::Project).empty());  // no folder yet
  QDir().mkpath(projects());
  writeFile(projectFile("bon"), projectText(R"("name":"Bon")"));
  // The id comes from the file name, "sans-nom", whereas the displayed name falls back to "sans
  // nom" with a space.
  writeFile(projectFile("sans-nom"), projectText(R"("runs":null)"));
  writeFile(projectFile("avec espace"), projectText());
  // The extension is matched with its case, so this one is left out.
  writeFile(QDir(projects()).filePath("majuscules.KELVORA"), projectText());
  writeFile(QDir(projects()).filePath("temporaire.tmp"), projectText());
  writeFile(QDir(projects()).filePath("sansextension"), projectText());
  // Nothing stands before the extension, so the id would be empty.
  writeFile(QDir(projects()).filePath(".kelvora"), projectText());
  writeFile(projectFile("modele"), modelText());
  writeFile(projectFile("latin1"), "{\"format\":\"kelvora-project\",\"name\":\"\xE9t\xE9\"}");
  // The closing brace is missing.
  writeFile(projectFile("casse"), R"({"format":"kelvora-project")");
  // The brackets balance, so the syntax is correct; 200 arrays inside the object exceed the
  // accepted nesting depth.
  writeFile(projectFile("profond"),
            R"({"format":"kelvora-project","x":)" + std::string(200, '[') + std::string(200, ']') + "}");
  QDir().mkpath(projectFile("dossier"));
  // Fixed times settle the order of the two survivors: 2000 comes before 1000.
  setModified(projectFile("bon"), 2000);
  setModified(projectFile("sans-nom"), 1000);

  const Json list = docList(data(), DocumentKind::Project);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "bon");
  EXPECT_EQ(list[0]["name"], "Bon");
  EXPECT_EQ(list[1]["id"], "sans-nom");
  EXPECT_EQ(list[1]["name"], "sans nom");
  // A null "runs" stays null and is not counted as 0.
  EXPECT_TRUE(list[1]["runs"].is_null());
  EXPECT_EQ(listedIds(DocumentKind::Model), QStringList{});  // the models folder does not exist
}

TEST_F(DocumentStoreFolder, ListingIsNewestFirstAndKeepsFolderOrderForEqualTimes) {
  QDir().mkpath(projects());
  const QStringList ids = {"b", "e", "a", "d", "c", "f"};
  for (const QString& id : ids) {
    writeFile(projectFile(id), projectText());
    setModified(projectFile(id), 5'000);
  }
  setModified(projectFile("d"), 9'000);
  setModified(projectFile("f"), -5'000);  // before 1970: counts as 0

  // The system promises no particular order, so the expected one is read from the folder itself.
  // The four files sharing 5000 must keep it, which an unstable sort could break.
  QStringList folderOrder;  // the order in which the system lists the folder
  for (const auto& item : fs::directory_iterator(projects().toStdString())) {
    folderOrder << QString::fromStdString(item.path().stem().string());
  }
  // Gives d (9000), then b, e, a and c in folder order (5000 each), then f (0).
  QStringList expected = {"d"};
  for (const QString& id : folderOrder) {
    if (id != "d" && id != "f") expected << id;
  }
  expected << "f";
  EXPECT_EQ(listedIds(), expected);
  const Json list = docList(data(), DocumentKind::Project);
  EXPECT_EQ(list[0]["modifiedMs"], 9000);
  EXPECT_EQ(list[1]["modifiedMs"], 5000);
  EXPECT_EQ(list[5]["modifiedMs"], 0);
}

}  // namespace
}  // namespace kelvora
