// A recorded experiment: everything that produced a trained network (data fingerprint, split,
// plan, the code of the transforms the encoding ran, architecture, settings), its history, its
// scores, its parameters and the network's outputs on a few witness rows. Runs live in the
// workspace and are saved inside the project document.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/task.h"
#include "engine/trainer.h"
#include "engine/training_settings.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/split.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

// The witness rows: encoded row indices and the outputs the engine computed on each when the
// run was recorded; a reload computes them again and compares.
struct RunWitnesses {
  std::vector<int> indices;
  std::vector<std::vector<double>> outputs;

  bool operator==(const RunWitnesses&) const = default;
};

// Encoded rows in each part of the split.
struct RunSplitSizes {
  int train = 0;
  int validation = 0;
  int test = 0;

  bool operator==(const RunSplitSizes&) const = default;
};

// Where early stopping ended a training: the epoch of the lowest validation loss, whose
// weights the run holds, and the epoch after which it stopped (both from 0).
struct RunEarlyStop {
  int bestEpoch = 0;
  int stoppedAfter = 0;

  bool operator==(const RunEarlyStop&) const = default;
};

// Members in the order they are written.
struct Run {
  QString id;         // "essai-" and the recording time in milliseconds in base 36
  QString name;       // "Essai {n}", editable
  QString createdAt;  // ISO 8601 UTC with milliseconds
  Task task = Task::classification;
  QString datasetName;
  QString datasetSha256;
  SplitSettings split;
  EncodingSpec encoding;
  std::vector<CustomTransform> transforms;  // the ones the encoding ran
  QStringList inputNames;
  QStringList outputNames;
  QStringList classes;
  QStringList encodingSummary;
  ModelSpec model;
  qint64 parameterCount = 0;
  TrainingSettings training;
  std::vector<EpochRecord> epochs;
  std::vector<LossPoint> lossCurve;   // at most 1500 points
  std::optional<Metrics> validation;  // none when that part was empty
  std::optional<Metrics> test;
  QString weights;  // encodeWeights text of the parameter vector
  RunWitnesses check;
  double durationMs = 0;
  qint64 samplesSeen = 0;
  bool completed = false;
  RunSplitSizes splitSizes;
  std::optional<RunEarlyStop> earlyStop;  // written only when early stopping ended the training

  bool operator==(const Run&) const = default;
};

Json runToJson(const Run& run);

// Lenient: members of the wrong type are left at their initial value; an absent task is the
// task of the run's plan. A task, plan kind or optimizer that names none is refused with a
// DocumentFormatError. The project reader has already checked what a run must have (a text
// `weights`, a `model` with a list `layers`).
Run runFromJson(const Json& json);

}  // namespace kelvora
