/*
 * Checks which folder resolveDataFolder picks for the user's data: Kelvora-donnees beside the
 * executable first, and the profile folder only when that one cannot be created or written. The
 * fixture tests build a small tree in a temporary directory, pass the executable's folder and a
 * callback for the profile folder, then look at the returned path or error and at what is left on
 * disk. The callback runs on demand, so a flag in the fixture shows whether the fallback was
 * consulted.
 */
#include "src/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "backend_test_support.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using test::writeFile;

class DataFolderTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString at(const QString& relative) const { return QDir(tmp.path()).filePath(relative); }
  // A profile source that records whether it was asked.
  std::function<std::optional<QString>()> profileAt(const QString& path) {
    // Captures this, so the flag set is the fixture's own and the callback must not outlive the
    // test.
    return [this, path]() -> std::optional<QString> {
      profileAsked = true;
      return path;
    };
  }
  bool profileAsked = false;
};

TEST_F(DataFolderTest, WritableFolderBesideExecutableIsCreatedAndLeavesNoProbe) {
  const QString app = at("app/bin");  // missing parents are created too
  const DataFolderChoice choice = resolveDataFolder(app, profileAt(at("profile")));
  ASSERT_TRUE(choice.ok()) << choice.error.toStdString();
  EXPECT_EQ(choice.path, QDir(app).filePath("Kelvora-donnees"));
  EXPECT_TRUE(QFileInfo(choice.path).isDir());
  EXPECT_TRUE(test::folderNames(choice.path).isEmpty());  // no ".ecriture" left, no sub-folder made
  EXPECT_FALSE(profileAsked);
}

TEST_F(DataFolderTest, ExistingFolderBesideExecutableIsKept) {
  QDir().mkpath(at("app/Kelvora-donnees/projets"));
  // A stale probe file must not count against the folder: it is gone afterwards, while projets
  // stays.
  writeFile(at("app/Kelvora-donnees/.ecriture"), "left by a crash");
  const DataFolderChoice choice = resolveDataFolder(at("app"), profileAt(at("profile")));
  EXPECT_EQ(choice.path, at("app/Kelvora-donnees"));
  EXPECT_EQ(test::folderNames(choice.path), QStringList{"projets"});
}

TEST_F(DataFolderTest, FileStandingWhereTheFolderGoesFallsBackToProfile) {
  QDir().mkpath(at("app"));
  // A regular file holds the name, so no folder can be made there; the file itself must survive
  // the attempt.
  writeFile(at("app/Kelvora-donnees"), "not a folder");
  const QString profile = at("home/.local/share/fr.kelvora.laboratoire");
  const DataFolderChoice choice = resolveDataFolder(at("app"), profileAt(profile));
  ASSERT_TRUE(choice.ok()) << choice.error.toStdString();
  EXPECT_EQ(choice.path, profile);
  EXPECT_TRUE(QFileInfo(profile).isDir());
  EXPECT_TRUE(QFileInfo(at("app/Kelvora-donnees")).isFile());
}

TEST_F(DataFolderTest, UnknownExecutableFolderFallsBackToProfile) {
  const DataFolderChoice choice = resolveDataFolder(QString(), profileAt(at("profile")));
  EXPECT_EQ(choice.path, at("profile"));
  EXPECT_TRUE(profileAsked);
}

TEST_F(DataFolderTest, NeitherPlaceUsableGivesTheReason) {
  writeFile(at("file"), "a regular file");
  // Both places lie below a regular file, which blocks root as well. The error names the profile
  // folder, the last place tried.
  const DataFolderChoice choice = resolveDataFolder(at("file/app"), profileAt(at("file/profile")));
  EXPECT_FALSE(choice.ok());
  EXPECT_EQ(choice.error, QStringLiteral("Création du dossier « ") + at("file/profile") +
                              QStringLiteral(" » : fichier introuvable"));
}

TEST_F(DataFolderTest, NoProfileFolderFromTheSystemGivesAnError) {
  writeFile(at("file"), "a regular file");
  // With no profile path to name, only the presence of some message is checked.
  const DataFolderChoice choice = resolveDataFolder(at("file/app"), [] { return std::optional<QString>(); });
  EXPECT_FALSE(choice.ok());
  EXPECT_FALSE(choice.error.isEmpty());
}

TEST_F(DataFolderTest, ReadOnlyExecutableFolderFallsBackToProfile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  QDir().mkpath(at("app"));
  QDir().mkpath(at("app2/Kelvora-donnees"));
  const auto readOnly = QFile::ReadOwner | QFile::ExeOwner;
  // Without this change both calls below would settle beside the executable and prove nothing
  // about the fallback. The execute bit stays so that the folders can still be entered.
  ASSERT_TRUE(QFile::setPermissions(at("app"), readOnly));
  ASSERT_TRUE(QFile::setPermissions(at("app2/Kelvora-donnees"), readOnly));

  // Two different failures: app cannot receive a new folder, while in app2 the folder exists but
  // refuses the probe file.
  const DataFolderChoice notCreated = resolveDataFolder(at("app"), profileAt(at("profile")));
  const DataFolderChoice notWritable = resolveDataFolder(at("app2"), profileAt(at("profile")));

  const auto writable = readOnly | QFile::WriteOwner;
  QFile::setPermissions(at("app"), writable);
  QFile::setPermissions(at("app2/Kelvora-donnees"), writable);
  EXPECT_EQ(notCreated.path, at("profile"));
  EXPECT_EQ(notWritable.path, at("profile"));
  EXPECT_TRUE(test::folderNames(at("app2/Kelvora-donnees")).isEmpty());
}

TEST(ProfileDataFolder, IsNamedAfterTheApplicationIdentifier) {
  const auto folder = profileDataFolder();
  // Must stop the test here, since reading an empty optional is undefined.
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->endsWith("/fr.kelvora.laboratoire")) << folder->toStdString();
}

}  // namespace
}  // namespace kelvora
