// How well a network does on a list of rows of the encoded data: one family of metrics per
// task. Regression metrics are in the units of the source column when the data carries the
// target's inverse steps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/encoded_data.h"

namespace kelvora {

class Network;
struct RowBatch;

struct ClassStats {
  double precision = 0;  // diagonal / column total, 0 for an empty column
  double recall = 0;     // diagonal / row total, 0 for an empty row
  double f1 = 0;         // 2pr / (p + r), 0 when p + r is 0
  int support = 0;       // rows whose true class it is

  bool operator==(const ClassStats&) const = default;
};

struct ClassificationMetrics {
  static constexpr Task task = Task::classification;
  int count = 0;
  double loss = 0;  // mean loss per row
  double accuracy = 0;
  double macroPrecision = 0;  // means over the classes with support > 0
  double macroRecall = 0;
  double macroF1 = 0;
  std::vector<ClassStats> perClass;
  std::vector<std::vector<int>> confusion;  // [true class][predicted class]

  bool operator==(const ClassificationMetrics&) const = default;
};

struct RegressionMetrics {
  static constexpr Task task = Task::regression;
  int count = 0;    // compared values: rows x output dimensions
  double loss = 0;  // mean loss per row, in the encoded target space
  double mse = 0;
  double rmse = 0;
  double mae = 0;
  double r2 = 0;
  bool originalUnits = false;

  bool operator==(const RegressionMetrics&) const = default;
};

struct AutoencoderMetrics {
  static constexpr Task task = Task::autoencoder;
  int count = 0;  // rows
  double loss = 0;
  double mse = 0;
  double mae = 0;
  std::vector<double> perDimension;

  bool operator==(const AutoencoderMetrics&) const = default;
};

using Metrics = std::variant<ClassificationMetrics, RegressionMetrics, AutoencoderMetrics>;
Task metricsTask(const Metrics& metrics);

struct Prediction {
  int index = 0;  // row of the dataset
  double loss = 0;
  std::vector<double> output;  // probabilities, predicted values in source units, or reconstruction
  int predictedClass = -1;     // classification only
  int label = -1;              // classification only
  std::vector<double> actual;  // regression: true values in source units; autoencoder: the input

  bool operator==(const Prediction&) const = default;
};

struct Evaluation {
  Metrics metrics;
  std::optional<std::vector<Prediction>> predictions;  // none when not kept

  bool operator==(const Evaluation&) const = default;
};

// Runs one forward pass per row on the network given (its per-example buffers are left as
// they are).
Evaluation evaluateSplit(Network& network, const EncodedData& data, std::span<const int32_t> rows,
                         bool keepPredictions = true);
// The same with the caller's buffers (made for this network); the network itself is only read.
Evaluation evaluateSplit(const Network& network, const EncodedData& data, std::span<const int32_t> rows,
                         bool keepPredictions, RowBatch& batch);

ClassificationMetrics classificationMetrics(std::span<const int32_t> labels,
                                            std::span<const int32_t> predicted, int classCount, double loss);
RegressionMetrics regressionMetrics(std::span<const double> actual, std::span<const double> predicted,
                                    double loss, bool originalUnits);
AutoencoderMetrics autoencoderMetrics(std::span<const double> actual, std::span<const double> reconstructed,
                                      int dimensions, double loss);

// The value the trainer records per epoch: accuracy, RMSE or MSE by task.
double epochMetric(const Evaluation& evaluation);

// The source-unit value of one encoded target value: the steps undone from the last to the
// first (standardize: v·std + mean; minmax: v·(max - min) + min; log1p: e^v - 1).
double invertTarget(std::span<const TargetStep> steps, double y);

// The index of the first maximum: moves only on a strictly greater value. 0 for an empty list.
int argmax(std::span<const double> values);

}  // namespace kelvora
