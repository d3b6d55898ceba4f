// Write access to the workspace's members. Only the workspace actions (the files of this
// folder) change the workspace through it, and tests and benchmarks that set a state up; a
// view never includes it: it reads the const accessors and calls the actions. Whoever writes
// a member notifies after (Workspace::notify, or Workspace::edit around an edit).
#pragma once

#include "interface/shell/workspace/workspace.h"

namespace kelvora {

class WorkspaceWriter {
 public:
  explicit WorkspaceWriter(Workspace& workspace) : w_(workspace) {}

  ProjectInfo& project() const { return w_.project_; }
  std::shared_ptr<const DatasetRecord>& dataset() const { return w_.dataset_; }
  std::shared_ptr<const Table>& table() const { return w_.table_; }
  std::shared_ptr<const std::vector<ColumnProfile>>& profiles() const { return w_.profiles_; }
  QString& importError() const { return w_.importError_; }
  QPointer<QObject>& runningImport() const { return w_.runningImport_; }
  SplitSettings& split() const { return w_.split_; }
  EncodingSpec& encoding() const { return w_.encoding_; }
  std::vector<CustomTransform>& transforms() const { return w_.transforms_; }
  EncodeState& encode() const { return w_.encode_; }
  QPointer<EncodingRun>& runningEncoding() const { return w_.runningEncoding_; }
  std::optional<ModelSpec>& model() const { return w_.model_; }
  TrainingSettings& training() const { return w_.training_; }
  std::vector<Run>& runs() const { return w_.runs_; }
  std::optional<RunCheck>& reproduction() const { return w_.reproduction_; }
  EvaluationsState& evaluations() const { return w_.evaluations_; }
  EngineState& engine() const { return w_.engine_; }
  QList<DocumentEntry>& documents() const { return w_.documents_; }
  QList<DocumentEntry>& models() const { return w_.models_; }
  std::shared_ptr<const EngineSnapshot>& currentSnapshot() const { return w_.currentSnapshot_; }
  std::shared_ptr<const std::vector<double>>& currentParams() const { return w_.currentParams_; }
  std::vector<LossPoint>& lossPoints() const { return w_.lossPoints_; }
  std::vector<TrackedPoint>& trackedPoints() const { return w_.trackedPoints_; }
  std::optional<EngineStatus>& previousEngineStatus() const { return w_.previousEngineStatus_; }
  bool& runRecorded() const { return w_.runRecorded_; }
  std::optional<NetworkSelection>& selection() const { return w_.selection_; }

 private:
  Workspace& w_;
};

inline WorkspaceWriter writable(Workspace& workspace) { return WorkspaceWriter(workspace); }

}  // namespace kelvora
