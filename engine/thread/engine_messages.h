// The messages between the interface thread and the engine thread. Each is a plain value:
// it is copied (or handed over whole) when sent, so the two threads never share anything
// they could both write. One variant per direction: the alternative names the message.
//
// Two messages carry large immutable values by shared pointer rather than by value: the
// setup's encoded data and the snapshot. The sender makes them fresh for that one message
// (the data is copied once per setup, the snapshot built from the engine's state) and keeps
// no reference, so the pointer only spares Qt's queued signal a second copy of megabytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/trainer.h"
#include "engine/training_settings.h"

namespace kelvora {

enum class EngineStatus { idle, running, paused, done, error };
// "idle", "running", "paused", "done" or "error".
std::string_view engineStatusName(EngineStatus status);

// How far one step command goes: one phase, the current example, the next update, the
// current epoch.
enum class StepKind { phase, sample, batch, epoch };

// The part of the data a request reads.
enum class DataPart { train, validation, test };
const std::vector<int32_t>& rowsOf(const EncodedData& data, DataPart part);

// --- The picture the views draw from --------------------------------------------------------

// One layer as the last forward and backward phases left it.
struct LayerState {
  std::vector<double> x;   // its input
  std::vector<double> a;   // its activations
  std::vector<double> dz;  // its error
  // Per unit of its input, 1 when dropout switched it off for this example; empty when none
  // was (no dropout before this layer, or no example drawn yet).
  std::vector<uint8_t> switchedOff;

  bool operator==(const LayerState&) const = default;
};

struct EngineSnapshot {
  // The setup whose training this is (SetupCommand::generation): a snapshot sent before a
  // later setup was handled tells of an older training.
  int64_t generation = 0;
  EngineStatus status = EngineStatus::idle;
  TrainingPhase phase;  // the next step
  int epoch = 0;
  int batch = 0;
  int batchesPerEpoch = 0;
  int64_t samplesSeen = 0;
  int64_t totalSamples = 0;
  double elapsedMs = 0;         // computation time
  double samplesPerSecond = 0;  // over the last two seconds
  double runningLoss = 0;       // mean loss of the current epoch so far
  std::optional<CurrentSample> current;
  std::vector<LayerState> layers;
  std::optional<std::vector<double>> target;  // the current example's target row
  std::vector<EpochRecord> epochs;            // the whole list
  std::vector<LossPoint> newLoss;             // appended since the previous snapshot
  std::vector<TrackedPoint> newTracked;       // appended since the previous snapshot
  std::array<TrackedParam, 6> tracked{};
  std::optional<UpdateRecord> lastUpdate;
  std::optional<std::vector<double>> params;  // flat parameter vector, for small networks only
  std::optional<std::string> error;           // why the status is "error"
  // Early stopping: the best epoch so far and, once it stopped the training, the epoch after
  // which it did (both 0-based; Trainer::bestEpoch and stoppedEarlyAt).
  std::optional<int> bestEpoch;
  std::optional<int> stoppedEarlyAt;

  bool operator==(const EngineSnapshot&) const = default;
};

// One example's computation, on a fresh copy of the live network.
struct InspectedLayer {
  std::vector<double> z;
  std::vector<double> a;
  std::vector<double> dz;

  bool operator==(const InspectedLayer&) const = default;
};

struct Inspection {
  int index = 0;  // the example's row
  std::vector<double> input;
  std::vector<InspectedLayer> layers;
  std::vector<double> output;
  std::vector<double> target;
  double loss = 0;
  std::vector<double> inputGradient;  // dL/d(input)
  int layer = 0;                      // the requested layer and neuron, clamped to existing ones
  int neuron = 0;
  std::vector<double> weights;  // that neuron's inSize weights
  double bias = 0;

  bool operator==(const Inspection&) const = default;
};

// One layer's outputs for every row of a part: `units` values per row, row after row.
struct Activations {
  std::vector<int32_t> indices;
  int units = 0;
  std::vector<double> values;

  bool operator==(const Activations&) const = default;
};

// The decision map of a network with two inputs: n x n cells, row after row from the top.
struct DecisionGrid {
  int n = 0;
  std::vector<int32_t> classes;
  std::vector<double> confidence;

  bool operator==(const DecisionGrid&) const = default;
};

// --- Interface thread to engine thread ---------------------------------------------------

struct SetupCommand {
  std::shared_ptr<const EncodedData> data;
  ModelSpec spec;
  TrainingSettings config;
  std::optional<std::vector<double>> params;  // start from these weights instead of fresh ones
  int64_t generation = 0;  // chosen by the sender; every snapshot of this training carries it
};
struct RunCommand {
  double refreshMs = 100;
  double batchesPerSecond = 0;  // 0 or less: as fast as possible
};
struct PauseCommand {};
struct StopCommand {};
struct StepCommand {
  StepKind kind = StepKind::phase;
};
struct FocusCommand {
  int layer = 0;
  int neuron = 0;
};

struct InspectRequest {
  int64_t requestId = 0;
  int index = 0;
  int layer = 0;
  int neuron = 0;
};
struct EvaluateRequest {
  int64_t requestId = 0;
  DataPart on = DataPart::validation;
};
struct ParamsRequest {
  int64_t requestId = 0;
};
struct ActivationsRequest {
  int64_t requestId = 0;
  DataPart on = DataPart::train;
  int layer = 0;
};
struct GridRequest {
  int64_t requestId = 0;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  int n = 50;
};
struct PredictRequest {
  int64_t requestId = 0;
  std::vector<int32_t> indices;
};

using EngineCommand = std::variant<SetupCommand, RunCommand, PauseCommand, StopCommand, StepCommand,
                                   FocusCommand, InspectRequest, EvaluateRequest, ParamsRequest,
                                   ActivationsRequest, GridRequest, PredictRequest>;

// The request id a message carries, if it is a request.
std::optional<int64_t> requestIdOf(const EngineCommand& message);

// --- Engine thread to interface thread ---------------------------------------------------

struct ReadyReply {
  int64_t parameterCount = 0;
};
struct SnapshotReply {
  std::shared_ptr<const EngineSnapshot> snapshot;
};
struct ErrorReply {
  std::optional<int64_t> requestId;  // only when the failed message carried one
  std::string message;               // UTF-8
};
struct InspectionReply {
  int64_t requestId = 0;
  Inspection inspection;
};
struct EvaluationReply {
  int64_t requestId = 0;
  Evaluation evaluation;
};
struct ParamsReply {
  int64_t requestId = 0;
  std::vector<double> params;
};
struct ActivationsReply {
  int64_t requestId = 0;
  Activations activations;
};
struct GridReply {
  int64_t requestId = 0;
  DecisionGrid grid;
};
struct PredictionsReply {
  int64_t requestId = 0;
  std::vector<std::vector<double>> outputs;  // one per requested index, in request order
};
// The engine thread has stopped on a failure it could not turn into a reply; it answers
// nothing more.
struct EngineStoppedReply {
  std::string message;  // UTF-8
};

using EngineReply =
    std::variant<ReadyReply, SnapshotReply, ErrorReply, InspectionReply, EvaluationReply, ParamsReply,
                 ActivationsReply, GridReply, PredictionsReply, EngineStoppedReply>;

}  // namespace kelvora
