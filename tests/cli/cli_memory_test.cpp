// kelvora-cli when memory runs out: the built program under an address-space limit still ends
// with its JSON error object, in French, naming what it was doing, and status 2.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace {

TEST(CliMemory, AReadThatRunsOutOfMemorySaysSoInFrench) {
  QTemporaryDir dir;
  // 30 MB of rows within the limits: read at once without a limit, too large for 100 MB of
  // address space once the program's libraries are mapped.
  QFile file(dir.filePath(QStringLiteral("grand.csv")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("a,b,c,d\n");
  const QByteArray filler(120, 'x');
  for (int i = 0; i < 190000; ++i)
    file.write(QByteArray::number(i) + ',' + QByteArray::number(i * 0.5) + ",texte numéro " +
               QByteArray::number(i % 1000) + ',' + filler + '\n');
  file.close();

  QProcess process;
  process.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -v 102400 && exec \"$0\" read \"$1\""),
                 QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), file.fileName()});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 2);
  const QByteArray out = process.readAllStandardOutput();
  EXPECT_EQ(nlohmann::json::parse(out.toStdString(), nullptr, false),
            nlohmann::json({{"error", "Mémoire insuffisante pour lire « grand.csv »."}, {"hint", nullptr}}))
      << out.toStdString();
}

}  // namespace
