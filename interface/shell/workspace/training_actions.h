// The training settings' workspace step: the training view's fields write through it.
#pragma once

namespace kelvora {

struct TrainingSettings;
class Workspace;

// Replaces the training settings when they differ: the project is modified and the engine
// becomes stale (the next run starts from a new network).
void editTraining(Workspace& workspace, const TrainingSettings& settings);

}  // namespace kelvora
