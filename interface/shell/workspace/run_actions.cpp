#include "interface/shell/workspace/run_actions.h"

#include <QDateTime>

#include "engine/thread/engine_client.h"
#include "interface/documents/run_check.h"
#include "interface/documents/run_record.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

constexpr int kCheckToastMs = 8000;

void report(const ActionDone& done, bool ok) {
  if (done) done(ok);
}

const Run* findRun(const Workspace& workspace, const QString& id) {
  for (const Run& run : workspace.runs())
    if (run.id == id) return &run;
  return nullptr;
}

}  // namespace

// One recording waiting for the engine's four answers.
struct RunActions::Recording {
  RunSources sources;
  // Kept alive while the answers come: the sources point into them.
  std::shared_ptr<const EncodeResult> encoded;
  std::shared_ptr<const DatasetRecord> dataset;
  quint64 setup = 0;  // the engine setup whose training ended
  int waiting = 0;
  QString failure;  // the first request's failure
  ActionDone done;
};

RunActions::RunActions(Workspace& workspace, UiState& ui, EngineClient& engine, SandboxClient* sandbox,
                       GuideModelProvider guideModel, QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      ui_(ui),
      engine_(engine),
      sandbox_(sandbox),
      guideModel_(std::move(guideModel)) {}

void RunActions::recordRun(const EngineSnapshot& snapshot, ActionDone done) {
  Workspace& w = workspace_;
  // 2. What a run is made of: what the engine was set up with, even when the learner has
  // edited the plan, the network or the settings while it trained (the engine trained what
  // the setup described, and the run must reproduce that).
  const std::shared_ptr<const TrainingSetup> setup = w.engine().setup;
  if (!setup || !setup->encoded || !setup->encoded->data || !setup->encoded->fitted || !setup->dataset ||
      setup->dataset != w.dataset())
    return report(done, false);
  const EncodedData& data = *setup->encoded->data;

  auto recording = std::make_shared<Recording>();
  recording->encoded = setup->encoded;
  recording->dataset = setup->dataset;
  recording->setup = w.engine().setups;
  recording->done = std::move(done);
  RunSources& s = recording->sources;
  s.datasetName = setup->dataset->name;
  s.datasetSha256 = setup->dataset->sha256;
  s.split = setup->split;
  s.encoding = setup->encoding;
  s.projectTransforms = setup->transforms;
  s.data = &*recording->encoded->data;
  s.fitted = &*recording->encoded->fitted;
  s.model = setup->model;
  s.training = setup->training;
  s.epochs = snapshot.epochs;
  s.lossPoints = w.lossPoints();
  s.elapsedMs = snapshot.elapsedMs;
  s.samplesSeen = snapshot.samplesSeen;
  s.finishedEpochs = snapshot.epoch;
  if (snapshot.stoppedEarlyAt && snapshot.bestEpoch)
    s.earlyStop = RunEarlyStop{*snapshot.bestEpoch, *snapshot.stoppedEarlyAt};
  s.witnessRows = pickCheckRows(data);

  // 3-5. Everything asked at once, so that all answers describe the network that ended the
  // training: the engine answers in order, and a later setup queues behind them.
  const auto settle = [this, recording](const QString& failure) {
    if (!failure.isEmpty() && recording->failure.isEmpty()) recording->failure = failure;
    if (--recording->waiting == 0) finishRecording(recording);
  };
  const auto ask = [&](DataPart part, std::shared_ptr<const Evaluation> EvaluationsState::*slot,
                       std::optional<Metrics> RunSources::*metrics) {
    if (w.evaluations().*slot) {
      writable(w).evaluations().*slot = nullptr;
      w.notify(WorkspaceChange::Evaluations);
    }
    if (rowsOf(data, part).empty()) return;
    ++recording->waiting;
    whenSettled(
        this, engine_.evaluate(part),
        [this, recording, settle, slot, metrics](Evaluation e) {
          recording->sources.*metrics = e.metrics;
          if (workspace_.engine().setups == recording->setup) {
            writable(workspace_).evaluations().*slot = std::make_shared<const Evaluation>(std::move(e));
            workspace_.notify(WorkspaceChange::Evaluations);
          }
          settle({});
        },
        settle);
  };
  ask(DataPart::validation, &EvaluationsState::validation, &RunSources::validation);
  ask(DataPart::test, &EvaluationsState::test, &RunSources::test);
  recording->waiting += 2;
  whenSettled(
      this, engine_.params(),
      [recording, settle](std::vector<double> params) {
        recording->sources.parameters = std::move(params);
        settle({});
      },
      settle);
  whenSettled(
      this, engine_.predict(s.witnessRows),
      [recording, settle](std::vector<std::vector<double>> outputs) {
        recording->sources.witnessOutputs = std::move(outputs);
        settle({});
      },
      settle);
}

void RunActions::finishRecording(const std::shared_ptr<Recording>& recording) {
  Workspace& w = workspace_;
  if (!recording->failure.isEmpty()) {
    ui_.showToast(QStringLiteral("Évaluation impossible : ") + recording->failure, ToastKind::error);
    return report(recording->done, false);
  }
  // Another project was opened meanwhile: the run belongs to none of its data.
  if (w.dataset() != recording->dataset) return report(recording->done, false);
  RunSources& s = recording->sources;
  // 6. Ids are the recording time; two runs recorded within one millisecond take the next one.
  s.recordedAtMs = QDateTime::currentMSecsSinceEpoch();
  while (findRun(w, runId(s.recordedAtMs))) ++s.recordedAtMs;
  s.runsBefore = w.runs().size();
  Run run = buildRun(s);
  const QString name = run.name;
  // 7. The engine still holds this run's network unless the learner set it up again meanwhile.
  WorkspaceChanges changed = WorkspaceChange::Runs | WorkspaceChange::Project;
  if (w.engine().setups == recording->setup) {
    writable(w).engine().loadedRun = run.id;
    changed |= WorkspaceChange::Engine;
  }
  writable(w).runs().push_back(std::move(run));
  writable(w).project().dirty = true;
  w.notify(changed);
  ui_.showToast(QStringLiteral("%1 enregistré dans les expériences du projet.").arg(name), ToastKind::ok);
  report(recording->done, true);
}

RunActions::~RunActions() = default;

void RunActions::testRowsOf(const Run& run, std::function<void(TestRows)> done) {
  const QString key = run.id + u'\x1f' + run.createdAt + u'\x1f' + run.datasetSha256;
  if (const auto known = testRows_.find(key); known != testRows_.end()) return done(known->second);
  const Workspace& w = workspace_;
  if (!w.dataset() || !w.table() || run.datasetSha256 != w.dataset()->sha256) return done(std::nullopt);
  std::vector<std::function<void(TestRows)>>& waiting = waitingTestRows_[key];
  waiting.push_back(std::move(done));
  if (waiting.size() > 1) return;  // already on its way
  const auto keep = [this, key](TestRows rows) {
    testRows_[key] = rows;
    const std::vector<std::function<void(TestRows)>> callers = std::move(waitingTestRows_[key]);
    waitingTestRows_.erase(key);
    for (const auto& caller : callers) caller(rows);
    findingTestRows_ = false;
    startNextTestRows();
  };
  // The table as it is now: the run's fingerprint says it holds the run's data.
  testRowsQueue_.push_back([this, table = w.table(), plan = run.encoding, split = run.split,
                            transforms = run.transforms, keep] {
    if (!testRowsSandbox_)
      testRowsSandbox_ = std::make_unique<SandboxClient>(sandbox_ ? sandbox_->workerPath()
                                                                  : SandboxClient::defaultWorkerPath());
    whenSettled(
        this, buildEncoding(*table, plan, split, transforms, testRowsSandbox_.get()),
        [keep](EncodeResult result) {
          if (!result.data) return keep(std::nullopt);
          std::vector<int32_t> rows;
          rows.reserve(result.data->split.test.size());
          for (int32_t example : result.data->split.test)
            if (size_t(example) < result.sourceRows.size()) rows.push_back(result.sourceRows[size_t(example)]);
          keep(std::move(rows));
        },
        [keep](const QString&) { keep(std::nullopt); });
  });
  startNextTestRows();
}

void RunActions::startNextTestRows() {
  if (findingTestRows_ || testRowsQueue_.empty()) return;
  findingTestRows_ = true;
  const std::function<void()> next = std::move(testRowsQueue_.front());
  testRowsQueue_.pop_front();
  next();
}

void RunActions::reloadRun(const QString& id, ActionDone done) {
  Workspace& w = workspace_;
  // 1. A run of this project, and data to encode.
  const Run* found = findRun(w, id);
  if (!found || !w.dataset()) return report(done, false);
  const Run run = *found;
  // 2. Only on the data it was made on.
  if (run.datasetSha256 != w.dataset()->sha256) {
    ui_.showToast(QStringLiteral("Cette expérience a été faite sur d’autres données que celles du projet."),
                  ToastKind::error);
    return report(done, false);
  }
  // 3-4. The run's plan, split, transforms, model and settings; the project's other
  // transforms stay. Only what really changes counts as a modification.
  WorkspaceChanges changed;
  const auto put = [&changed](auto& member, const auto& value, WorkspaceChange what) {
    if (member == value) return;
    member = value;
    changed |= what;
  };
  const WorkspaceWriter members(w);
  put(members.encoding(), run.encoding, WorkspaceChange::Encoding);
  put(members.split(), run.split, WorkspaceChange::Split);
  std::vector<CustomTransform>& transforms = members.transforms();
  for (const CustomTransform& t : run.transforms) {
    auto same = std::find_if(transforms.begin(), transforms.end(),
                             [&t](const CustomTransform& mine) { return mine.id == t.id; });
    if (same == transforms.end()) {
      transforms.push_back(t);
      changed |= WorkspaceChange::Transforms;
    } else {
      put(*same, t, WorkspaceChange::Transforms);
    }
  }
  put(members.model(), std::optional<ModelSpec>(run.model), WorkspaceChange::Model);
  put(members.training(), run.training, WorkspaceChange::Training);
  if (changed) w.edit(changed, [] {});

  // 5. Encoded again with the run's plan.
  const quint64 reload = ++latestReload_;
  whenSettled(
      this, applyEncoding(w, sandbox_, guideModel_),
      [this, id, reload, done](bool produced) {
        if (reload != latestReload_) return report(done, false);
        if (!produced || !currentEncodedData(workspace_)) {
          ui_.showToast(QStringLiteral("L’encodage de cette expérience ne peut plus être reproduit."),
                        ToastKind::error);
          return report(done, false);
        }
        finishReload(id, reload, done);
      },
      [this, done](const QString&) {
        ui_.showToast(QStringLiteral("L’encodage de cette expérience ne peut plus être reproduit."),
                      ToastKind::error);
        report(done, false);
      });
}

void RunActions::finishReload(const QString& id, quint64, const ActionDone& done) {
  Workspace& w = workspace_;
  const Run* found = findRun(w, id);
  if (!found) return report(done, false);  // deleted while it was being encoded
  const Run run = *found;
  // 6. The encoding may have proposed another network: the run's goes back.
  if (w.model() != run.model) {
    writable(w).model() = run.model;
    w.notify(WorkspaceChange::Model);
  }
  // 7. The proof, on the interface thread's own forward pass.
  const std::shared_ptr<const EncodedData> data = currentEncodedData(w);
  CheckedRun checked = checkRun(run, *data);
  writable(w).reproduction() = checked.check;
  w.notify(WorkspaceChange::Reproduction);
  // 8-9. The engine takes the run's parameters (the network of the check, so both hold the
  // same numbers), then the parts are evaluated.
  if (checked.network && setupEngine(w, engine_, checked.network->flatten(), run.id))
    evaluateParts(w, engine_);
  // 10.
  ui_.showToast(checked.check.message, checked.check.ok ? ToastKind::ok : ToastKind::error, kCheckToastMs);
  report(done, true);
}

void RunActions::deleteRun(const QString& id) {
  Workspace& w = workspace_;
  const auto it =
      std::find_if(w.runs().begin(), w.runs().end(), [&id](const Run& run) { return run.id == id; });
  if (it == w.runs().end()) return;
  writable(w).runs().erase(it);
  writable(w).project().dirty = true;
  w.notify(WorkspaceChange::Runs | WorkspaceChange::Project);
}

void RunActions::renameRun(const QString& id, const QString& name) {
  Workspace& w = workspace_;
  for (Run& run : writable(w).runs()) {
    if (run.id != id || run.name == name) continue;
    run.name = name;
    writable(w).project().dirty = true;
    w.notify(WorkspaceChange::Runs | WorkspaceChange::Project);
    return;
  }
}

}  // namespace kelvora
