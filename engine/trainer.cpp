/*
 * Trains a network as a small state machine: select, forward, loss, backward and update follow
 * each other, and the phase field says what comes next. One driver runs a single phase, while the
 * batch and epoch drivers take whole groups of rows when they can and fall back to single phases
 * when they cannot. Both paths share the same counters, so a batch begun in single phases can be
 * finished in groups. An update closes a batch, and after the last row of the order it also ends
 * the epoch, which evaluates, reshuffles and decides whether to go on.
 */
#include "engine/trainer.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_error.h"
#include "engine/engine_text.h"
#include "engine/network.h"

namespace kelvora {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr const char* kDivergence =
    "La perte est devenue infinie ou indéfinie (NaN) : l’entraînement a divergé. Baissez le taux "
    "d’apprentissage.";

// The trainer reads rows and targets by index; sizes that do not match would read outside
// the data, so they are refused before anything runs.
void checkDataFitsModel(const Network& model, const EncodedData& data) {
  if (model.spec.inputSize != data.inputSize)
    throw EngineError("Le réseau attend " + plainNumber(model.spec.inputSize) +
                      " entrées, mais l’encodage des données en produit " + plainNumber(data.inputSize) +
                      ".");
  if (model.outputSize() != data.outputSize)
    throw EngineError("La couche de sortie a " + plainNumber(model.outputSize()) +
                      " neurone(s), la tâche en demande " + plainNumber(data.outputSize) + ".");
  const auto n = size_t(std::max(data.count, 0));
  const bool consistent = data.X.size() == n * size_t(std::max(data.inputSize, 0)) &&
                          data.Y.size() == n * size_t(std::max(data.outputSize, 0)) &&
                          (!data.labels || data.labels->size() == n);
  bool indicesInRange = true;
  for (const auto* part : {&data.split.train, &data.split.validation, &data.split.test})
    for (const int32_t row : *part) indicesInRange = indicesInRange && row >= 0 && size_t(row) < n;
  if (!consistent || !indicesInRange) throw EngineError("Données encodées incohérentes.");
}

// The most examples taken through the network together: enough for the vector loops to
// share each weight they load, few enough for the buffers to stay in the caches.
constexpr int kRowsTogether = 32;

// The parameters from which a batch is updated during its backward pass: below, handing the
// blocks over costs more than the caches save.
constexpr size_t kUpdateDuringBackwardFrom = 1000;

uint32_t trainerSeed(double seed) { return seedToState(seed) ^ 24301u; }  // 0x5EED

}  // namespace

std::string_view phaseKindName(PhaseKind kind) {
  switch (kind) {
    case PhaseKind::select:
      return "select";
    case PhaseKind::forward:
      return "forward";
    case PhaseKind::loss:
      return "loss";
    case PhaseKind::backward:
      return "backward";
    case PhaseKind::update:
      return "update";
    case PhaseKind::done:
      return "done";
  }
  return "done";
}

// --- Construction: the order fixes which random numbers go where ---------------------------

Trainer::Trainer(Network& network, const EncodedData& encoded, const TrainingSettings& settings)
    : model(network),
      data(encoded),
      config(settings),
      optimizer(network, settings),
      rng(0),
      batchSize_(0),
      lastLayer_(int(network.layers.size()) - 1),
      rowBatch_(network, kRowsTogether),
      updatesDuringBackward_(network.parameterCount() >= kUpdateDuringBackwardFrom) {
  // The number checks below are written as negations so that NaN, which fails these comparisons,
  // is refused too. A throw here leaves no trainer behind, and Engine::setup keeps the previous
  // one.
  if (data.split.train.empty()) throw EngineError("Aucun exemple d’entraînement");
  if (!(config.batchSize >= 1 && config.batchSize == std::trunc(config.batchSize)))
    throw EngineError("La taille de lot doit être un entier positif");
  if (!(config.learningRate > 0)) throw EngineError("Le taux d’apprentissage doit être positif");
  if (!(config.patience >= 0 && config.patience <= kMaxPatience &&
        config.patience == std::trunc(config.patience)))
    throw EngineError("L’arrêt anticipé se règle en époques : un nombre entier de 0 à 100");
  checkDataFitsModel(model, data);
  model.dropout.reseed(config.seed);
  // A batch larger than the training part is one update per epoch over all rows.
  batchSize_ = int(std::min(config.batchSize, double(data.split.train.size())));

  // The network's weights came from a generator seeded with the seed itself; the example
  // order and the tracked parameters come from this one.
  rng = Rng(double(trainerSeed(config.seed)));
  order = data.split.train;
  rng.shuffle(order);
  target.assign(size_t(data.outputSize), 0.0);
  const int layerCount = int(model.layers.size());
  // Five weights and one bias are followed, spread over the layers in turn: with two layers they
  // fall on 0, 1, 0, 1, 0, 1. The input -1 marks the bias, which trackedValues() tells apart by
  // its sign.
  for (int i = 0; i < 6; ++i) {
    TrackedParam& p = tracked[size_t(i)];
    p.layer = i % layerCount;
    const DenseLayer& layer = model.layers[size_t(p.layer)];
    p.neuron = int(rng.integer(layer.units));
    p.input = i < 5 ? int(rng.integer(layer.inSize)) : -1;
  }
  trackedHistory.push_back({0, trackedValues()});
}

// --- Derived values ---------------------------------------------------------------------

int Trainer::batchesPerEpoch() const {
  const int64_t rows = int64_t(order.size());
  const int64_t size = int64_t(config.batchSize);
  return int((rows + size - 1) / size);
}

int64_t Trainer::totalSamples() const {
  // A NaN or negative epoch count gives 0. The cap below stays under the largest int64_t, so the
  // conversion from double cannot overflow.
  if (!(config.epochs > 0)) return 0;
  return int64_t(std::min(double(order.size()) * config.epochs, 9e18));
}

double Trainer::runningLoss() const { return epochLoss / double(std::max<int64_t>(epochSeen, 1)); }

// Between stretches loopStart is empty and the clock stands still, so pauses do not count as
// computation time.
double Trainer::clockMs() const {
  if (!loopStart) return elapsedMs;
  return elapsedMs + millisecondsBetween(*loopStart, Clock::now());
}

// Stretches nest: Engine::tick opens one around its slice and trainBatch() another inside it. Only
// the outermost starts and stops the clock, otherwise the inner time would be added twice. Since
// the destructor does the adding, the time is also kept when the training throws.
Trainer::MeasuredStretch::MeasuredStretch(Trainer& trainer)
    : trainer_(trainer), outermost_(!trainer.loopStart) {
  if (outermost_) trainer_.loopStart = Clock::now();
}

Trainer::MeasuredStretch::~MeasuredStretch() {
  if (!outermost_) return;
  trainer_.elapsedMs += millisecondsBetween(*trainer_.loopStart, Clock::now());
  trainer_.loopStart.reset();
}

// --- Drivers ------------------------------------------------------------------------------

void Trainer::step() {
  MeasuredStretch stretch(*this);
  advance();
}

void Trainer::trainSample() {
  MeasuredStretch stretch(*this);
  if (finished()) return;
  do advance();
  while (phase.kind != PhaseKind::select && phase.kind != PhaseKind::update && phase.kind != PhaseKind::done);
  // The example that fills the batch also brings its update, so the call does not leave it pending
  // for the next one.
  if (phase.kind == PhaseKind::update) advance();
}

void Trainer::trainBatch() {
  MeasuredStretch stretch(*this);
  if (finished()) return;
  const int startBatch = batch;
  // The loop ends once applyUpdate() has raised batch. A batch half done by step() is finished,
  // not replaced by a full one. When it closes the epoch, the evaluations of endEpoch() run within
  // this call too.
  while (batch == startBatch && !finished())
    if (phase.kind != PhaseKind::select || !advanceRows()) advance();
}

void Trainer::trainEpoch() {
  MeasuredStretch stretch(*this);
  const int startEpoch = epoch;
  while (epoch == startEpoch && !finished())
    if (phase.kind != PhaseKind::select || !advanceRows()) advance();
}

// --- One phase ----------------------------------------------------------------------------

void Trainer::advance() {
  switch (phase.kind) {
    case PhaseKind::select: {
      const int32_t row = order[size_t(cursor)];
      const auto y = data.targetRow(size_t(row));
      std::copy(y.begin(), y.end(), target.begin());
      current = CurrentSample{row, 0.0, -1, data.labels ? (*data.labels)[size_t(row)] : -1};
      if (epochSeen == 0) epochStartMs = clockMs();
      if (!model.dropout.empty()) model.dropout.draw();  // this example's masks
      phase = {PhaseKind::forward, 0};
      return;
    }
    case PhaseKind::forward: {
      const int l = phase.layer;
      if (l == 0)
        model.forwardLayer(0, data.inputRow(size_t(current->index)));
      else
        model.forwardLayer(size_t(l), model.layers[size_t(l - 1)].a);
      phase = l < lastLayer_ ? TrainingPhase{PhaseKind::forward, l + 1} : TrainingPhase{PhaseKind::loss, 0};
      return;
    }
    case PhaseKind::loss: {
      const double loss = model.loss(target);
      current->loss = loss;
      if (!std::isfinite(loss)) {
        // Nothing of this example is counted and no gradient is computed for it.
        phase = {PhaseKind::done, 0};
        // Engine::guardTraining catches this and puts the text into the snapshot; the done phase
        // set just before makes further calls of advance() do nothing.
        throw EngineError(kDivergence);
      }
      if (data.labels) current->prediction = argmax(model.output());
      epochLoss += loss;
      batchLoss += loss;
      epochSeen += 1;
      model.outputGradient(target);
      phase = {PhaseKind::backward, lastLayer_};
      return;
    }
    case PhaseKind::backward: {
      const int l = phase.layer;
      model.backwardLayer(size_t(l));
      if (l > 0) {
        phase = {PhaseKind::backward, l - 1};
        return;
      }
      inBatch += 1;
      cursor += 1;
      samplesSeen += 1;
      // The last batch of an epoch may be shorter: 10 rows in batches of 4 end with 2, and the
      // cursor reaching 10 closes it.
      const bool closesBatch = inBatch == batchSize_ || cursor == int(order.size());
      phase = {closesBatch ? PhaseKind::update : PhaseKind::select, 0};
      return;
    }
    case PhaseKind::update:
      applyUpdate();
      if (cursor == int(order.size()))
        endEpoch();
      else
        phase = {PhaseKind::select, 0};
      return;
    case PhaseKind::done:
      return;
  }
}

// Updates each block of neurons backwardRows hands over, while their numbers are still in the
// caches: the optimizer's update begun on the first block, the focused neuron's recorded.
class Trainer::RowUpdate final : public GradientSink {
 public:
  RowUpdate(Trainer& trainer, int n) : trainer_(trainer), n_(n) {}

  void take(size_t layer, int j0, int j1, double* gW, double* gb) override {
    if (!begun_) trainer_.optimizer.begin(n_);
    begun_ = true;
    const FocusedNeuron& focus = trainer_.focus;
    const bool focused = trainer_.focusExists() && size_t(focus.layer) == layer && focus.neuron >= j0 &&
                         focus.neuron < j1;
    // The pointers gW and gb start at neuron j0, not at neuron 0: for a block from 8 up to but not
    // including 12 and focus 10, k is 2 and the gradient row begins at gW + 2 * inSize. Outside
    // the block k means nothing, hence the test of focused.
    const int k = focus.neuron - j0;
    if (focused) {
      const size_t inSize = size_t(trainer_.model.layers[layer].inSize);
      // The weights must be read before updateRows changes them; the record waits in
      // updatedRecord_ until applyUpdate() publishes it.
      trainer_.updatedRecord_ = trainer_.recordBefore(gW + size_t(k) * inSize, gb[k], n_);
    }
    trainer_.optimizer.updateRows(layer, j0, j1, gW, gb);
    if (focused) trainer_.recordAfter(*trainer_.updatedRecord_);
  }

 private:
  Trainer& trainer_;
  int n_;
  bool begun_ = false;
};

// Takes several examples through the network at once and leaves the phase where that many rounds
// of single phases would. False means that nothing was counted and the caller must go on with
// advance().
bool Trainer::advanceRows() {
  // Dropout masks are drawn example by example, in the phases' order: such a network takes
  // its examples one at a time.
  if (!model.dropout.empty()) return false;
  // The group stops at the end of the batch, of the epoch or of the buffers: a fresh batch of 100
  // with enough rows left is taken as 32, 32, 32 and 4.
  const int count = std::min({batchSize_ - inBatch, int(order.size()) - cursor, rowBatch_.capacity});
  if (count <= 0) return false;
  if (epochSeen == 0) epochStartMs = clockMs();
  const size_t width = size_t(data.inputSize);
  for (int r = 0; r < count; ++r) {
    const auto input = data.inputRow(size_t(order[size_t(cursor + r)]));
    std::copy(input.begin(), input.end(), rowBatch_.input.begin() + long(size_t(r) * width));
  }
  model.forwardRows(rowBatch_, count);
  int taken = 0;
  double lastLoss = 0;
  for (; taken < count; ++taken) {
    const auto y = data.targetRow(size_t(order[size_t(cursor + taken)]));
    const double loss = model.lossOf(rowBatch_.output(taken), y);
    // Only the rows before this one are counted and sent backward. As taken is then below count,
    // the batch cannot close; the next call starts on this row and returns false, and advance()
    // reaches its loss phase and throws.
    if (!std::isfinite(loss)) break;  // the phases one by one stop the training on it
    epochLoss += loss;
    batchLoss += loss;
    epochSeen += 1;
    lastLoss = loss;
    model.outputGradientRow(rowBatch_, taken, y);
  }
  if (taken == 0) return false;
  const bool closesBatch = inBatch + taken == batchSize_ || cursor + taken == int(order.size());
  // RowUpdate tells the optimizer that the batch has taken examples, which holds only when this
  // one group is the whole batch. A batch of 100 comes in several groups, so it is left to
  // applyUpdate().
  if (updatesDuringBackward_ && closesBatch && inBatch == 0) {
    RowUpdate update(*this, taken);
    updated_ = model.backwardRows(rowBatch_, taken, &update);
  } else {
    model.backwardRows(rowBatch_, taken);
  }

  const int last = taken - 1;
  const int32_t row = order[size_t(cursor + last)];
  model.adoptRow(rowBatch_, last, data.inputRow(size_t(row)));
  const auto y = data.targetRow(size_t(row));
  std::copy(y.begin(), y.end(), target.begin());
  current = CurrentSample{row, lastLoss, data.labels ? argmax(rowBatch_.output(last)) : -1,
                          data.labels ? (*data.labels)[size_t(row)] : -1};
  inBatch += taken;
  cursor += taken;
  samplesSeen += taken;
  // The update stays a phase of its own even when the weights have already changed: applyUpdate()
  // still has to record the loss and reset the counters.
  phase = {closesBatch ? PhaseKind::update : PhaseKind::select, 0};
  return true;
}

bool Trainer::focusExists() const {
  return focus.layer >= 0 && focus.layer < int(model.layers.size()) && focus.neuron >= 0 &&
         focus.neuron < model.layers[size_t(focus.layer)].units;
}

// The caller must have checked focusExists(), since focus is used as an index here. W holds one
// row of inSize weights per neuron, so neuron 2 of a layer with 4 inputs starts at 8.
UpdateRecord Trainer::recordBefore(const double* gW, double gb, int n) const {
  const DenseLayer& layer = model.layers[size_t(focus.layer)];
  const size_t row = size_t(focus.neuron) * size_t(layer.inSize);
  UpdateRecord record;
  record.layer = focus.layer;
  record.neuron = focus.neuron;
  record.batchSize = n;
  record.before.assign(layer.W.begin() + long(row), layer.W.begin() + long(row + size_t(layer.inSize)));
  record.biasBefore = layer.b[size_t(focus.neuron)];
  record.gradient.resize(size_t(layer.inSize));
  for (size_t i = 0; i < size_t(layer.inSize); ++i)
    record.gradient[i] = optimizer.effectiveGradientOf(gW[i], layer.W[row + i], 0, n);
  record.biasGradient = optimizer.effectiveGradientOf(gb, layer.b[size_t(focus.neuron)], 1, n);
  return record;
}

void Trainer::recordAfter(UpdateRecord& record) const {
  const DenseLayer& layer = model.layers[size_t(record.layer)];
  const size_t row = size_t(record.neuron) * size_t(layer.inSize);
  record.after.assign(layer.W.begin() + long(row), layer.W.begin() + long(row + size_t(layer.inSize)));
  record.biasAfter = layer.b[size_t(record.neuron)];
}

void Trainer::applyUpdate() {
  std::optional<UpdateRecord> record;
  if (updated_) {  // during the backward pass
    record = std::move(updatedRecord_);
    updatedRecord_.reset();
    updated_ = false;
  } else {
    if (focusExists()) {
      const DenseLayer& layer = model.layers[size_t(focus.layer)];
      const size_t row = size_t(focus.neuron) * size_t(layer.inSize);
      record = recordBefore(layer.gW.data() + row, layer.gb[size_t(focus.neuron)], inBatch);
    }
    // Must stand between the two records and before zeroGrad() below: the first record needs the
    // old weights and the gradients, the second the new weights.
    optimizer.apply(inBatch);
    if (record) recordAfter(*record);
  }
  lastUpdate = std::move(record);
  model.zeroGrad();
  // The loss point carries the number before the increment, the tracked values the one after it:
  // the first update gives loss point 0 and tracked entry 1, entry 0 being the values before any
  // update.
  lossCurve.push_back({batch, epoch, batchLoss / inBatch});
  batchLoss = 0;
  inBatch = 0;
  batch += 1;
  trackedHistory.push_back({batch, trackedValues()});
}

void Trainer::endEpoch() {
  const double trainLoss = epochLoss / double(std::max<int64_t>(epochSeen, 1));
  // The evaluations use their own buffers, so the live network's (shown in step-by-step
  // mode) keep the last example.
  const Network& network = model;
  std::optional<Evaluation> validation;
  if (!data.split.validation.empty())
    validation = evaluateSplit(network, data, data.split.validation, false, rowBatch_);
  const Evaluation training = evaluateSplit(network, data, data.split.train, false, rowBatch_);

  EpochRecord record;
  record.epoch = epoch;
  record.trainLoss = trainLoss;
  if (validation) {
    record.valLoss = std::visit([](const auto& m) { return m.loss; }, validation->metrics);
    record.valMetric = epochMetric(*validation);
  }
  record.trainMetric = epochMetric(training);
  // Includes the evaluations above, as the clock is read after them.
  record.durationMs = clockMs() - epochStartMs;
  epochs.push_back(record);
  watchValidation(record);

  epochLoss = 0;
  epochSeen = 0;
  epoch += 1;
  cursor = 0;
  // Shuffles the order of the epoch just ended and not the original list, so an epoch's order
  // depends on the shuffles before it.
  rng.shuffle(order);
  // Checked after the epoch has run: at least one epoch always runs.
  // (A NaN epoch count ends after this one too.)
  phase = {double(epoch) < config.epochs && !stoppedEarlyAt ? PhaseKind::select : PhaseKind::done, 0};
}

void Trainer::watchValidation(const EpochRecord& record) {
  if (!(config.patience > 0) || !record.valLoss) return;
  const double loss = *record.valLoss;
  // The first watched epoch is taken whatever its loss, so bestEpoch is set before it is read
  // below; a first loss that is NaN gives way to the first one that is not.
  const bool better = !bestEpoch || loss < bestLoss_ || (std::isnan(bestLoss_) && !std::isnan(loss));
  if (better) {  // a NaN loss never is
    bestEpoch = record.epoch;
    bestLoss_ = loss;
    bestParams_ = model.flatten();
    return;
  }
  // With patience 3 and best epoch 4, epochs 5 and 6 go on and epoch 7 stops, as 7 - 4 = 3.
  if (double(record.epoch - *bestEpoch) < config.patience) return;
  if (double(record.epoch + 1) >= config.epochs) return;  // the last epoch: nothing left to stop
  stoppedEarlyAt = record.epoch;
  // Goes back to the weights of the best epoch; endEpoch() then sees stoppedEarlyAt and moves to
  // the done phase.
  model.loadFlat(bestParams_);
}

std::array<double, 6> Trainer::trackedValues() const {
  std::array<double, 6> values{};
  for (size_t i = 0; i < tracked.size(); ++i) {
    const TrackedParam& p = tracked[i];
    const DenseLayer& layer = model.layers[size_t(p.layer)];
    values[i] = p.input < 0 ? layer.b[size_t(p.neuron)]
                            : layer.W[size_t(p.neuron) * size_t(layer.inSize) + size_t(p.input)];
  }
  return values;
}

}  // namespace kelvora
