#include "interface/shell/workspace/encoding_actions.h"

#include <QFutureWatcher>
#include <QPromise>

#include "engine/diagnostics.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/encoding_proposal.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/release_aside.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

// The encoding under way: a child of the workspace from its start to its end, held by the
// workspace's runningEncoding while it may still install its result.
class EncodingRun : public QObject {
 public:
  explicit EncodingRun(Workspace& workspace) : QObject(&workspace), workspace_(workspace) {
    writable(workspace).runningEncoding() = this;
    promise.start();
  }

  QPromise<bool> promise;
  QFuture<EncodeResult> build;
  QString signature;  // taken when the encoding started
  QFutureWatcher<EncodeResult>* watcher = nullptr;

  // Ends the run with `produced` and lets it go (no longer the running one).
  void settle(bool produced) {
    if (writable(workspace_).runningEncoding() == this) writable(workspace_).runningEncoding().clear();
    promise.addResult(produced);
    promise.finish();
    deleteLater();
  }

  // Leaves the build to finish on its own: its result will never be installed.
  void abandon() {
    if (watcher) watcher->disconnect(this);
    build.cancel();
    settle(false);
  }

 private:
  Workspace& workspace_;
};

namespace {

QFuture<bool> readyFuture(bool value) {
  QPromise<bool> promise;
  QFuture<bool> future = promise.future();
  promise.start();
  promise.addResult(value);
  promise.finish();
  return future;
}

const std::vector<ColumnProfile>& profilesOf(const Workspace& workspace) {
  static const std::vector<ColumnProfile> none;
  return workspace.profiles() ? *workspace.profiles() : none;
}

// Whether the network still fits data of that shape.
bool modelFits(const std::optional<ModelSpec>& model, const EncodedData& data) {
  return model && model->inputSize == data.inputSize && !model->layers.empty() &&
         model->layers.back().units == double(data.outputSize);
}

void installResult(Workspace& workspace, EncodingRun& run, const GuideModelProvider& guideModel) {
  const WorkspaceWriter members(workspace);
  WorkspaceChanges changes = WorkspaceChange::Encode;
  bool produced = false;
  try {
    // Moved out of the future: a large dataset is never copied on the interface thread.
    EncodeResult result = run.build.takeResult();
    // The result it replaces is freed on a worker, should the workspace hold it last.
    releaseAside(
        std::exchange(members.encode().result, std::make_shared<const EncodeResult>(std::move(result))));
    members.encode().signature = run.signature;
    members.evaluations() = EvaluationsState{};
    changes |= WorkspaceChange::Evaluations;
    if (const auto& data = workspace.encode().result->data) {
      produced = true;
      if (!modelFits(workspace.model(), *data)) {
        std::optional<ModelSpec> preset = guideModel ? guideModel(workspace) : guideExampleModel(workspace);
        members.model() = preset && preset->inputSize == data->inputSize
                              ? *preset
                              : suggestArchitecture({data->task, data->inputSize, data->outputSize}).spec;
        members.project().dirty = true;
        changes |= WorkspaceChange::Model | WorkspaceChange::Project;
      }
    }
  } catch (const std::exception& failure) {
    members.encode().error = errorText(failure);
    members.encode().result.reset();
  }
  members.encode().busy = false;
  workspace.notify(changes);
  run.settle(produced);
}

}  // namespace

QFuture<bool> applyEncoding(Workspace& workspace, SandboxClient* sandbox,
                            const GuideModelProvider& guideModel) {
  if (!workspace.table()) return readyFuture(false);
  if (EncodingRun* previous = workspace.runningEncoding()) {
    if (sandbox && sandbox->busy()) sandbox->cancel();
    previous->abandon();
  }

  auto* run = new EncodingRun(workspace);
  writable(workspace).encode().busy = true;
  writable(workspace).encode().error.clear();
  run->signature = encodingSignature(workspace);
  workspace.notify(WorkspaceChange::Encode);

  run->build = buildEncoding(*workspace.table(), workspace.encoding(), workspace.split(),
                             workspace.transforms(), sandbox);
  run->watcher = new QFutureWatcher<EncodeResult>(run);
  QObject::connect(run->watcher, &QFutureWatcherBase::finished, run,
                   [&workspace, run, guideModel] { installResult(workspace, *run, guideModel); });
  run->watcher->setFuture(run->build);
  return run->promise.future();
}

void cancelEncoding(Workspace& workspace, SandboxClient* sandbox) {
  EncodingRun* run = workspace.runningEncoding();
  if (!run) return;
  const QString message = QStringLiteral("Encodage interrompu par l’utilisateur.");
  if (sandbox && sandbox->busy()) sandbox->cancel(message);
  // The build also stops waiting when it was computing rather than waiting on the sandbox.
  run->abandon();
  writable(workspace).encode().error = message;
  writable(workspace).encode().result.reset();
  writable(workspace).encode().busy = false;
  workspace.notify(WorkspaceChange::Encode);
}

void setTask(Workspace& workspace, Task task) {
  workspace.edit(WorkspaceChange::Encoding | WorkspaceChange::Model, [&] {
    changeTask(writable(workspace).encoding(), task, profilesOf(workspace));
    writable(workspace).model().reset();
  });
}

void setRole(Workspace& workspace, size_t fieldIndex, FieldRole role) {
  workspace.edit(WorkspaceChange::Encoding | WorkspaceChange::Model, [&] {
    changeRole(writable(workspace).encoding(), fieldIndex, role, profilesOf(workspace));
    writable(workspace).model().reset();
  });
}

}  // namespace kelvora
