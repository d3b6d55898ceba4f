// kelvora-cli on the shipped examples with what a course on overfitting needs: a dropout
// layer written into the project document, early stopping, and a trained model used on a
// whole file through train --model and predict.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>

#include "interface/data/parse_data_file.h"
#include "interface/shell/core/json_text.h"
#include "interface/shell/core/text.h"

namespace kelvora {
namespace {

// One finished run: exit status, both output streams as raw bytes, and standard output parsed as
// JSON. For output that is not JSON, such as the CSV of predict, the json member is a discarded
// value and the tests read the bytes instead.
struct CliRun {
  int status;
  QByteArray out;
  QByteArray err;
  Json json;
};

CliRun cli(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), arguments);
  // False when the program could not start as well as after two minutes without an end. EXPECT is
  // used because ASSERT needs a function returning void.
  EXPECT_TRUE(process.waitForFinished(120000));
  const QByteArray out = process.readAllStandardOutput();
  // The last argument turns parse exceptions off, so a run without JSON output still returns its
  // status and error text.
  return {process.exitCode(), out, process.readAllStandardError(),
          Json::parse(out.toStdString(), nullptr, false)};
}

// Each test gets its own fixture object, hence its own temporary folder, deleted with it. File
// names can therefore repeat from one test to the next.
class CliBeyond : public ::testing::Test {
 protected:
  // The example's project document, as `kelvora-cli example` writes it.
  Json example(const char* id) {
    const CliRun run = cli({QStringLiteral("example"), QString::fromLatin1(id)});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Exceptions stay on here: an example that is not JSON ends the test at once instead of giving
    // a broken project.
    return Json::parse(run.out.toStdString());
  }
  // The file is closed when this returns, so its content is on disk before kelvora-cli is started
  // on the returned path.
  QString write(const QString& name, const std::string& text) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
    return f.fileName();
  }
  QString write(const QString& name, const Json& document) { return write(name, writeJson(document)); }
  QString path(const QString& name) const { return dir_.filePath(name); }

  // The fruits example with a dropout layer of this rate after its hidden layer.
  Json fruitsWithDropout(double rate) {
    Json project = example("fruits");
    Json& layers = project["model"]["layers"];
    // The insertion below relies on the hidden dense layer being first: the new layer takes index
    // 1 and whatever followed moves up by one.
    EXPECT_EQ(layers[0]["kind"], "dense");
    layers.insert(layers.begin() + 1, Json{{"kind", "dropout"}, {"id", "abandon"}, {"rate", rate}});
    return project;
  }

 private:
  QTemporaryDir dir_;
};

TEST_F(CliBeyond, DropoutTrainsToTheSameBytesTwiceAndDifferentlyFromWithoutIt) {
  const QString with = write(QStringLiteral("avec.kelvora"), fruitsWithDropout(0.3));
  const QString without = write(QStringLiteral("sans.kelvora"), example("fruits"));
  const CliRun first = cli({QStringLiteral("train"), with});
  ASSERT_EQ(first.status, 0) << first.out.toStdString();
  // Comparing the whole output means that nothing in it may vary between runs, such as a duration
  // or a time of day.
  EXPECT_EQ(cli({QStringLiteral("train"), with}).out, first.out);
  const CliRun plain = cli({QStringLiteral("train"), without});
  ASSERT_EQ(plain.status, 0);
  // Same weights at the start (a dropout layer has none), another training after.
  EXPECT_EQ(first.json["initialParams"], plain.json["initialParams"]);
  // If these matched, the dropout layer would have been accepted but ignored.
  EXPECT_NE(first.json["finalParams"], plain.json["finalParams"]);
  EXPECT_NE(first.json["lossCurve"], plain.json["lossCurve"]);
}

TEST_F(CliBeyond, DropoutRateOfZeroTrainsExactlyAsWithoutTheLayer) {
  const CliRun zero =
      cli({QStringLiteral("train"), write(QStringLiteral("zero.kelvora"), fruitsWithDropout(0))});
  const CliRun plain =
      cli({QStringLiteral("train"), write(QStringLiteral("sans.kelvora"), example("fruits"))});
  ASSERT_EQ(zero.status, 0);
  // Byte equality covers the whole result, so a zero-rate layer must change neither the numbers
  // nor the shape of the output.
  EXPECT_EQ(zero.out, plain.out);
}

TEST_F(CliBeyond, BadDropoutRatesAreRefusedNamingTheRate) {
  // One rate above 1, one negative, and 0.95, which is a valid probability but exceeds the
  // accepted maximum of 0.9.
  for (const double rate : {1.5, -0.1, 0.95}) {
    const CliRun run =
        cli({QStringLiteral("train"), write(QStringLiteral("mauvais.kelvora"), fruitsWithDropout(rate))});
    // A refused project ends with status 2 and puts its message in the "error" field on standard
    // output.
    EXPECT_EQ(run.status, 2) << rate;
    const std::string message = run.json.value("error", "");
    EXPECT_NE(message.find("taux de dropout"), std::string::npos) << message;
    EXPECT_NE(message.find("entre 0 et 0,9"), std::string::npos) << message;
  }
  Json missing = fruitsWithDropout(0.3);
  // Index 1 is where fruitsWithDropout put its layer. An absent rate must be refused, not replaced
  // by a default.
  missing["model"]["layers"][1].erase("rate");
  const CliRun run = cli({QStringLiteral("train"), write(QStringLiteral("sans-taux.kelvora"), missing)});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.json.value("error", "").find("taux"), std::string::npos);
}

// The spam example overfits after a few epochs (whatever its data): with a patience of 3 it
// stops before its planned epochs, exactly 3 epochs after its best one, and ends with that
// epoch's weights.
TEST_F(CliBeyond, EarlyStoppingEndsOnTheBestValidationLoss) {
  Json project = example("spam");
  const int planned = project["training"]["epochs"].get<int>();
  project["training"]["patience"] = 3;
  const CliRun run = cli({QStringLiteral("train"), write(QStringLiteral("spam.kelvora"), project)});
  ASSERT_EQ(run.status, 0) << run.out.toStdString();
  const Json& epochs = run.json["epochs"];
  ASSERT_FALSE(run.json["earlyStop"].is_null());
  EXPECT_LT(int(epochs.size()), planned);
  const int best = run.json["earlyStop"]["bestEpoch"].get<int>();
  const int stopped = run.json["earlyStop"]["stoppedAfter"].get<int>();
  // Epochs are counted from zero here: with 12 epochs run, stoppedAfter is 11, and a patience of 3
  // puts bestEpoch at 8.
  EXPECT_EQ(stopped, int(epochs.size()) - 1);
  EXPECT_EQ(stopped - best, 3);
  double lowest = std::numeric_limits<double>::infinity();
  for (const Json& e : epochs) lowest = std::min(lowest, e["valLoss"].get<double>());
  // bestEpoch indexes the epochs array directly. Exact equality holds because the minimum was
  // taken from these same values.
  EXPECT_EQ(epochs[size_t(best)]["valLoss"].get<double>(), lowest);
  // The weights put back are those that gave it.
  EXPECT_EQ(run.json["validationMetrics"]["loss"].get<double>(), lowest);

  // Without it, the same project trains to the end.
  project["training"].erase("patience");
  const CliRun full = cli({QStringLiteral("train"), write(QStringLiteral("spam-complet.kelvora"), project)});
  EXPECT_EQ(int(full.json["epochs"].size()), planned);
  EXPECT_TRUE(full.json["earlyStop"].is_null());
  // Up to the stop, both trainings are the same.
  for (size_t e = 0; e < epochs.size(); ++e) EXPECT_EQ(full.json["epochs"][e], epochs[e]);
}

TEST_F(CliBeyond, PatienceOutsideItsRangeIsRefused) {
  Json project = example("fruits");
  // 2.5 lies between 0 and 100, so only the whole-number rule can refuse it.
  project["training"]["patience"] = 2.5;
  const CliRun run = cli({QStringLiteral("train"), write(QStringLiteral("p.kelvora"), project)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.json.value("error", ""),
            "L’arrêt anticipé se règle en époques : un nombre entier de 0 à 100");
}

TEST_F(CliBeyond, TrainedModelPredictsTheWholeFileAndItsCsvReadsBack) {
  const Json project = example("fruits");
  const QString model = path(QStringLiteral("fruits.kvmodel"));
  const CliRun trained = cli({QStringLiteral("train"), write(QStringLiteral("fruits.kelvora"), project),
                              QStringLiteral("--model"), model});
  ASSERT_EQ(trained.status, 0) << trained.out.toStdString();
  const std::string content = project["dataset"]["content"].get<std::string>();
  // The file holds the example's own records, so the agreement measured below checks the path from
  // training to prediction, not how well the model generalises.
  const QString data = write(QStringLiteral("fruits.csv"), content);
  const CliRun predicted = cli({QStringLiteral("predict"), model, data});
  ASSERT_EQ(predicted.status, 0) << predicted.out.toStdString();

  // Both files go through the same parser, so cells are compared as the program reads them,
  // whatever quoting the CSV uses.
  const Table source = parseDataFile(QString::fromStdString(content), QStringLiteral("fruits.csv"));
  const Table out = parseDataFile(QString::fromUtf8(predicted.out), QStringLiteral("predictions.csv"));
  ASSERT_EQ(out.rowCount(), source.rowCount());
  const qsizetype classes = qsizetype(trained.json["classes"].size());
  // The output keeps the source columns, then adds the prediction and one probability per class: 4
  // source columns and 3 classes would give 8.
  ASSERT_EQ(out.columnCount(), source.columnCount() + 1 + classes);
  EXPECT_EQ(out.columns.mid(0, source.columnCount()), source.columns);
  EXPECT_EQ(out.columns[source.columnCount()], QStringLiteral("prédiction"));
  EXPECT_EQ(out.columns.back(),
            QStringLiteral("probabilité ") +
                QString::fromStdString(trained.json["classes"].back().get<std::string>()));
  // Each record's own cells read back as they were.
  for (qsizetype r = 0; r < source.rowCount(); ++r)
    for (qsizetype c = 0; c < source.columnCount(); ++c)
      ASSERT_EQ(cellString(out.cell(r, c)), cellString(source.cell(r, c))) << r << ", " << c;

  // The column to predict is found through the project's encoding, by its "target" role, so the
  // test does not depend on its name. The assertion after it guards the index used to read cells
  // below.
  const qsizetype target = source.columnIndex(QString::fromStdString([&] {
    for (const Json& f : project["encoding"]["fields"])
      if (f["role"] == "target") return f["column"].get<std::string>();
    return std::string();
  }()));
  ASSERT_GE(target, 0);
  qsizetype agree = 0, empty = 0;
  for (qsizetype r = 0; r < out.rowCount(); ++r) {
    const QString prediction = cellString(out.cell(r, source.columnCount()));
    if (trimmed(prediction).isEmpty()) ++empty;
    if (prediction == cellString(source.cell(r, target))) ++agree;
  }
  // Records left without a prediction stay in the denominator and so weigh on the score. With 100
  // records, 81 matches pass and 80 do not, since the comparison is strict.
  EXPECT_GT(double(agree) / double(out.rowCount()), 0.8);
  // Records that cannot be encoded keep their line and are listed on the standard error.
  EXPECT_EQ(predicted.err.count("ligne "), empty);
}

TEST_F(CliBeyond, PredictNamesTheColumnsTheFileLacks) {
  const Json project = example("fruits");
  const QString model = path(QStringLiteral("fruits.kvmodel"));
  ASSERT_EQ(cli({QStringLiteral("train"), write(QStringLiteral("fruits.kelvora"), project),
                 QStringLiteral("--model"), model})
                .status,
            0);
  // The file has "fruit" and "poids" but lacks two columns the model needs; the message must name
  // both, in this order.
  const CliRun run = cli({QStringLiteral("predict"), model,
                          write(QStringLiteral("autre.csv"), std::string("fruit,poids\npomme,3\n"))});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.json.value("error", ""), "Colonnes absentes du fichier : « sucre_brix », « acidite_ph ».");
}

}  // namespace
}  // namespace kelvora
