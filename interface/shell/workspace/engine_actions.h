// The workspace actions of the training engine: setting it up with the current data, model
// and settings, the run, pause, stop, step and focus commands, the display settings, the
// evaluations of the trained network, and the handling of the engine's snapshots. They run
// on the interface thread; the engine's replies reach the workspace only through them.
#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/thread/engine_messages.h"

namespace kelvora {

class EngineClient;
class UiState;
class Workspace;

// The text key of what a training depends on: { e: encode.signature, m: model, t: training }.
QString engineSignature(const Workspace& workspace);
// The engine was set up for other inputs than the current ones (or never).
bool engineStale(const Workspace& workspace);

// Without current encoded data, a model or a valid architecture: false, nothing sent.
// Otherwise clears engine.error, sets engine.loadedRun to runId, clears the evaluations, the
// points and the run-recorded flag, sends a copy of the data, the model and the settings
// (with the parameters when given), notes engineSignature and returns true.
bool setupEngine(Workspace& workspace, EngineClient& engine, std::optional<std::vector<double>> params = {},
                 std::optional<QString> runId = {});
// Sets the engine up again when it is stale (stopping if that is refused), then runs it with
// the display settings.
void runEngine(Workspace& workspace, EngineClient& engine);
// The training view's "Lancer" / "Reprendre": like runEngine, except that a training that has
// ended (finished, stopped or diverged) is not taken up again: a new network is set up, its
// weights drawn with the seed, and trained. A loaded run, whose trainer has not started, is
// trained further.
void startEngine(Workspace& workspace, EngineClient& engine);
// The current training has ended and cannot go on: finished, stopped, or in error.
bool trainingOver(const Workspace& workspace);
void pauseEngine(EngineClient& engine);
void stopEngine(EngineClient& engine);
// Like runEngine, with one step of that kind.
void stepEngine(Workspace& workspace, EngineClient& engine, StepKind kind);
// The neuron whose updates the engine records.
void focusEngine(EngineClient& engine, int layer, int neuron);
// New refresh interval and speed; a running training takes them at once.
void applyDisplaySettings(Workspace& workspace, EngineClient& engine, int refreshMs, double batchesPerSecond);
// Evaluates the validation and test parts concurrently (an empty part is not asked) and
// stores each result, or none when it failed. Settles once both are stored, failing with the
// first failure's text when a request failed.
QFuture<void> evaluateParts(Workspace& workspace, EngineClient& engine);

// What becomes of a finished training: it is recorded as an experiment of the project.
using RunRecorder = std::function<void(const EngineSnapshot& finalSnapshot)>;

// Appends the snapshot's new points, makes it the current one, keeps its error text, and
// calls recordRun once per setup when a training has just finished (not a loaded run, at
// least one example seen).
void handleSnapshot(Workspace& workspace, std::shared_ptr<const EngineSnapshot> snapshot,
                    const RunRecorder& recordRun);

// The client's callbacks: snapshots to handleSnapshot; readiness to engine.parameterCount;
// errors to engine.error and an error toast that stays until closed.
void connectEngine(Workspace& workspace, UiState& ui, EngineClient& engine, RunRecorder recordRun);

}  // namespace kelvora
