// Every guided example that the program ships, on the paths a learner's clicks take: loaded
// from its card, encoded (custom steps in the real sandbox process), trained with its preset
// to the last epoch on the real engine thread, then evaluated on its test part. Each must beat
// a trivial baseline clearly, or its guide would teach on a network that learnt nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/thread/engine_client.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

template <class Done>
bool waitUntil(Done done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The most frequent class of the training part, and the share of the test part it makes up.
double majorityRate(const EncodedData& data) {
  std::map<int, int> trainCounts;
  for (int32_t row : data.split.train) ++trainCounts[(*data.labels)[size_t(row)]];
  int majority = 0, best = -1;
  for (const auto& [label, count] : trainCounts)
    if (count > best) best = count, majority = label;
  int hits = 0;
  for (int32_t row : data.split.test) hits += (*data.labels)[size_t(row)] == majority;
  return double(hits) / double(data.split.test.size());
}

// The mean squared error of reconstructing every test input by the training part's mean
// input, over rows and dimensions, as the autoencoder's error is measured.
double meanReconstructionError(const EncodedData& data) {
  const size_t d = size_t(data.inputSize);
  std::vector<double> mean(d, 0.0);
  for (int32_t row : data.split.train) {
    const auto x = data.inputRow(size_t(row));
    for (size_t j = 0; j < d; ++j) mean[j] += x[j];
  }
  for (double& m : mean) m /= double(data.split.train.size());
  double sum = 0;
  for (int32_t row : data.split.test) {
    const auto x = data.inputRow(size_t(row));
    for (size_t j = 0; j < d; ++j) sum += (x[j] - mean[j]) * (x[j] - mean[j]);
  }
  return sum / double(data.split.test.size() * d);
}

// MAE, RMSE and R² on the test part of predicting every target by the training part's mean, in
// the source units as the regression metrics are (the first target).
struct MeanPrediction {
  double mae = 0, rmse = 0, r2 = 0;
};

MeanPrediction meanPrediction(const EncodedData& data) {
  const auto& steps = (*data.targetSteps)[0];
  const auto source = [&](int32_t row) { return invertTarget(steps, data.targetRow(size_t(row))[0]); };
  double mean = 0;
  for (int32_t row : data.split.train) mean += source(row);
  mean /= double(data.split.train.size());
  double absolute = 0, squared = 0, testMean = 0;
  for (int32_t row : data.split.test) testMean += source(row);
  testMean /= double(data.split.test.size());
  double total = 0;
  for (int32_t row : data.split.test) {
    const double y = source(row);
    absolute += std::abs(y - mean);
    squared += (y - mean) * (y - mean);
    total += (y - testMean) * (y - testMean);
  }
  const double n = double(data.split.test.size());
  return {absolute / n, std::sqrt(squared / n), 1 - squared / total};
}

struct Outcome {
  QString id;
  QString scores;
  QString baseline;
};

class GuidedExamples : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    // The table of what each example reaches, for the reader of the test log.
    std::printf("\n%-18s %-52s %s\n", "exemple", "test", "référence triviale");
    for (const Outcome& o : outcomes())
      std::printf("%-18s %-52s %s\n", qPrintable(o.id), qPrintable(o.scores), qPrintable(o.baseline));
  }
  static std::vector<Outcome>& outcomes() {
    static std::vector<Outcome> list;
    return list;
  }
};

TEST_F(GuidedExamples, EachTrainsToTheEndAndBeatsATrivialBaseline) {
  Workspace workspace;
  UiState ui;
  SandboxClient sandbox(kWorker);
  EngineClient engine;
  connectEngine(workspace, ui, engine, [](const EngineSnapshot&) {});
  int shipped = 0;
  for (const ExampleEntry& entry : exampleCatalogue()) {
    if (!exampleFileShipped(entry.file)) continue;
    ++shipped;
    SCOPED_TRACE(entry.id.toStdString());
    loadExample(workspace, ui, entry);
    ASSERT_TRUE(workspace.table()) << workspace.importError().toStdString();
    ASSERT_EQ(workspace.project().guide, entry.id);

    // "Appliquer l’encodage", as the encoding view does.
    QFuture<bool> encoded = applyEncoding(workspace, &sandbox);
    ASSERT_TRUE(waitUntil([&] { return encoded.isFinished(); }, 120000));
    ASSERT_TRUE(encoded.result()) << workspace.encode().error.toStdString();
    const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace);
    ASSERT_TRUE(data);
    ASSERT_TRUE(stageDone(workspace, ViewId::architecture));
    if (entry.model) {
      EXPECT_EQ(workspace.model(), entry.model);
    }

    // "Lancer" at full speed, to the last epoch.
    writable(workspace).engine().batchesPerSecond = 0;
    runEngine(workspace, engine);
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto& s = workspace.currentSnapshot();
          return (s && s->status == EngineStatus::done && s->samplesSeen > 0) ||
                 !workspace.engine().error.isEmpty();
        },
        300000))
        << "training never finished";
    ASSERT_TRUE(workspace.engine().error.isEmpty()) << workspace.engine().error.toStdString();
    EXPECT_EQ(workspace.currentSnapshot()->epoch, entry.training.epochs);

    QFuture<void> evaluated = evaluateParts(workspace, engine);
    ASSERT_TRUE(waitUntil([&] { return evaluated.isFinished(); }, 60000));
    ASSERT_TRUE(workspace.evaluations().test);
    const Metrics& metrics = workspace.evaluations().test->metrics;
    Outcome outcome{entry.id, {}, {}};
    if (const auto* c = std::get_if<ClassificationMetrics>(&metrics)) {
      const double majority = majorityRate(*data);
      outcome.scores =
          QStringLiteral("exactitude %1, F1 macro %2").arg(c->accuracy, 0, 'f', 3).arg(c->macroF1, 0, 'f', 3);
      outcome.baseline = QStringLiteral("classe majoritaire %1").arg(majority, 0, 'f', 3);
      // Clearly: at least a fifth of the way from the majority rate to a perfect score.
      EXPECT_GT(c->accuracy, majority + 0.2 * (1 - majority)) << outcome.scores.toStdString();
    } else if (const auto* r = std::get_if<RegressionMetrics>(&metrics)) {
      outcome.scores = QStringLiteral("MAE %1, RMSE %2, R² %3")
                           .arg(r->mae, 0, 'g', 4)
                           .arg(r->rmse, 0, 'g', 4)
                           .arg(r->r2, 0, 'f', 3);
      const MeanPrediction byMean = meanPrediction(*data);
      outcome.baseline = QStringLiteral("moyenne : MAE %1, RMSE %2, R² %3")
                             .arg(byMean.mae, 0, 'g', 4)
                             .arg(byMean.rmse, 0, 'g', 4)
                             .arg(byMean.r2, 0, 'f', 3);
      EXPECT_LT(r->mae, byMean.mae);
      EXPECT_GT(r->r2, 0.3) << outcome.scores.toStdString();
    } else if (const auto* a = std::get_if<AutoencoderMetrics>(&metrics)) {
      const double byMean = meanReconstructionError(*data);
      outcome.scores = QStringLiteral("erreur de reconstruction %1").arg(a->mse, 0, 'g', 4);
      outcome.baseline = QStringLiteral("par la moyenne %1 (x 0,6 = %2)")
                             .arg(byMean, 0, 'g', 4)
                             .arg(0.6 * byMean, 0, 'g', 4);
      EXPECT_LT(a->mse, 0.6 * byMean) << outcome.scores.toStdString();
    }
    outcomes().push_back(outcome);
  }
  // Every example but the one whose public file could not be obtained.
  EXPECT_GE(shipped, 11);
}

}  // namespace
}  // namespace kelvora
