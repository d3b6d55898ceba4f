// The architecture's workspace steps: its checks against the data, the proposal, and the
// edits of the architecture view. Every edit goes through Workspace::edit, so it marks the
// project modified, moves the model's revision, and (through the engine signature) makes the
// next training start from a new network.
#pragma once

#include <vector>

#include "engine/diagnostics.h"

namespace kelvora {

class Workspace;

// The diagnostics of the model against the data shape when both exist, else none.
std::vector<Diagnostic> architectureDiagnostics(const Workspace& workspace);
// A model and a data shape exist and no diagnostic is an error.
bool architectureValid(const Workspace& workspace);
// The model has the layer sizes of the suggestion for the current data shape (the reasons of
// the proposal, which are about those sizes, still describe it), whatever its activations.
bool modelIsSuggestion(const Workspace& workspace);

// Replaces the model by the suggestion for the data shape; false without a data shape.
bool proposeArchitecture(Workspace& workspace);
// Inserts a dense relu layer before `index` with max(2, round(s / 2)) units, s being the size
// of what precedes it. The output layer stays last: no insertion after it.
void insertHiddenLayer(Workspace& workspace, int index);
void removeLayer(Workspace& workspace, int index);
// Stores the value rounded to an integer; the limits are the diagnostics' business.
// A dropout layer of rate 0.2 before layer `index`; its rate, stored as given (the
// diagnostics refuse a rate outside 0 to 0.9).
void insertDropoutLayer(Workspace& workspace, int index);
void setDropoutRate(Workspace& workspace, int index, double rate);
void setLayerUnits(Workspace& workspace, int index, double units);
void setLayerActivation(Workspace& workspace, int index, const std::string& activation);
void setLoss(Workspace& workspace, const std::string& loss);

}  // namespace kelvora
