// Assembling a run when a training ends: its id and name, the witness rows, the loss curve
// reduced to a size a document can carry, the readable summary of the fitted encoding, and
// the run itself from copies of everything that produced the trained network.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/trainer.h"
#include "engine/training_settings.h"
#include "interface/documents/run.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/split.h"

namespace kelvora {

// Most points a run's loss curve keeps.
inline constexpr size_t kRunCurveLimit = 1500;
// Most witness rows a run keeps.
inline constexpr size_t kWitnessRows = 10;

// "essai-" and the time in milliseconds since 1970 in base 36, lower-case digits.
QString runId(qint64 msSinceEpoch);

// The first ten rows of the test part, else of the validation part, else of the training part.
std::vector<int32_t> pickCheckRows(const EncodedData& data);

// A copy when there are at most `limit` points; otherwise exactly `limit` points, the k-th
// being the one at index k·(L−1)/(limit−1) rounded half up, so the first and the last stay.
std::vector<LossPoint> downsampleCurve(const std::vector<LossPoint>& points, size_t limit);

// One line per fitted step, "{column} ({role}), {k}. {label} : {explanation}"; a field without
// steps gives "{column} ({role}) : {what}".
QStringList summariseEncoding(const FittedEncoding& fitted);

// Everything a run is made of, as the workspace and the engine gave it at the end of a training.
struct RunSources {
  qint64 recordedAtMs = 0;
  size_t runsBefore = 0;  // runs already in the project
  QString datasetName;
  QString datasetSha256;
  SplitSettings split;
  EncodingSpec encoding;
  std::vector<CustomTransform> projectTransforms;  // all of them; the run keeps those the encoding ran
  EncodedData const* data = nullptr;               // the encoded data the network was trained on
  FittedEncoding const* fitted = nullptr;
  ModelSpec model;
  TrainingSettings training;
  std::vector<EpochRecord> epochs;
  std::vector<LossPoint> lossPoints;  // the whole per-batch curve
  std::optional<Metrics> validation;
  std::optional<Metrics> test;
  std::vector<double> parameters;
  std::vector<int32_t> witnessRows;
  std::vector<std::vector<double>> witnessOutputs;
  double elapsedMs = 0;
  qint64 samplesSeen = 0;
  int finishedEpochs = 0;
  std::optional<RunEarlyStop> earlyStop;
};

// The run, with deep copies of every source; `data` and `fitted` must be set.
Run buildRun(const RunSources& sources);

}  // namespace kelvora
