// The training settings' workspace step: the training view's fields write through it; and
// the neuron followed in the network drawings.
#pragma once

namespace kelvora {

struct NetworkSelection;
struct TrainingSettings;
class Workspace;

// Replaces the training settings when they differ: the project is modified and the engine
// becomes stale (the next run starts from a new network).
void editTraining(Workspace& workspace, const TrainingSettings& settings);

// The neuron or connection the learner clicked in a network drawing: the training and
// inspection views follow the same one. Not an edit of the project.
void selectInNetwork(Workspace& workspace, const NetworkSelection& selection);

}  // namespace kelvora
