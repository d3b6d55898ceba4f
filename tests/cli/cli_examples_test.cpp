// kelvora-cli examples and example ID, end to end: the built program lists the shipped examples,
// writes an example's project as the program would save it, and that document trains.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "interface/documents/project_document.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/core/json_text.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

struct CliRun {
  int status;
  QByteArray out;
  QByteArray err;
};

CliRun cli(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(CliUsage, HelpListsTheCommandsAndSucceedsWhileAMistakeFails) {
  for (const QString& asked : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("help")}) {
    const CliRun help = cli({asked});
    EXPECT_EQ(help.status, 0) << asked.toStdString();
    EXPECT_TRUE(help.out.contains("kelvora-cli train PROJECT.kelvora")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
  }
  for (const QStringList& wrong : {QStringList(), QStringList{QStringLiteral("entrainer")}}) {
    const CliRun run = cli(wrong);
    EXPECT_EQ(run.status, 1) << wrong.join(u' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("kelvora-cli examples")) << run.err.toStdString();
  }
}

TEST(CliExamples, ListsTheShippedExamplesInCatalogueOrder) {
  const CliRun run = cli({QStringLiteral("examples")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QStringList expected;
  for (const ExampleEntry& entry : exampleCatalogue())
    if (exampleFileShipped(entry.file)) expected << entry.id;
  EXPECT_GE(expected.size(), 11);
  EXPECT_EQ(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts), expected);
}

TEST(CliExamples, WritesTheExampleAsAProjectThatTrains) {
  const CliRun run = cli({QStringLiteral("example"), QStringLiteral("manchots")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const ProjectDocument document = readProjectDocument(std::string_view(run.out.constData(), run.out.size()));
  const ExampleEntry& entry = *findExample(QStringLiteral("manchots"));
  EXPECT_EQ(document.name, entry.title);
  EXPECT_EQ(document.guide, entry.id);
  EXPECT_EQ(document.dataset.name, entry.file);
  EXPECT_EQ(document.dataset.content, readExampleFile(entry.file).text);
  EXPECT_EQ(document.encoding, entry.encoding);
  EXPECT_EQ(document.split, entry.split);
  EXPECT_EQ(document.transforms, entry.transforms);
  EXPECT_EQ(document.training, entry.training);
  EXPECT_TRUE(document.runs.empty());

  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("manchots.kelvora")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(run.out);
  file.close();
  const CliRun trained = cli({QStringLiteral("train"), file.fileName()});
  ASSERT_EQ(trained.status, 0) << trained.out.toStdString();
  const Json result = Json::parse(trained.out.toStdString());
  EXPECT_EQ(result["epochs"].size(), size_t(entry.training.epochs));
  EXPECT_GT(result["testMetrics"]["accuracy"].get<double>(), 0.9);
}

TEST(CliExamples, AnUnknownIdIsRefusedWithTheListOfIds) {
  const CliRun run = cli({QStringLiteral("example"), QStringLiteral("pingouins")});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(
      QStringLiteral("Exemple inconnu : « pingouins ». Exemples disponibles : fruits, logements,")))
      << run.err.toStdString();
}

}  // namespace
}  // namespace kelvora
