/*
 * Checks the workspace's network against the shape of its data, and edits the network's layers and
 * loss. The checks and the proposal start from dataShape and answer with an empty list or false
 * when there is no shape. The editing functions test their arguments first and return without an
 * edit when these are unusable; what passes is changed inside a Workspace::edit call that
 * announces WorkspaceChange::Model. Sizes and rates are not judged when they are stored:
 * architectureDiagnostics reports on them afterwards.
 */
#include "interface/shell/workspace/model_actions.h"

#include <cmath>

#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

// Must be true before a layer is indexed. It is false without a model, for a negative index and
// for the layer count itself: with 3 layers it accepts 0 to 2.
bool validLayer(const Workspace& workspace, int index) {
  return workspace.model() && index >= 0 && index < int(workspace.model()->layers.size());
}

// The layers of the model, to edit; only called once the model is known to exist.
std::vector<LayerSpec>& layersOf(Workspace& workspace) { return writable(workspace).model()->layers; }

}  // namespace

std::vector<Diagnostic> architectureDiagnostics(const Workspace& workspace) {
  const std::optional<DataShape> shape = dataShape(workspace);
  if (!workspace.model() || !shape) return {};
  return checkArchitecture(*workspace.model(), *shape);
}

bool architectureValid(const Workspace& workspace) {
  // Tested apart, because architectureDiagnostics also returns an empty list when the model or the
  // shape is absent, and an empty list would pass for a valid network.
  if (!workspace.model() || !dataShape(workspace)) return false;
  for (const Diagnostic& d : architectureDiagnostics(workspace))
    if (d.level == "error") return false;
  return true;
}

bool modelIsSuggestion(const Workspace& workspace) {
  const std::optional<DataShape> shape = dataShape(workspace);
  if (!workspace.model() || !shape) return false;
  const ModelSpec suggested = suggestArchitecture(*shape).spec;
  const ModelSpec& model = *workspace.model();
  // The reasons are about the sizes: another activation or loss keeps them true.
  if (model.inputSize != suggested.inputSize || model.layers.size() != suggested.layers.size()) return false;
  // The equal counts tested above keep both lists in range. A dropout layer added to the
  // suggestion changes the count, so that test has already answered false.
  for (std::size_t i = 0; i < model.layers.size(); ++i)
    if (model.layers[i].units != suggested.layers[i].units) return false;
  return true;
}

bool proposeArchitecture(Workspace& workspace) {
  const std::optional<DataShape> shape = dataShape(workspace);
  if (!shape) return false;
  workspace.edit(WorkspaceChange::Model,
                 [&] { writable(workspace).model() = suggestArchitecture(*shape).spec; });
  return true;
}

void insertHiddenLayer(Workspace& workspace, int index) {
  if (!workspace.model() || index < 0 || index >= int(workspace.model()->layers.size())) return;
  ModelSpec& model = *writable(workspace).model();
  // The size of what precedes: a dropout layer keeps the size before it.
  double before = double(model.inputSize);
  // Walks back over dropout layers to the nearest layer with a size of its own; without one, the
  // input size stands. For index 2 in dense 8, dropout, dense 1, `before` becomes 8.
  for (int l = index - 1; l >= 0; --l)
    if (!isDropout(model.layers[std::size_t(l)])) {
      before = model.layers[std::size_t(l)].units;
      break;
    }
  // A size of 8 gives 4 units. A size of 3 gives 2: its half is 1.5, and the floor of 2 holds
  // whichever way that rounds.
  const double units = std::max(2.0, clampRound(before / 2, -1e300, 1e300));
  workspace.edit(WorkspaceChange::Model,
                 [&] { model.layers.insert(model.layers.begin() + index, denseLayer(units, "relu")); });
}

void insertDropoutLayer(Workspace& workspace, int index) {
  if (!validLayer(workspace, index)) return;
  std::vector<LayerSpec>& layers = layersOf(workspace);
  workspace.edit(WorkspaceChange::Model, [&] { layers.insert(layers.begin() + index, dropoutLayer(0.2)); });
}

void setDropoutRate(Workspace& workspace, int index, double rate) {
  if (!validLayer(workspace, index) || !isDropout(workspace.model()->layers[std::size_t(index)])) return;
  if (workspace.model()->layers[std::size_t(index)].rate == rate) return;
  workspace.edit(WorkspaceChange::Model, [&] { layersOf(workspace)[std::size_t(index)].rate = rate; });
}

void removeLayer(Workspace& workspace, int index) {
  if (!validLayer(workspace, index)) return;
  std::vector<LayerSpec>& layers = layersOf(workspace);
  workspace.edit(WorkspaceChange::Model, [&] { layers.erase(layers.begin() + index); });
}

void setLayerUnits(Workspace& workspace, int index, double units) {
  if (!validLayer(workspace, index) || !std::isfinite(units)) return;
  const double rounded = clampRound(units, -1e300, 1e300);
  // Compared after rounding: 16.2 typed for a layer of 16 units changes nothing, so no edit is
  // made and the project is not marked modified.
  if (workspace.model()->layers[std::size_t(index)].units == rounded) return;
  workspace.edit(WorkspaceChange::Model, [&] { layersOf(workspace)[std::size_t(index)].units = rounded; });
}

void setLayerActivation(Workspace& workspace, int index, const std::string& activation) {
  if (!validLayer(workspace, index) || !findActivation(activation)) return;
  if (workspace.model()->layers[std::size_t(index)].activation == activation) return;
  workspace.edit(WorkspaceChange::Model,
                 [&] { layersOf(workspace)[std::size_t(index)].activation = activation; });
}

void setLoss(Workspace& workspace, const std::string& loss) {
  if (!workspace.model() || !findLoss(loss) || workspace.model()->loss == loss) return;
  workspace.edit(WorkspaceChange::Model, [&] { writable(workspace).model()->loss = loss; });
}

}  // namespace kelvora
