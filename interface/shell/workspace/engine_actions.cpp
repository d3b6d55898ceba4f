#include "interface/shell/workspace/engine_actions.h"

#include <QPromise>

#include "engine/thread/engine_client.h"
#include "interface/documents/engine_records_json.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

QString engineSignature(const Workspace& workspace) {
  Json key = Json::object();
  key["e"] = workspace.encode().signature.toStdString();
  key["m"] = workspace.model() ? modelSpecToJson(*workspace.model()) : Json();
  key["t"] = trainingSettingsToJson(workspace.training());
  return writeJsonText(key);
}

bool engineStale(const Workspace& workspace) {
  return workspace.engine().signature != engineSignature(workspace);
}

bool setupEngine(Workspace& workspace, EngineClient& engine, std::optional<std::vector<double>> params,
                 std::optional<QString> runId) {
  const WorkspaceWriter members(workspace);
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace);
  if (!data || !workspace.model() || !architectureValid(workspace)) return false;
  members.engine().error.clear();
  members.engine().loadedRun = std::move(runId);
  members.evaluations() = EvaluationsState{};
  members.lossPoints().clear();
  members.trackedPoints().clear();
  members.runRecorded() = false;
  members.currentParams().reset();
  ++members.engine().setups;
  auto setup = std::make_shared<TrainingSetup>();
  setup->dataset = workspace.dataset();
  setup->encoded = workspace.encode().result;
  setup->split = workspace.split();
  setup->encoding = workspace.encoding();
  setup->transforms = workspace.transforms();
  setup->model = *workspace.model();
  setup->training = workspace.training();
  members.engine().setup = std::move(setup);
  // The engine thread gets its own copy of the data, usually made ahead (connectEngine).
  engine.send(SetupCommand{engine.setupData().take(data), *workspace.model(), workspace.training(),
                           std::move(params), int64_t(workspace.engine().setups)});
  members.engine().signature = engineSignature(workspace);
  workspace.notify(WorkspaceChange::Engine | WorkspaceChange::Evaluations | WorkspaceChange::Snapshot);
  return true;
}

void runEngine(Workspace& workspace, EngineClient& engine) {
  if (engineStale(workspace) && !setupEngine(workspace, engine)) return;
  engine.send(RunCommand{double(workspace.engine().refreshMs), workspace.engine().batchesPerSecond});
}

bool trainingOver(const Workspace& workspace) {
  const auto& s = workspace.currentSnapshot();
  if (!s || engineStale(workspace)) return false;
  return s->status == EngineStatus::error || (s->status == EngineStatus::done && s->phase.kind == PhaseKind::done);
}

void startEngine(Workspace& workspace, EngineClient& engine) {
  if (trainingOver(workspace) && !setupEngine(workspace, engine)) return;
  runEngine(workspace, engine);
}

void pauseEngine(EngineClient& engine) { engine.send(PauseCommand{}); }

void stopEngine(EngineClient& engine) { engine.send(StopCommand{}); }

void stepEngine(Workspace& workspace, EngineClient& engine, StepKind kind) {
  if (engineStale(workspace) && !setupEngine(workspace, engine)) return;
  engine.send(StepCommand{kind});
}

void focusEngine(EngineClient& engine, int layer, int neuron) { engine.send(FocusCommand{layer, neuron}); }

void applyDisplaySettings(Workspace& workspace, EngineClient& engine, int refreshMs,
                          double batchesPerSecond) {
  EngineState& state = writable(workspace).engine();
  if (state.refreshMs == refreshMs && state.batchesPerSecond == batchesPerSecond) return;
  state.refreshMs = refreshMs;
  state.batchesPerSecond = batchesPerSecond;
  workspace.notify(WorkspaceChange::Engine);
  if (workspace.currentSnapshot() && workspace.currentSnapshot()->status == EngineStatus::running)
    runEngine(workspace, engine);
}

QFuture<void> evaluateParts(Workspace& workspace, EngineClient& engine) {
  struct Progress {
    QPromise<void> promise;
    int waiting = 0;
    QString failure;  // the first request's failure, which the whole evaluation then reports

    void settleOne() {
      if (--waiting > 0) return;
      if (!failure.isEmpty()) promise.setException(std::make_exception_ptr(KelvoraError(failure)));
      promise.finish();
    }
  };
  auto progress = std::make_shared<Progress>();
  progress->promise.start();
  QFuture<void> settled = progress->promise.future();
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace);
  const auto ask = [&](DataPart part, std::shared_ptr<const Evaluation> EvaluationsState::*slot) {
    writable(workspace).evaluations().*slot = nullptr;
    if (!data || rowsOf(*data, part).empty()) return;
    ++progress->waiting;
    const auto store = [&workspace, progress, slot](std::shared_ptr<const Evaluation> result) {
      writable(workspace).evaluations().*slot = std::move(result);
      workspace.notify(WorkspaceChange::Evaluations);
      progress->settleOne();
    };
    whenSettled(
        &workspace, engine.evaluate(part),
        [store](Evaluation e) { store(std::make_shared<const Evaluation>(std::move(e))); },
        [store, progress](const QString& message) {
          if (progress->failure.isEmpty()) progress->failure = message;
          store(nullptr);
        });
  };
  ask(DataPart::validation, &EvaluationsState::validation);
  ask(DataPart::test, &EvaluationsState::test);
  workspace.notify(WorkspaceChange::Evaluations);
  if (progress->waiting == 0) progress->promise.finish();
  return settled;
}

void handleSnapshot(Workspace& workspace, std::shared_ptr<const EngineSnapshot> snapshot,
                    const RunRecorder& recordRun) {
  const WorkspaceWriter members(workspace);
  if (!snapshot) return;
  const EngineSnapshot& s = *snapshot;
  // Sent before the engine took the latest setup: its points and its end belong to a training
  // that is no longer the current one.
  if (s.generation != int64_t(workspace.engine().setups)) return;
  WorkspaceChanges changed = WorkspaceChange::Snapshot;
  if (!s.newLoss.empty())
    members.lossPoints().insert(members.lossPoints().end(), s.newLoss.begin(), s.newLoss.end());
  if (!s.newTracked.empty())
    members.trackedPoints().insert(members.trackedPoints().end(), s.newTracked.begin(), s.newTracked.end());
  members.currentSnapshot() = snapshot;
  if (s.params) members.currentParams() = std::make_shared<const std::vector<double>>(*s.params);
  if (s.status == EngineStatus::error && s.error) {
    members.engine().error = QString::fromStdString(*s.error);
    changed |= WorkspaceChange::Engine;
  }
  const std::optional<EngineStatus> previous = workspace.previousEngineStatus();
  const bool justFinished = s.status == EngineStatus::done && previous && *previous != EngineStatus::done;
  const bool record =
      justFinished && !workspace.engine().loadedRun && s.samplesSeen > 0 && !workspace.runRecorded();
  members.previousEngineStatus() = s.status;
  if (record) members.runRecorded() = true;
  workspace.notify(changed);
  if (record && recordRun) recordRun(s);
}

void connectEngine(Workspace& workspace, UiState& ui, EngineClient& engine, RunRecorder recordRun) {
  // The copy of the data that the next setup sends is made ahead, on a worker thread: as soon
  // as there are data to train a model on, and again once a training has paused or ended, not
  // while one starts, when the copy would compete for the processor with the training and the
  // window.
  const auto prepareData = [&workspace, &engine] {
    engine.setupData().prepare(workspace.model() ? currentEncodedData(workspace) : nullptr);
  };
  QObject::connect(
      &workspace, &Workspace::changed, &engine, [&workspace, &engine, prepareData](WorkspaceChanges what) {
        // An edit of what the training depends on ends it for the learner (the next run starts
        // from a new network): the engine stops computing a network nobody sees any more, and
        // its status says so.
        const bool inputs = what & (WorkspaceChange::Encode | WorkspaceChange::Model | WorkspaceChange::Training);
        if (inputs && workspace.currentSnapshot() &&
            workspace.currentSnapshot()->status == EngineStatus::running && engineStale(workspace))
          pauseEngine(engine);
        const bool dataOrModel =
            what & (WorkspaceChange::Dataset | WorkspaceChange::Split | WorkspaceChange::Encoding |
                    WorkspaceChange::Transforms | WorkspaceChange::Encode | WorkspaceChange::Model);
        const auto& s = workspace.currentSnapshot();
        const bool stopped = (what & WorkspaceChange::Snapshot) && s &&
                             (s->status == EngineStatus::paused || s->status == EngineStatus::done ||
                              s->status == EngineStatus::error);
        if (dataOrModel || stopped) prepareData();
      });
  prepareData();
  engine.onSnapshot = [&workspace,
                       recordRun = std::move(recordRun)](std::shared_ptr<const EngineSnapshot> s) {
    handleSnapshot(workspace, std::move(s), recordRun);
  };
  engine.onReady = [&workspace](int64_t parameterCount) {
    writable(workspace).engine().parameterCount = parameterCount;
    workspace.notify(WorkspaceChange::Engine);
  };
  engine.onError = [&workspace, &ui](const QString& message) {
    writable(workspace).engine().error = message;
    // The engine refused the setup (or stopped) and holds another training than the one the
    // settings describe, or none: the next run or step sets it up again rather than go on
    // with a network that does not match what the learner sees.
    writable(workspace).engine().signature.clear();
    workspace.notify(WorkspaceChange::Engine);
    ui.showToast(message, ToastKind::error, 0);
  };
}

}  // namespace kelvora
