// Mini-batch training as a state machine whose smallest step is one elementary operation of
// back-propagation on one example: select it, forward through one layer, compute the loss,
// back through one layer, apply the update. Fast training runs many steps in a row
// (trainBatch in a loop); the step-by-step mode stops between any two of them and shows
// what the next one will do.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/metrics.h"
#include "engine/network.h"
#include "engine/optimizer.h"
#include "engine/rng.h"
#include "engine/training_settings.h"

namespace kelvora {

enum class PhaseKind { select, forward, loss, backward, update, done };
// "select", "forward", "loss", "backward", "update" or "done".
std::string_view phaseKindName(PhaseKind kind);

// The next step to perform; forward and backward also name their layer (0-based).
struct TrainingPhase {
  PhaseKind kind = PhaseKind::select;
  int layer = 0;

  bool operator==(const TrainingPhase&) const = default;
};

struct CurrentSample {
  int index = 0;        // row of the data
  double loss = 0;      // 0 until computed
  int prediction = -1;  // predicted class once the loss is computed; -1 without labels
  int label = -1;       // true class; -1 when the data has no labels

  bool operator==(const CurrentSample&) const = default;
};

// The focused neuron's weights around one update.
struct UpdateRecord {
  int layer = 0;
  int neuron = 0;
  int batchSize = 0;  // examples averaged in this update
  std::vector<double> before;
  double biasBefore = 0;
  std::vector<double> gradient;  // the effective gradient of each weight
  double biasGradient = 0;
  std::vector<double> after;
  double biasAfter = 0;

  bool operator==(const UpdateRecord&) const = default;
};

struct EpochRecord {
  int epoch = 0;
  double trainLoss = 0;           // mean loss of the epoch's examples as they were met
  std::optional<double> valLoss;  // none when the validation part is empty
  std::optional<double> valMetric;
  double trainMetric = 0;
  double durationMs = 0;

  bool operator==(const EpochRecord&) const = default;
};

struct LossPoint {
  int step = 0;  // 0-based number of the update
  int epoch = 0;
  double loss = 0;  // mean loss of the batch's examples

  bool operator==(const LossPoint&) const = default;
};

struct TrackedParam {
  int layer = 0;
  int neuron = 0;
  int input = -1;  // index of the input weight, or -1 for the bias

  bool operator==(const TrackedParam&) const = default;
};

struct TrackedPoint {
  int step = 0;                    // updates applied so far
  std::array<double, 6> values{};  // in the order of Trainer::tracked

  bool operator==(const TrackedPoint&) const = default;
};

struct FocusedNeuron {
  int layer = 0;
  int neuron = 0;

  bool operator==(const FocusedNeuron&) const = default;
};

class Trainer {
 public:
  // Trains `model` on `data`, both of which must outlive the trainer. Fails with an
  // EngineError: "Aucun exemple d’entraînement", "La taille de lot doit être un entier
  // positif", "Le taux d’apprentissage doit être positif", "L’arrêt anticipé se règle en
  // époques : un nombre entier de 0 à 100" (checked in this order), or when the network's
  // sizes do not match the data's. Seeds the network's dropout generator from the seed.
  Trainer(Network& model, const EncodedData& data, const TrainingSettings& config);
  Trainer(const Trainer&) = delete;
  Trainer& operator=(const Trainer&) = delete;

  // Exactly one phase.
  void step();
  // Finishes the current example, and applies the update if that example closes a batch.
  void trainSample();
  // Runs until the next update has been applied (or the training is finished).
  void trainBatch();
  // Runs until the current epoch has ended (or the training is finished).
  void trainEpoch();
  // Ends the training where it is, without ending the epoch.
  void stop() { phase = {PhaseKind::done, 0}; }

  // Computation time is counted only inside measured stretches. Every driver opens one; the
  // engine opens one around a whole time slice so that its batches count once. Stretches
  // nest, and one that ends by a failure still counts.
  class MeasuredStretch {
   public:
    explicit MeasuredStretch(Trainer& trainer);
    ~MeasuredStretch();
    MeasuredStretch(const MeasuredStretch&) = delete;
    MeasuredStretch& operator=(const MeasuredStretch&) = delete;

   private:
    Trainer& trainer_;
    bool outermost_;
  };

  int batchesPerEpoch() const;   // ⌈training rows / batch size⌉
  int64_t totalSamples() const;  // training rows x epochs
  bool finished() const { return phase.kind == PhaseKind::done; }
  double runningLoss() const;  // mean loss of the current epoch so far
  double clockMs() const;      // elapsedMs plus the running stretch, if any

  Network& model;
  const EncodedData& data;
  const TrainingSettings config;
  Optimizer optimizer;

  // Lists that only grow.
  std::vector<EpochRecord> epochs;
  std::vector<LossPoint> lossCurve;
  std::vector<TrackedPoint> trackedHistory;  // one more entry than lossCurve: the start
  std::array<TrackedParam, 6> tracked;

  TrainingPhase phase;
  int epoch = 0;
  int cursor = 0;   // position in order
  int batch = 0;    // updates applied
  int inBatch = 0;  // examples accumulated since the last update
  int64_t samplesSeen = 0;
  std::optional<CurrentSample> current;
  std::optional<UpdateRecord> lastUpdate;
  double elapsedMs = 0;
  FocusedNeuron focus;  // whose updates are recorded in lastUpdate; set by the engine

  std::vector<int32_t> order;  // the training rows in this epoch's order
  Rng rng;
  double epochLoss = 0;
  int64_t epochSeen = 0;
  double batchLoss = 0;
  double epochStartMs = 0;
  std::optional<std::chrono::steady_clock::time_point> loopStart;
  std::vector<double> target;  // the current example's target row

  // Early stopping (patience > 0 and a validation part): the epoch of the lowest validation
  // loss so far, and, once the training stopped on it, the epoch after which it stopped (the
  // weights are then those of the best epoch).
  std::optional<int> bestEpoch;
  std::optional<int> stoppedEarlyAt;

 private:
  void advance();
  // Takes the examples from the cursor to the end of the batch (as many as rowBatch_ holds)
  // through the network together, leaving every number as the phases one by one would, and
  // stops before the first whose loss is not finite. Only from the select phase; returns
  // false when it took none.
  bool advanceRows();
  void applyUpdate();
  bool focusExists() const;
  // The focused neuron's update over n examples before it is applied, from its weight
  // gradients gW (inSize) and bias gradient gb; then after.
  UpdateRecord recordBefore(const double* gW, double gb, int n) const;
  void recordAfter(UpdateRecord& record) const;
  void endEpoch();
  std::array<double, 6> trackedValues() const;

  // After an epoch: keeps the best weights, or stops and puts them back.
  void watchValidation(const EpochRecord& record);

  int batchSize_;
  int lastLayer_;
  double bestLoss_ = 0;
  std::vector<double> bestParams_;
  RowBatch rowBatch_;  // also the buffers of the epoch-end evaluations
  // A batch taken through the network in one go is updated during its backward pass, each
  // block of neurons as soon as its gradients are complete (trainer.cpp); applyUpdate then
  // only records it.
  class RowUpdate;
  bool updatesDuringBackward_;  // a network large enough to gain from it
  bool updated_ = false;
  std::optional<UpdateRecord> updatedRecord_;
};

}  // namespace kelvora
