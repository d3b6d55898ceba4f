// The laboratory's pictures through a real training: the architecture and training views during
// a throttled run, after it has finished, and in step-by-step mode on a backward phase.
#pragma once

#include <QString>

namespace kelvora {

class App;

// Trains the workspace's current data and model (the model proposed when there is none) and
// saves the pictures in `out`; returns how many were written.
int writeTrainingShots(App& root, const QString& out);

}  // namespace kelvora
