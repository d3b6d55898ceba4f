// kelvora-cli train, end to end: the built program on a small project that uses a custom
// transform, a vector column and a validation and test part.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "documents/project_document_fixtures.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Trains small projects with the built kelvora-cli and checks the shape of the printed JSON, its
// refusals, and the path from a trained model to predictions on a file. Sizes are derived from the
// sample project's 40 records and its network instead of comparing stored numbers, and
// repeatability is checked by training twice and comparing the bytes. The prediction test depends
// on the order of its two processes: train writes the model file that predict then reads.
struct CliRun {
  int status;
  QByteArray out;
  Json json;
};

// Output that is not JSON becomes a discarded value instead of an exception, so a failing test can
// still print what the program wrote.
CliRun train(const QString& path) {
  QProcess process;
  process.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), {QStringLiteral("train"), path});
  EXPECT_TRUE(process.waitForFinished(60000));
  const QByteArray out = process.readAllStandardOutput();
  return {process.exitCode(), out, Json::parse(out.toStdString(), nullptr, false)};
}

// Opening with WriteOnly alone empties an existing file, so the refusal cases can reuse one name
// without leftovers from the case before.
QString write(const QTemporaryDir& dir, const QString& name, const std::string& text) {
  QFile f(dir.filePath(name));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.data(), qint64(text.size()));
  return f.fileName();
}

TEST(CliTrain, PrintsTheWholeTrainingTheSameWayEveryTime) {
  QTemporaryDir dir;
  ProjectDocument project = sampleProject();
  project.runs.clear();
  const QString path = write(dir, QStringLiteral("manchots.kelvora"), writeProjectDocument(project));
  const CliRun first = train(path);
  ASSERT_EQ(first.status, 0) << first.out.toStdString();
  const Json& o = first.json;
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  // The expected keys are not in alphabetical order, so this comparison also relies on Json
  // keeping keys in the order they were printed.
  EXPECT_EQ(keys, (std::vector<std::string>{"split", "classes", "inputNames", "initialParams", "tracked",
                                            "lossCurve", "epochs", "finalParams", "testOutputs",
                                            "testMetrics", "validationMetrics", "earlyStop"}));
  const size_t trainRows = o["split"]["train"].size();
  EXPECT_EQ(trainRows + o["split"]["validation"].size() + o["split"]["test"].size(), 40u);
  // At least three test rows are needed for the three testOutputs expected below.
  EXPECT_GT(o["split"]["test"].size(), 2u);
  EXPECT_EQ(o["classes"], Json({"Adélie", "Gentoo"}));
  EXPECT_EQ(o["inputNames"].size(), 4u);
  // 4 inputs, 4 hidden units, 2 outputs: 4·4 + 4 + 4·2 + 2 parameters.
  ASSERT_EQ(o["initialParams"].size(), 30u);
  ASSERT_EQ(o["finalParams"].size(), 30u);
  EXPECT_NE(o["initialParams"], o["finalParams"]);
  ASSERT_EQ(o["tracked"].size(), 6u);
  for (const Json& t : o["tracked"]) EXPECT_EQ(t.size(), 3u);
  // Five epochs of ceil(train / 16) updates each.
  ASSERT_EQ(o["epochs"].size(), 5u);
  // Adding 15 before the integer division rounds up, so a last incomplete batch counts as an
  // update. With 28 training rows, (28 + 15) / 16 gives 2 updates per epoch and 10 points over
  // five epochs.
  EXPECT_EQ(o["lossCurve"].size(), 5 * ((trainRows + 15) / 16));
  EXPECT_EQ(o["lossCurve"].back()["epoch"], 4);
  EXPECT_TRUE(o["epochs"][4]["valLoss"].is_number());
  // A duration changes from one execution to the next and would break the byte comparison at the
  // end of this test.
  EXPECT_FALSE(o["epochs"][0].contains("durationMs"));
  ASSERT_EQ(o["testOutputs"].size(), 3u);
  for (const Json& row : o["testOutputs"]) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_NEAR(row[0].get<double>() + row[1].get<double>(), 1.0, 1e-12);  // softmax
  }
  EXPECT_EQ(o["testMetrics"]["kind"], "classification");
  EXPECT_EQ(o["testMetrics"]["count"], o["split"]["test"].size());

  const CliRun second = train(path);
  // The raw bytes are compared, not the parsed values, so the number formatting and key order must
  // repeat as well.
  EXPECT_EQ(second.out, first.out);
}

TEST(CliTrain, RefusalsAreJsonWithAHint) {
  QTemporaryDir dir;
  ProjectDocument lost = sampleProject();
  lost.runs.clear();
  // The content is unchanged but the new name has no extension, and the expected error quotes that
  // name as an unsupported format.
  lost.dataset = makeDatasetRecord(lost.dataset.content, QStringLiteral("manchots"), QStringLiteral("json"));
  const struct {
    std::string text;
    const char* error;
    // A Json value and not a string, because a refusal without advice must print null for its
    // hint.
    Json hint;
  } cases[] = {
      {"{}", "Fichier incomplet ou invalide : ce n’est pas un projet Kelvora.", nullptr},
      {writeProjectDocument(lost), "Format de « manchots » non pris en charge.",
       "Formats acceptés : .csv, .tsv, .json, .jsonl, .ndjson, .txt."},
  };
  for (const auto& c : cases) {
    const CliRun run = train(write(dir, QStringLiteral("cas.kelvora"), c.text));
    EXPECT_EQ(run.status, 2);
    // Comparing the whole object means a refusal holds nothing besides error and hint, with no
    // partial training results.
    EXPECT_EQ(run.json, Json({{"error", c.error}, {"hint", c.hint}})) << run.out.toStdString();
  }
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// A model whose encoding runs a learner's transform predicts a file through the sandbox, as
// the program does: every record gets its prediction.
TEST(CliPredict, RunsTheModelsOwnTransformsOnEveryRecord) {
  QTemporaryDir dir;
  ProjectDocument project = testing::sampleProject();
  project.runs.clear();
  const QString path = write(dir, QStringLiteral("manchots.kelvora"), writeProjectDocument(project));
  const QString model = dir.filePath(QStringLiteral("manchots.kvmodel"));
  QProcess train;
  train.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"),
              {QStringLiteral("train"), path, QStringLiteral("--model"), model});
  ASSERT_TRUE(train.waitForFinished(60000));
  // Stops here if training failed, since predict would otherwise start without the model file.
  ASSERT_EQ(train.exitCode(), 0) << train.readAllStandardOutput().toStdString();
  // The data goes out under the dataset's own name, which keeps its extension. No subfolder is
  // created, so that name must be a plain file name.
  const QString data = write(dir, project.dataset.name, project.dataset.content.toString().toStdString());
  QProcess predict;
  predict.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), {QStringLiteral("predict"), model, data});
  ASSERT_TRUE(predict.waitForFinished(60000));
  EXPECT_EQ(predict.exitCode(), 0);
  EXPECT_EQ(predict.readAllStandardError(), QByteArray()) << "no record left without prediction";
  // Without trimmed, the final newline would leave an empty last element and the count would be
  // 42.
  const QList<QByteArray> lines = predict.readAllStandardOutput().trimmed().split('\n');
  EXPECT_EQ(lines.size(), 41);  // the header and the 40 records
  EXPECT_TRUE(lines[0].contains("prédiction,probabilité Adélie,probabilité Gentoo"));
}

}  // namespace
}  // namespace kelvora
