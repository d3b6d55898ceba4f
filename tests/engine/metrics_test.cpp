/*
 * Checks the metric functions on small inputs whose results can be worked out by hand, then
 * evaluateSplit, which runs a network over chosen rows and fills the metrics for its task. The
 * direct tests pin the conventions for empty input, ties, absent classes and targets without
 * spread. The evaluateSplit test uses networks built straight from a spec, whose parameters are
 * all zero, so the expected outputs follow without training.
 */
#include "engine/metrics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/network.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

// On a tie the lowest index wins, so equal probabilities resolve the same way on every run.
TEST(Metrics, ArgmaxTakesTheFirstMaximum) {
  EXPECT_EQ(argmax(std::vector<double>{0.4, 0.4, 0.2}), 0);
  EXPECT_EQ(argmax(std::vector<double>{0.1, 0.3, 0.3, 0.2}), 1);
  EXPECT_EQ(argmax(std::vector<double>{-1}), 0);
}

TEST(Metrics, EmptyRowListsGiveZeros) {
  const auto c = classificationMetrics({}, {}, 3, 0);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.accuracy, 0);
  EXPECT_EQ(c.macroF1, 0);
  // The shape comes from the class count argument, not from the rows: 3 classes give a 3 by 3
  // table of zeros.
  EXPECT_EQ(c.confusion, std::vector<std::vector<int>>(3, std::vector<int>(3, 0)));
  const auto r = regressionMetrics({}, {}, 0, false);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.r2, 0);
  EXPECT_EQ(r.mse, 0);
  const auto a = autoencoderMetrics({}, {}, 4, 0);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.perDimension, std::vector<double>(4, 0.0));
}

TEST(Metrics, MacroMeansLeaveOutClassesAbsentFromTheRows) {
  const std::vector<int32_t> labels{0, 0, 0}, predicted{0, 0, 0};
  const auto m = classificationMetrics(labels, predicted, 2, 0.5);
  EXPECT_EQ(m.perClass[1].support, 0);
  // Class 1 has no label and no prediction. Counting it as 0 would pull each macro mean down to
  // 0.5.
  EXPECT_EQ(m.macroPrecision, 1);
  EXPECT_EQ(m.macroRecall, 1);
  EXPECT_EQ(m.macroF1, 1);
  EXPECT_EQ(m.accuracy, 1);
  EXPECT_EQ(m.loss, 0.5);
}

TEST(Metrics, PerClassValuesFromTheConfusionMatrix) {
  // True 0,0,1,1,2 predicted 0,1,1,1,1: class 2 is never predicted, class 0 has recall 1/2.
  const std::vector<int32_t> labels{0, 0, 1, 1, 2}, predicted{0, 1, 1, 1, 1};
  const auto m = classificationMetrics(labels, predicted, 3, 0);
  // Rows are true classes and columns are predicted ones: the first row says that one true 0 was
  // predicted 0 and the other 1.
  EXPECT_EQ(m.confusion, (std::vector<std::vector<int>>{{1, 1, 0}, {0, 2, 0}, {0, 1, 0}}));
  EXPECT_EQ(m.perClass[0].precision, 1);
  EXPECT_EQ(m.perClass[0].recall, 0.5);
  // Column 1 sums to 1 + 2 + 1 = 4 predictions, of which 2 are right.
  EXPECT_EQ(m.perClass[1].precision, 0.5);
  EXPECT_EQ(m.perClass[1].recall, 1);
  // Nothing was predicted as class 2, so precision would be 0/0; it is reported as 0, not NaN.
  EXPECT_EQ(m.perClass[2].precision, 0);
  EXPECT_EQ(m.perClass[2].f1, 0);
  EXPECT_EQ(m.accuracy, 3.0 / 5);
  // Class 2 has a row, so its zero recall stays in the mean.
  EXPECT_NEAR(m.macroRecall, (0.5 + 1 + 0) / 3, 1e-15);
}

TEST(Metrics, RegressionR2) {
  const std::vector<double> actual{1, 2, 3, 4}, mean{2.5, 2.5, 2.5, 2.5}, constant{5, 5, 5, 5};
  EXPECT_EQ(regressionMetrics(actual, actual, 0, false).r2, 1);
  EXPECT_EQ(regressionMetrics(actual, actual, 0, false).mse, 0);
  // Predicting the mean leaves squared errors of 5 against a total spread of 5: 1 - 5/5 = 0.
  EXPECT_EQ(regressionMetrics(actual, mean, 0, false).r2, 0);
  EXPECT_EQ(regressionMetrics(constant, constant, 0, false).r2, 0);  // no spread at all
  const auto m = regressionMetrics(actual, std::vector<double>{2, 2, 3, 6}, 0, true);
  EXPECT_EQ(m.mse, (1 + 0 + 0 + 4) / 4.0);
  EXPECT_EQ(m.mae, (1 + 0 + 0 + 2) / 4.0);
  EXPECT_EQ(m.rmse, std::sqrt(1.25));
  EXPECT_TRUE(m.originalUnits);
}

TEST(Metrics, InvertTargetUndoesTheStepsFromTheLast) {
  const std::vector<TargetStep> steps{{TargetStepType::log1p}, {TargetStepType::standardize, 2, 0.5}};
  // Undoing standardize first gives 0 * 0.5 + 2 = 2, then log1p gives e^2 - 1. The opposite order
  // would give 2.
  EXPECT_NEAR(invertTarget(steps, 0), std::exp(2.0) - 1, 1e-12);
  EXPECT_EQ(invertTarget(std::vector<TargetStep>{{TargetStepType::minmax, 0, 1, 10, 20}}, 0.5), 15);
  EXPECT_EQ(invertTarget({}, 3.25), 3.25);
}

TEST(Metrics, EvaluateSplitCountsPerTask) {
  using testing::makeSpec;
  // A two-output regression over 10 rows compares 20 values, in source units.
  EncodedData regression = testing::regressionData(10, 2, 10, 0);
  regression.outputSize = 2;
  regression.Y.clear();
  for (int r = 0; r < 10; ++r) regression.Y.insert(regression.Y.end(), {double(r), -double(r)});
  // One list of steps per output: the first is mapped back as v * 10 + 100, so row 3 gives 130,
  // and the second has no steps.
  regression.targetSteps = std::vector<std::vector<TargetStep>>{{{TargetStepType::standardize, 100, 10}}, {}};
  Network linear(makeSpec(2, {{2, "linear"}}, "mse"));
  const Evaluation r = evaluateSplit(linear, regression, regression.split.train);
  const auto& rm = std::get<RegressionMetrics>(r.metrics);
  EXPECT_EQ(rm.count, 20);
  EXPECT_TRUE(rm.originalUnits);
  EXPECT_EQ(r.predictions->size(), 10u);
  EXPECT_EQ((*r.predictions)[3].actual, (std::vector<double>{130, -3}));
  EXPECT_EQ((*r.predictions)[3].output, (std::vector<double>{100, 0}));  // zero network: 0 mapped back

  // An autoencoder over 5 rows of 4 dimensions.
  EncodedData autoencoder;
  autoencoder.task = Task::autoencoder;
  autoencoder.count = 5;
  autoencoder.inputSize = autoencoder.outputSize = 4;
  for (int k = 0; k < 20; ++k) autoencoder.X.push_back(k % 3);
  autoencoder.Y = autoencoder.X;
  autoencoder.split.train = {0, 1, 2, 3, 4};
  Network identity(makeSpec(4, {{4, "linear"}}, "mse"));
  const Evaluation a = evaluateSplit(identity, autoencoder, autoencoder.split.train, false);
  const auto& am = std::get<AutoencoderMetrics>(a.metrics);
  EXPECT_EQ(am.count, 5);
  EXPECT_EQ(am.perDimension.size(), 4u);
  EXPECT_FALSE(a.predictions.has_value());
  double expectedMse = 0;
  for (double v : autoencoder.X) expectedMse += v * v;
  // The network outputs zeros, so each error is the input value itself. The mean runs over all 20
  // values, not the 5 rows: 31 / 20 = 1.55.
  EXPECT_EQ(am.mse, expectedMse / 20);

  // Classification: predictions carry the output, the class and the label.
  const EncodedData classes = testing::classificationData(9, 3, 3, 9, 0);
  Network uniform(makeSpec(3, {{3, "softmax"}}, "crossEntropy"));
  const Evaluation c = evaluateSplit(uniform, classes, classes.split.train);
  const auto& cm = std::get<ClassificationMetrics>(c.metrics);
  EXPECT_EQ(metricsTask(c.metrics), Task::classification);
  EXPECT_EQ(cm.count, 9);
  EXPECT_NEAR(cm.loss, std::log(3.0), 1e-15);
  EXPECT_EQ(cm.accuracy, 3.0 / 9);  // equal probabilities: always class 0
  EXPECT_EQ((*c.predictions)[4].label, 1);
  EXPECT_EQ((*c.predictions)[4].predictedClass, 0);
  EXPECT_EQ(epochMetric(c), cm.accuracy);
}

}  // namespace
}  // namespace kelvora
