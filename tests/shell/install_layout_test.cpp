/*
 * Checks how the program tells an installed copy from a portable one, and where it looks for its
 * helper program. The tests build small folder trees in temporary folders out of empty files, so
 * it is the presence and place of a file that decide. The installation tests differ by platform;
 * the helper test is shared, apart from the file extension.
 */
#include "interface/shell/core/install_layout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qt_printers.h"

using namespace kelvora;

namespace {

// Creates the parent folders first, as opening a file does not. A failed assertion leaves only
// this function, and the calling test goes on.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

}  // namespace

#ifdef _WIN32
TEST(InstalledProgram, TheInstallersUninstallerMarksAnInstallation) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_FALSE(isInstalledProgram(folder.path()));  // a portable copy
  touch(QDir(folder.path()).filePath(QStringLiteral("desinstaller.exe")));
  EXPECT_TRUE(isInstalledProgram(folder.path()));
  EXPECT_FALSE(isInstalledProgram(QString()));
}
#else
// A prefix must match whole folder names: /usr2/bin and /optical/bin start with the same letters
// as /usr and /opt, yet do not count.
TEST(InstalledProgram, SystemPrefixesAreInstalledOtherFoldersAreNot) {
  const struct {
    const char* dir;
    bool installed;
  } cases[] = {
      {"/usr/bin", true},        {"/usr/local/bin", true},       {"/opt/kelvora/bin", true},
      {"/usr/bin/../bin", true}, {"/home/eleve/Kelvora", false}, {"/usr2/bin", false},
      {"/optical/bin", false},   {"/media/cle/kelvora", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isInstalledProgram(QString::fromLatin1(c.dir)), c.installed) << c.dir;
}

TEST(InstalledProgram, DesktopEntryOfAnInstallationMarksAnyPrefix) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString bin = prefix.filePath(QStringLiteral("bin"));
  QDir().mkpath(bin);
  EXPECT_FALSE(isInstalledProgram(bin));
  // The entry's folder is given relative to the program's, so it is resolved from `bin`.
  touch(QDir(bin).filePath(desktopEntryFolderFromProgram() +
                           QStringLiteral("/fr.kelvora.laboratoire.desktop")));
  EXPECT_TRUE(isInstalledProgram(bin));
}
#endif

// The files are added one at a time, and the order matters: the installed helper must be seen
// alone before the one beside the program takes precedence over it.
TEST(HelperProgramPath, BesideTheProgramFirstThenTheInstalledHelpersFolder) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString bin = QDir::cleanPath(prefix.filePath(QStringLiteral("bin")));
#ifdef _WIN32
  const QString exe = QStringLiteral(".exe");
#else
  const QString exe;
#endif
  const QString beside = bin + QStringLiteral("/kelvora-sandbox") + exe;
  // Cleaned because the comparison is between path texts, not between the files they lead to.
  const QString installed = QDir::cleanPath(bin + QLatin1Char('/') + helperFolderFromProgram() +
                                            QStringLiteral("/kelvora-sandbox") + exe);
  QDir().mkpath(bin);
  // Neither: the usual place, so that the failure to start names it.
  EXPECT_EQ(helperProgramPath(bin, QStringLiteral("kelvora-sandbox")), beside);
  touch(installed);
  EXPECT_EQ(helperProgramPath(bin, QStringLiteral("kelvora-sandbox")), installed);
  touch(beside);
  EXPECT_EQ(helperProgramPath(bin, QStringLiteral("kelvora-sandbox")), beside);
}
