// kelvora-cli check, end to end: runs made from what `kelvora-cli train` prints (its final
// parameters and its outputs on the first test examples) reproduce exactly; a changed
// parameter, other data or a plan that no longer encodes are reported, with exit status 1.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "documents/project_document_fixtures.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Drives the built kelvora-cli as a child process on project files in a temporary folder, and
// compares exit status and JSON with exact expectations. The sample project is first trained
// through the command line, and the printed parameters and test outputs become a stored run. The
// tests then copy that run, spoil something in the copies and hand good and spoiled runs to check
// in a single document. Training has to come first, because the good run's weights and recorded
// outputs come from it. Results are read by index, so the report must keep the order of the
// project's runs.
struct CliRun {
  int status;
  QByteArray out;
  Json json;
};

// Parsing with exceptions off turns output that is not JSON into a discarded value, so the
// caller's assertions still run and can print the raw bytes kept in out.
CliRun cli(const QString& command, const QString& path) {
  QProcess process;
  process.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), {command, path});
  EXPECT_TRUE(process.waitForFinished(60000));
  const QByteArray out = process.readAllStandardOutput();
  return {process.exitCode(), out, Json::parse(out.toStdString(), nullptr, false)};
}

// The file name is fixed, so a second call in the same folder replaces the earlier project. The
// file is closed when f goes out of scope, which puts the text on disk before the program is
// started on it.
QString write(const QTemporaryDir& dir, const std::string& text) {
  QFile f(dir.filePath(QStringLiteral("projet.kelvora")));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), qint64(text.size()));
  return f.fileName();
}

// The sample project's training as the command line gives it, turned into a run.
kelvora::Run trainedRun(const QTemporaryDir& dir, const ProjectDocument& project) {
  const CliRun trained = cli(QStringLiteral("train"), write(dir, writeProjectDocument(project)));
  EXPECT_EQ(trained.status, 0) << trained.out.toStdString();
  kelvora::Run run = sampleRun(project.dataset, QStringLiteral("Essai 1"), 0.5);
  // The run must carry the settings its weights were trained with, in place of those from
  // sampleRun, or replaying it would give other outputs.
  run.split = project.split;
  run.encoding = project.encoding;
  run.model = *project.model;
  run.training = project.training;
  run.weights = encodeWeights(trained.json["finalParams"].get<std::vector<double>>());
  // Indices and outputs pair up by position: train prints outputs for the first three test rows,
  // so the first three test indices go with them. The test part must hold at least three rows.
  run.check.indices.clear();
  for (size_t k = 0; k < 3; ++k) run.check.indices.push_back(trained.json["split"]["test"][k].get<int>());
  run.check.outputs = trained.json["testOutputs"].get<std::vector<std::vector<double>>>();
  return run;
}

TEST(CliCheck, ReproducedRunsPassAndEachFaultIsReported) {
  QTemporaryDir dir;
  ProjectDocument project = sampleProject();
  project.runs.clear();
  const kelvora::Run good = trainedRun(dir, project);

  kelvora::Run changed = good;
  changed.id = QStringLiteral("essai-2");
  changed.name = QStringLiteral("Essai 2");
  std::vector<double> weights = decodeWeights(changed.weights);
  // Moving one parameter while the recorded outputs stay as they were makes the recomputed
  // predictions differ by far more than the 1e-9 tolerance.
  weights.back() += 0.5;
  changed.weights = encodeWeights(weights);
  kelvora::Run otherData = good;
  otherData.id = QStringLiteral("essai-3");
  otherData.datasetSha256 = QString(64, u'0');
  kelvora::Run lostTransform = good;
  lostTransform.id = QStringLiteral("essai-4");
  lostTransform.transforms.clear();
  project.transforms.clear();  // the plan's custom step now names no transform

  // The project's own transforms are already cleared here, so this run passes on the transforms it
  // carries itself.
  project.runs = {good};
  const CliRun passing = cli(QStringLiteral("check"), write(dir, writeProjectDocument(project)));
  EXPECT_EQ(passing.status, 0) << passing.out.toStdString();
  // The whole object is compared, so an extra key fails the test. A maxDiff of 0 asks for
  // identical outputs, not merely outputs within the tolerance.
  EXPECT_EQ(
      passing.json,
      Json({{"runs",
             {{{"id", "essai-1"},
               {"name", "Essai 1"},
               {"ok", true},
               {"maxDiff", 0},
               {"message",
                "Prédictions reproduites : écart maximal nul sur 3 exemples témoins (tolérance 1e-9)."}}}}}));

  project.runs = {good, changed, otherData, lostTransform};
  const CliRun failing = cli(QStringLiteral("check"), write(dir, writeProjectDocument(project)));
  EXPECT_EQ(failing.status, 1) << failing.out.toStdString();
  const Json& runs = failing.json["runs"];
  // An assertion that stops the test, since the lines below index up to runs[3].
  ASSERT_EQ(runs.size(), 4u) << failing.out.toStdString();
  EXPECT_EQ(runs[0]["ok"], true);
  EXPECT_EQ(runs[1]["ok"], false);
  EXPECT_GT(runs[1]["maxDiff"].get<double>(), 1e-9);
  EXPECT_TRUE(
      QString::fromStdString(runs[1]["message"])
          .startsWith(QStringLiteral("Prédictions différentes de celles enregistrées : écart maximal ")));
  // maxDiff is null here, not 0: no predictions were compared, and 0 would read as a perfect
  // match. The name is still that of the good run because the copy changed just its id.
  EXPECT_EQ(runs[2],
            Json({{"id", "essai-3"},
                  {"name", "Essai 1"},
                  {"ok", false},
                  {"maxDiff", nullptr},
                  {"message", "Cette expérience a été faite sur d’autres données que celles du projet."}}));
  EXPECT_EQ(runs[3]["message"], "L’encodage de cette expérience ne peut plus être reproduit.");
}

// The three codes fail in different ways: one throws while it is loaded, one never returns, one
// asks for a huge string. The looping one must be cut off by its own time limit for the process to
// end within the 60 s that cli waits.
TEST(CliCheck, ARunWhoseTransformFailsAsAWholeIsReportedAndTheOthersStillChecked) {
  QTemporaryDir dir;
  ProjectDocument project = sampleProject();
  project.runs.clear();
  const kelvora::Run good = trainedRun(dir, project);
  const QString notReproduced =
      QStringLiteral("L’encodage de cette expérience ne peut plus être reproduit. ");
  const struct {
    const char* code;
    QString message;
  } cases[] = {
      {"throw new Error('non');", QStringLiteral("Error: non")},
      {"function transform(v) { for (;;) {} }",
       QStringLiteral("Temps de calcul dépassé (3 s par lot) : boucle infinie ou calcul trop coûteux.")},
      {"function transform(v) { return 'x'.repeat(2 ** 30).length; }",
       QStringLiteral("Mémoire dépassée (32 Mo) : chaîne de caractères trop longue.")},
  };
  project.runs = {good};
  for (const auto& c : cases) {
    kelvora::Run broken = good;
    // The good run is already in the list, so the size is 1 at the first case and the ids run from
    // essai-2 to essai-4 without a duplicate.
    broken.id = QStringLiteral("essai-%1").arg(project.runs.size() + 1);
    broken.transforms.front().code = QString::fromUtf8(c.code);
    project.runs.push_back(broken);
  }
  const CliRun checked = cli(QStringLiteral("check"), write(dir, writeProjectDocument(project)));
  EXPECT_EQ(checked.status, 1) << checked.out.toStdString();
  const Json& runs = checked.json["runs"];
  ASSERT_EQ(runs.size(), 4u) << checked.out.toStdString();
  EXPECT_EQ(runs[0]["ok"], true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The good run sits at index 0, so case i is reported at i + 1.
    EXPECT_EQ(runs[i + 1]["ok"], false);
    EXPECT_EQ(QString::fromStdString(runs[i + 1]["message"]), notReproduced + cases[i].message);
  }
}

}  // namespace
}  // namespace kelvora
