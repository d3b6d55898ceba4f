// The engine's answers to requests: one example's whole computation, the evaluations, the
// parameters, one layer's activations, the decision map and raw predictions. They run
// between two time slices and never touch the live network's buffers, which the
// step-by-step mode shows.
#include <algorithm>

#include "engine/engine_error.h"
#include "engine/thread/engine.h"

namespace kelvora {

namespace {

constexpr const char* kNoModel = "Aucun modèle chargé";
constexpr const char* kNoExample = "Exemple inexistant";
constexpr const char* kGridNeedsTwoInputs = "Carte de décision : deux entrées requises";

// A count of 0 still gives the valid bounds 0 and 0, since std::clamp needs the low bound not to
// exceed the high one. With count 3, a value of 7 becomes 2 and -1 becomes 0.
int clampIndex(int value, int count) { return std::clamp(value, 0, std::max(count - 1, 0)); }

}  // namespace

void Engine::requireModelAndData() const {
  if (!model_ || !data_) throw EngineError(kNoModel);
}

// Returns a cached copy of the live network, so that a run of requests between two updates clones
// it once. The reference holds until a later call finds the generation or the update count changed
// and replaces the copy.
Network& Engine::evalModel() {
  if (!model_) throw EngineError(kNoModel);
  // -1 stands for no trainer. A trainer counts its updates from 0, so creating one also makes the
  // cached copy stale.
  const int batch = trainer_ ? trainer_->batch : -1;
  if (!evalModel_ || evalGeneration_ != generation_ || evalBatch_ != batch) {
    evalModel_ = std::make_unique<Network>(model_->clone());
    evalGeneration_ = generation_;
    evalBatch_ = batch;
    ++evalCopies_;
  }
  return *evalModel_;
}

void Engine::inspect(const InspectRequest& request) {
  requireModelAndData();
  const EncodedData& data = *data_;
  if (request.index < 0 || request.index >= data.count) throw EngineError(kNoExample);
  // A fresh copy of the live network: the weights as they are now, whatever the phase.
  Network network = model_->clone();
  const auto input = data.inputRow(size_t(request.index));
  const auto targetRow = data.targetRow(size_t(request.index));
  const std::vector<double> target(targetRow.begin(), targetRow.end());
  // The order matters: the loss reads the output of the forward pass, and the backward pass fills
  // the dz and input gradient collected below.
  network.forward(input);
  Inspection result;
  result.index = request.index;
  result.input.assign(input.begin(), input.end());
  result.loss = network.loss(target);
  network.backward(target, true);
  for (const DenseLayer& layer : network.layers) result.layers.push_back({layer.z, layer.a, layer.dz});
  result.output = network.output();
  result.target = target;
  result.inputGradient = network.inputGradient();
  // A layer or neuron out of range is brought to the nearest valid one, whereas a bad example
  // index is refused. The reply carries the values really used.
  result.layer = clampIndex(request.layer, int(network.layers.size()));
  const DenseLayer& layer = network.layers[size_t(result.layer)];
  result.neuron = clampIndex(request.neuron, layer.units);
  // Weights are stored neuron after neuron: with 3 inputs, neuron 2 owns W[6] to W[8].
  const auto row = layer.W.begin() + long(size_t(result.neuron) * size_t(layer.inSize));
  result.weights.assign(row, row + layer.inSize);
  result.bias = layer.b[size_t(result.neuron)];
  driver_.send(InspectionReply{request.requestId, std::move(result)});
}

void Engine::evaluate(const EvaluateRequest& request) {
  requireModelAndData();
  Evaluation evaluation = evaluateSplit(evalModel(), *data_, rowsOf(*data_, request.on), true);
  driver_.send(EvaluationReply{request.requestId, std::move(evaluation)});
}

void Engine::params(const ParamsRequest& request) {
  // Parameters need no data and no forward pass, so they are read straight from the live network.
  if (!model_) throw EngineError(kNoModel);
  driver_.send(ParamsReply{request.requestId, model_->flatten()});
}

void Engine::activations(const ActivationsRequest& request) {
  requireModelAndData();
  Network& network = evalModel();
  const size_t l = size_t(clampIndex(request.layer, int(network.layers.size())));
  Activations result;
  result.indices = rowsOf(*data_, request.on);
  result.units = network.layers[l].units;
  // One flat table, example after example: with 4 units, the third example fills values 8 to 11.
  result.values.resize(result.indices.size() * size_t(result.units));
  for (size_t r = 0; r < result.indices.size(); ++r) {
    // The next forward pass overwrites the layer's activations, hence the copy after every
    // example.
    network.forward(data_->inputRow(size_t(result.indices[r])));
    const std::vector<double>& out = network.layers[l].a;
    std::copy(out.begin(), out.end(), result.values.begin() + long(r * size_t(result.units)));
  }
  driver_.send(ActivationsReply{request.requestId, std::move(result)});
}

void Engine::grid(const GridRequest& request) {
  if (!model_ || !data_ || data_->inputSize != 2) throw EngineError(kGridNeedsTwoInputs);
  Network& network = evalModel();
  DecisionGrid result;
  // Bounds the work to between 16 and 40,000 forward passes. The reply gives the n used, which may
  // differ from the one requested.
  const int n = std::clamp(request.n, 4, 200);
  result.n = n;
  result.classes.resize(size_t(n) * size_t(n));
  result.confidence.resize(size_t(n) * size_t(n));
  double point[2];
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // Points are taken at cell centres: from x0 = 0 to x1 = 1 with n = 4, the columns fall at
      // 0.125, 0.375, 0.625 and 0.875.
      point[0] = request.x0 + (c + 0.5) / n * (request.x1 - request.x0);
      // Rows run downwards from y1, so row 0 is the top of the map: with y from 0 to 1 and n = 4
      // it lies at 0.875.
      point[1] = request.y1 - (r + 0.5) / n * (request.y1 - request.y0);
      const std::vector<double>& out = network.forward(point);
      const int cls = argmax(out);
      const size_t at = size_t(r) * size_t(n) + size_t(c);
      result.classes[at] = cls;
      result.confidence[at] = out.empty() ? 0 : out[size_t(cls)];
    }
  }
  driver_.send(GridReply{request.requestId, std::move(result)});
}

void Engine::predict(const PredictRequest& request) {
  requireModelAndData();
  // Rows outside the data would be read out of bounds: refused like an inspection.
  for (const int32_t index : request.indices)
    if (index < 0 || index >= data_->count) throw EngineError(kNoExample);
  // Reached once every index has passed, so a refused request costs no forward pass and sends no
  // partial answer.
  Network& network = evalModel();
  PredictionsReply reply{request.requestId, {}};
  // Outputs follow the order of the requested indices; a repeated index is computed and returned
  // again.
  reply.outputs.reserve(request.indices.size());
  for (const int32_t index : request.indices)
    reply.outputs.push_back(network.forward(data_->inputRow(size_t(index))));
  driver_.send(std::move(reply));
}

}  // namespace kelvora
