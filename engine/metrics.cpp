/*
 * Runs chosen rows of encoded data through a network in batches and turns the outputs into the
 * metrics of the data's task. evaluateSplit checks the sizes and row indices first, then
 * forEachOutput fills the batch, runs the forward pass and hands each output and its loss to a
 * visitor written for that task. The visitors append to flat vectors in row order, and the metric
 * functions work out their totals from those once the last batch is done. The batch is shared
 * scratch space refilled on each round, so visitors copy what they keep.
 */
#include "engine/metrics.h"

#include <algorithm>
#include <cmath>

#include "engine/elementary.h"
#include "engine/engine_error.h"
#include "engine/network.h"

namespace kelvora {

Task metricsTask(const Metrics& metrics) {
  // The generic lambda reads the static task constant of whichever alternative is held, so the
  // answer cannot disagree with the metrics stored.
  return std::visit([](const auto& m) { return m.task; }, metrics);
}

int argmax(std::span<const double> values) {
  int best = 0;
  // A tie keeps the lower index: {0.4, 0.4, 0.2} gives 0. Comparisons with NaN are false, so a
  // later NaN is never picked, while a NaN in first place stays picked.
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] > values[size_t(best)]) best = int(i);
  return best;
}

double invertTarget(std::span<const TargetStep> steps, double y) {
  double v = y;
  // The test runs before the decrement, so the unsigned index goes from size - 1 down to 0 and an
  // empty list returns y as it is. With steps log1p then standardize (mean 2, std 0.5), y = 2
  // becomes 3, then e³ - 1 ≈ 19.09.
  for (size_t s = steps.size(); s-- > 0;) {
    const TargetStep& step = steps[s];
    switch (step.type) {
      case TargetStepType::standardize:
        v = v * step.std + step.mean;
        break;
      case TargetStepType::minmax:
        v = v * (step.max - step.min) + step.min;
        break;
      case TargetStepType::log1p:
        v = elementary::expm1(v);
        break;
    }
  }
  return v;
}

ClassificationMetrics classificationMetrics(std::span<const int32_t> labels,
                                            std::span<const int32_t> predicted, int classCount, double loss) {
  ClassificationMetrics m;
  // A negative class count becomes 0, which leaves the matrix and the per-class list empty and the
  // macro means at 0.
  const int k = std::max(classCount, 0);
  m.count = int(labels.size());
  m.loss = loss;
  m.confusion.assign(size_t(k), std::vector<int>(size_t(k), 0));
  int correct = 0;
  for (size_t r = 0; r < labels.size(); ++r) {
    // predicted must be at least as long as labels, since the loop runs over labels alone.
    const int truth = labels[r], guess = predicted[r];
    if (truth == guess) ++correct;
    // A label of -1, used when the data has no labels, stays out of the matrix. Its row still
    // counts in m.count, and so in the accuracy's denominator.
    if (truth >= 0 && truth < k && guess >= 0 && guess < k) ++m.confusion[size_t(truth)][size_t(guess)];
  }
  int present = 0;
  for (int c = 0; c < k; ++c) {
    // One pass sums row c and column c together. For the matrix {{3, 1}, {2, 4}}, class 0 has row
    // total 4 and column total 5: precision 3/5 = 0.6, recall 3/4 = 0.75, F1 ≈ 0.667.
    int rowTotal = 0, columnTotal = 0;
    for (int o = 0; o < k; ++o) {
      rowTotal += m.confusion[size_t(c)][size_t(o)];
      columnTotal += m.confusion[size_t(o)][size_t(c)];
    }
    // Held as a double so that the divisions below are not integer divisions.
    const double tp = m.confusion[size_t(c)][size_t(c)];
    ClassStats stats;
    stats.precision = columnTotal > 0 ? tp / columnTotal : 0.0;
    stats.recall = rowTotal > 0 ? tp / rowTotal : 0.0;
    const double sum = stats.precision + stats.recall;
    stats.f1 = sum > 0 ? 2 * stats.precision * stats.recall / sum : 0.0;
    stats.support = rowTotal;
    m.perClass.push_back(stats);
    // A class absent from the rows does not count in the macro means, even if predicted.
    if (rowTotal > 0) {
      ++present;
      m.macroPrecision += stats.precision;
      m.macroRecall += stats.recall;
      m.macroF1 += stats.f1;
    }
  }
  // With no class present the sums are still 0 and are left so, which avoids 0/0.
  if (present > 0) {
    m.macroPrecision /= present;
    m.macroRecall /= present;
    m.macroF1 /= present;
  }
  m.accuracy = double(correct) / std::max<int>(m.count, 1);
  return m;
}

RegressionMetrics regressionMetrics(std::span<const double> actual, std::span<const double> predicted,
                                    double loss, bool originalUnits) {
  RegressionMetrics m;
  m.count = int(actual.size());
  m.loss = loss;
  m.originalUnits = originalUnits;
  // At least 1, so empty input gives zeros instead of NaN.
  const double denominator = std::max<int>(m.count, 1);
  double sum = 0;
  // The mean has to be complete before the next loop, which measures each value's spread around
  // it. Values of several output dimensions are pooled into this one mean.
  for (double a : actual) sum += a;
  const double mean = sum / denominator;
  double squared = 0, absolute = 0, total = 0;
  for (size_t i = 0; i < std::min(actual.size(), predicted.size()); ++i) {
    const double error = predicted[i] - actual[i];
    squared += error * error;
    absolute += std::fabs(error);
    const double spread = actual[i] - mean;
    total += spread * spread;
  }
  m.mse = squared / denominator;
  m.rmse = std::sqrt(m.mse);
  m.mae = absolute / denominator;
  // Identical actual values have no spread to explain, so the result is 0 there. It turns negative
  // when the errors exceed the spread. Actual {1, 3} against predicted {1, 2}: squared 1, total 2,
  // result 0.5.
  m.r2 = total > 0 ? 1 - squared / total : 0.0;
  return m;
}

AutoencoderMetrics autoencoderMetrics(std::span<const double> actual, std::span<const double> reconstructed,
                                      int dimensions, double loss) {
  AutoencoderMetrics m;
  // Clamped to 1 because it divides below. perDimension is sized from the unclamped value, hence
  // the dimensions > 0 test before writing to it.
  const size_t dims = size_t(std::max(dimensions, 1));
  m.count = int(actual.size() / dims);
  m.loss = loss;
  m.perDimension.assign(size_t(std::max(dimensions, 0)), 0.0);
  double squared = 0, absolute = 0;
  const size_t n = std::min(actual.size(), reconstructed.size());
  // Value i belongs to dimension i mod dimensions: row after row, dimension after dimension.
  for (size_t row = 0; row * dims < n; ++row) {
    for (size_t d = 0; d < dims && row * dims + d < n; ++d) {
      const size_t i = row * dims + d;
      const double difference = reconstructed[i] - actual[i];
      const double square = difference * difference;
      squared += square;
      absolute += std::fabs(difference);
      if (dimensions > 0) m.perDimension[d] += square;
    }
  }
  // The overall means divide by the number of values, the per-dimension ones by the number of
  // rows: 2 rows of 3 dimensions give 6 and 2.
  const double values = double(std::max<size_t>(actual.size(), 1));
  m.mse = squared / values;
  m.mae = absolute / values;
  for (double& d : m.perDimension) d = d / std::max(m.count, 1);
  return m;
}

namespace {

// Calls visit(row, output, loss) for each row in order, the rows taken through the network
// a batch at a time.
template <typename Visit>
void forEachOutput(const Network& network, const EncodedData& data, std::span<const int32_t> rows,
                   RowBatch& batch, Visit&& visit) {
  const size_t width = size_t(data.inputSize);
  // The capacity must be positive or the loop would not advance. With 150 rows and a capacity of
  // 64, the batches hold 64, 64 and 22 rows.
  for (size_t first = 0; first < rows.size(); first += size_t(batch.capacity)) {
    const int count = int(std::min(rows.size() - first, size_t(batch.capacity)));
    for (int r = 0; r < count; ++r) {
      const auto input = data.inputRow(size_t(rows[first + size_t(r)]));
      // Inputs are packed with no gap, row r starting at r·width, whatever their position in the
      // dataset.
      std::copy(input.begin(), input.end(), batch.input.begin() + long(size_t(r) * width));
    }
    // Must come after the copies and before the outputs are read below.
    network.forwardRows(batch, count);
    for (int r = 0; r < count; ++r) {
      const int32_t row = rows[first + size_t(r)];
      const std::span<const double> output = batch.output(r);
      visit(row, output, network.lossOf(output, data.targetRow(size_t(row))));
    }
  }
}

}  // namespace

Evaluation evaluateSplit(Network& network, const EncodedData& data, std::span<const int32_t> rows,
                         bool keepPredictions) {
  // Between 1 and 64 rows of buffers: a short list allocates no more than it needs, and an empty
  // one still gets a valid capacity.
  RowBatch batch(network, int(std::min<size_t>(std::max<size_t>(rows.size(), 1), 64)));
  return evaluateSplit(network, data, rows, keepPredictions, batch);
}

Evaluation evaluateSplit(const Network& network, const EncodedData& data, std::span<const int32_t> rows,
                         bool keepPredictions, RowBatch& batch) {
  // The copies into the batch and the pairing of outputs with targets rely on these sizes being
  // equal.
  if (network.spec.inputSize != data.inputSize || network.outputSize() != data.outputSize)
    throw EngineError("Le réseau ne correspond pas aux données encodées.");
  // The whole list is checked before the first forward pass, because forEachOutput indexes the
  // data without checking.
  for (const int32_t row : rows)
    if (row < 0 || row >= data.count) throw EngineError("Exemple inexistant");
  Evaluation evaluation;
  if (keepPredictions) {
    // Makes the optional hold a list even when there are no rows, so an empty list stays distinct
    // from predictions not kept.
    evaluation.predictions.emplace();
    evaluation.predictions->reserve(rows.size());
  }
  const size_t k = size_t(data.outputSize);
  double lossSum = 0;
  const double rowCount = double(std::max<size_t>(rows.size(), 1));

  if (data.task == Task::classification) {
    std::vector<int32_t> labels, predicted;
    labels.reserve(rows.size());
    predicted.reserve(rows.size());
    forEachOutput(network, data, rows, batch, [&](int32_t row, std::span<const double> output, double loss) {
      lossSum += loss;
      const int label = data.labels ? (*data.labels)[size_t(row)] : -1;
      const int guess = argmax(output);
      labels.push_back(label);
      predicted.push_back(guess);
      if (keepPredictions)
        evaluation.predictions->push_back(
            {row, loss, std::vector<double>(output.begin(), output.end()), guess, label, {}});
    });
    evaluation.metrics = classificationMetrics(labels, predicted, data.outputSize, lossSum / rowCount);
  } else if (data.task == Task::regression) {
    std::vector<double> actual, predicted;
    actual.reserve(rows.size() * k);
    predicted.reserve(rows.size() * k);
    const bool inverse = data.targetSteps.has_value();
    forEachOutput(network, data, rows, batch, [&](int32_t row, std::span<const double> output, double loss) {
      const auto target = data.targetRow(size_t(row));
      lossSum += loss;
      for (size_t d = 0; d < k; ++d) {
        double a = target[d], p = output[d];
        // Each output dimension has its own list of steps. Dimensions past the end of targetSteps
        // keep their encoded values. The loss was already taken in encoded space.
        if (inverse && d < data.targetSteps->size()) {
          a = invertTarget((*data.targetSteps)[d], a);
          p = invertTarget((*data.targetSteps)[d], p);
        }
        actual.push_back(a);
        predicted.push_back(p);
      }
      // The loop above has just appended k values to both vectors, so their last k belong to this
      // row.
      if (keepPredictions)
        evaluation.predictions->push_back(
            {row, loss, std::vector<double>(predicted.end() - long(k), predicted.end()), -1, -1,
             std::vector<double>(actual.end() - long(k), actual.end())});
    });
    evaluation.metrics = regressionMetrics(actual, predicted, lossSum / rowCount, inverse);
  } else {  // an autoencoder
    const size_t width = size_t(data.inputSize);
    std::vector<double> inputs, reconstructed;
    inputs.reserve(rows.size() * width);
    reconstructed.reserve(rows.size() * width);
    forEachOutput(network, data, rows, batch, [&](int32_t row, std::span<const double> output, double loss) {
      const auto input = data.inputRow(size_t(row));
      lossSum += loss;
      inputs.insert(inputs.end(), input.begin(), input.end());
      reconstructed.insert(reconstructed.end(), output.begin(), output.end());
      if (keepPredictions)
        evaluation.predictions->push_back({row, loss, std::vector<double>(output.begin(), output.end()), -1,
                                           -1, std::vector<double>(input.begin(), input.end())});
    });
    evaluation.metrics = autoencoderMetrics(inputs, reconstructed, data.inputSize, lossSum / rowCount);
  }
  return evaluation;
}

double epochMetric(const Evaluation& evaluation) {
  // Accuracy rises as the network improves while the two errors fall, so comparing epochs requires
  // knowing the task.
  return std::visit(
      [](const auto& m) -> double {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ClassificationMetrics>)
          return m.accuracy;
        else if constexpr (std::is_same_v<M, RegressionMetrics>)
          return m.rmse;
        else
          return m.mse;
      },
      evaluation.metrics);
}

}  // namespace kelvora
