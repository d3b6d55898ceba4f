// kelvora-cli examples and example ID, end to end: the built program lists the shipped examples,
// writes an example's project as the program would save it, and that document trains.
#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>

#include "interface/documents/project_document.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/core/json_text.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

// Runs the built kelvora-cli with various commands and checks exit status, standard output and
// standard error separately. The conventions under test are that results go to standard output,
// while a refusal leaves it empty and explains itself on standard error. Status 1 marks a mistake
// in the command itself, and status 2 a known command that could not do its work. Several tests
// chain commands: the document printed by example is saved unchanged to a file and given to train,
// so the file must be closed before the next process starts.
struct CliRun {
  int status;
  QByteArray out;
  QByteArray err;
};

// With a per-user data folder of its own, so that no folder of the machine's user is read.
CliRun cli(const QStringList& arguments, const QString& dataHome = {}) {
  QProcess process;
  // Static, so one folder serves the calls that name none and lasts until the test program ends,
  // after the child processes have finished with it.
  static QTemporaryDir emptyHome;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.isEmpty() ? emptyHome.path() : dataHome);
  // The environment has to be set before start, as a process already running would not see it.
  process.setProcessEnvironment(environment);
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
  // Two mistakes: no command at all, and a word that is not a command. The usage text then goes to
  // standard error, whereas help that was asked for goes to standard output.
  for (const QStringList& wrong : {QStringList(), QStringList{QStringLiteral("entrainer")}}) {
    const CliRun run = cli(wrong);
    EXPECT_EQ(run.status, 1) << wrong.join(u' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("kelvora-cli examples")) << run.err.toStdString();
  }
}

TEST(CliExamples, ListsTheWholeCatalogueInOrder) {
  const CliRun run = cli({QStringLiteral("examples")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QStringList expected;
  for (const ExampleEntry& entry : exampleCatalogue()) expected << entry.id;
  // The list is compared with the catalogue itself, so this count is what notices an example added
  // or removed; it has to be changed along with the catalogue.
  EXPECT_EQ(expected.size(), 12);
  EXPECT_EQ(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts), expected);
}

// The Annecy sales are not shipped: the example says how to prepare them.
TEST(CliExamples, AnExampleWhoseDataIsNotPreparedSaysHowToPrepareIt) {
  // With the file shipped, the command would have no reason to refuse, so the test is skipped
  // instead of failing.
  if (exampleFileShipped(QStringLiteral("reels/ventes-annecy-2024.csv"))) GTEST_SKIP() << "file shipped";
  const CliRun run = cli({QStringLiteral("example"), QStringLiteral("annecy")});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("kelvora-cli prepare-dvf FICHIER")))
      << run.err.toStdString();
}

// Once the program's home view has prepared them into its data folder, the example reads them.
TEST(CliExamples, AnExampleReadsItsPreparedDataFromTheDataFolder) {
  if (exampleFileShipped(QStringLiteral("reels/ventes-annecy-2024.csv"))) GTEST_SKIP() << "file shipped";
  QTemporaryDir home;
  // This path below XDG_DATA_HOME must match the one the program looks in, down to the folder
  // names; otherwise the example is refused as not prepared.
  const QString reels = home.filePath(QStringLiteral("fr.kelvora.laboratoire/exemples/reels"));
  ASSERT_TRUE(QDir().mkpath(reels));
  QFile prepared(reels + QStringLiteral("/ventes-annecy-2024.csv"));
  ASSERT_TRUE(prepared.open(QIODevice::WriteOnly));
  QByteArray csv = "mois_vente,type_logement,surface_m2,pieces,terrain_m2,dependances,latitude,longitude,prix_euros\n";
  // Forty varied rows in the prepared format, with terrain_m2 left empty. For i = 13 the row is
  // 2024-02,Appartement,43,2,,0,45.90,6.13,202000; every fifth row, starting with the first, is a
  // Maison.
  for (int i = 0; i < 40; ++i)
    csv += QStringLiteral("2024-%1,%2,%3,%4,,0,45.90,6.13,%5\n")
               .arg(1 + i % 12, 2, 10, QChar(u'0'))
               .arg(i % 5 ? "Appartement" : "Maison")
               .arg(30 + i)
               .arg(1 + i / 10)
               .arg(150000 + 4000 * i)
               .toUtf8();
  prepared.write(csv);
  prepared.close();
  const CliRun run = cli({QStringLiteral("example"), QStringLiteral("annecy")}, home.path());
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const ProjectDocument document = readProjectDocument(std::string_view(run.out.constData(), run.out.size()));
  // The document keeps the catalogue's relative name, so the path of the temporary folder does not
  // end up in the project.
  EXPECT_EQ(document.dataset.name, QStringLiteral("reels/ventes-annecy-2024.csv"));
  EXPECT_EQ(document.guide, QStringLiteral("annecy"));
}

TEST(CliExamples, PrepareDvfWritesTheAnnecyFileOrRefusesInFrench) {
  QTemporaryFile dvf;
  ASSERT_TRUE(dvf.open());
  // The two sales differ in id, day and commune code, and the one in 74010 is the one expected in
  // the output. Its values are also rewritten: the date is cut to its month, 48.0 becomes 48, and
  // the coordinates are rounded to two decimals, 6.1291 to 6.13 and 45.9004 to 45.90.
  dvf.write(
      "id_mutation,date_mutation,nature_mutation,valeur_fonciere,code_commune,type_local,surface_reelle_bati,"
      "nombre_pieces_principales,surface_terrain,longitude,latitude\n"
      "2024-1,2024-02-10,Vente,250000.0,74010,Appartement,48.0,2.0,,6.1291,45.9004\n"
      "2024-2,2024-02-11,Vente,250000.0,74011,Appartement,48.0,2.0,,6.1291,45.9004\n");
  // Closing flushes the rows for the child process; the file itself stays until the QTemporaryFile
  // is destroyed.
  dvf.close();
  const CliRun run = cli({QStringLiteral("prepare-dvf"), dvf.fileName()});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out,
            "mois_vente,type_logement,surface_m2,pieces,terrain_m2,dependances,latitude,longitude,prix_euros\n"
            "2024-02,Appartement,48,2,,0,45.90,6.13,250000\n");
  QTemporaryFile other;
  ASSERT_TRUE(other.open());
  // A readable table with none of the expected columns, so the refusal is about its columns. The
  // check stops after the first missing name and leaves the rest of the list free.
  other.write("fruit;sucre_brix;acidite_ph\ncitron;5,9;2,4\n");
  other.close();
  const CliRun refused = cli({QStringLiteral("prepare-dvf"), other.fileName()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.out.isEmpty());
  EXPECT_TRUE(QString::fromUtf8(refused.err).startsWith(
      QStringLiteral("Ce fichier n’est pas l’édition géolocalisée des DVF. Il y manque les colonnes « id_mutation »")))
      << refused.err.toStdString();
}

// The spam lesson: with its preset, validation loss still falls after the fourth epoch (the
// learner has something to watch), and it is lowest before the last one.
TEST(CliExamples, SpamStillImprovesOnValidationAfterTheFourthEpoch) {
  const CliRun example = cli({QStringLiteral("example"), QStringLiteral("spam")});
  ASSERT_EQ(example.status, 0) << example.err.toStdString();
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(example.out);
  file.close();
  const CliRun trained = cli({QStringLiteral("train"), file.fileName()});
  ASSERT_EQ(trained.status, 0) << trained.out.toStdString();
  const Json epochs = Json::parse(trained.out.toStdString())["epochs"];
  ASSERT_EQ(epochs.size(), 25u);
  // Both minima start far above any real loss, so the first epoch of each group replaces them.
  double early = 1e300, later = 1e300;
  size_t best = 0;
  // Epochs count from 0: 0 to 3 feed early and 4 to 24 feed later. The strict comparison for best
  // keeps the earliest epoch when two losses are equal.
  for (size_t e = 0; e < epochs.size(); ++e) {
    const double loss = epochs[e]["valLoss"].get<double>();
    (e < 4 ? early : later) = std::min(e < 4 ? early : later, loss);
    if (loss < epochs[best]["valLoss"].get<double>()) best = e;
  }
  // The gain must exceed 0.01, so a tiny wobble in the loss does not count as improvement. The
  // bounds below then place the best epoch between indices 5 and 19 of 25. A change to the preset
  // or to the training arithmetic can move these figures.
  EXPECT_LT(later, early - 0.01);
  EXPECT_GE(best, 5u);
  EXPECT_LT(best, 20u);
}

TEST(CliExamples, WritesTheExampleAsAProjectThatTrains) {
  const CliRun run = cli({QStringLiteral("example"), QStringLiteral("manchots")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const ProjectDocument document = readProjectDocument(std::string_view(run.out.constData(), run.out.size()));
  // The result is dereferenced at once, so the id must be in the catalogue.
  const ExampleEntry& entry = *findExample(QStringLiteral("manchots"));
  EXPECT_EQ(document.name, entry.title);
  EXPECT_EQ(document.guide, entry.id);
  EXPECT_EQ(document.dataset.name, entry.file);
  // The data travels inside the document, which lets train work from the project file alone.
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
  // A floor and not an exact figure: it shows that the example learns, while leaving room for
  // small changes in training.
  EXPECT_GT(result["testMetrics"]["accuracy"].get<double>(), 0.9);
}

TEST(CliExamples, AnUnknownIdIsRefusedWithTheListOfIds) {
  const CliRun run = cli({QStringLiteral("example"), QStringLiteral("pingouins")});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.isEmpty());
  // The expected text ends at the comma after the second id, so examples can be added further down
  // the catalogue without touching this test.
  EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(
      QStringLiteral("Exemple inconnu : « pingouins ». Exemples disponibles : fruits, logements,")))
      << run.err.toStdString();
}

}  // namespace
}  // namespace kelvora
