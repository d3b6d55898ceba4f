// The program as a process: a start where neither data folder can be used ends with status 1
// and one line on the error stream.
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Startup, NeitherDataFolderUsableExitsWithStatusOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A copy of the executable with a file standing where its data folder would be created,
  // and a per-user data location below a regular file: both fail, for root too.
  const QString exe = dir.filePath(QStringLiteral("kelvora"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), exe));
  QFile blocker(dir.filePath(QStringLiteral("Kelvora-donnees")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QFile plain(dir.filePath(QStringLiteral("fichier")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("fichier/donnees")));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("fichier")));
  process.setProcessEnvironment(env);
  process.start(exe, {});
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("Kelvora n'a pas pu démarrer : "))) << err.toStdString();
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Kelvora-donnees"))).isFile());
}

TEST(Startup, WithoutDisplaySaysSoInOneLine) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), {});
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitCode(), 1);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_TRUE(err.startsWith(QStringLiteral("Kelvora n'a pas pu démarrer : "))) << err.toStdString();
  EXPECT_EQ(err.count(QLatin1Char('\n')), 1);
}
