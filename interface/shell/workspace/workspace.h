// The one open project with everything computed from it. Views read its members through the
// const accessors and listen to `changed`; they change it only through the workspace actions
// (the *_actions files beside this one), which alone write the members, through
// WorkspaceWriter, and then call notify() with what they replaced. Large computed members are
// immutable values replaced whole; the editable settings (split, encoding, transforms, model,
// training) are changed inside edit(), which marks the project modified.
#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/thread/engine_messages.h"
#include "engine/training_settings.h"
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/table.h"
#include "interface/documents/document_store.h"
#include "interface/documents/run.h"
#include "interface/documents/run_check.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/split.h"
#include "interface/shell/workspace/network_selection.h"

namespace kelvora {

class EncodingRun;

// Which members a notification is about.
enum class WorkspaceChange : quint32 {
  Project = 1u << 0,
  Dataset = 1u << 1,  // dataset, table and profiles are replaced together
  ImportError = 1u << 2,
  Split = 1u << 3,
  Encoding = 1u << 4,
  Transforms = 1u << 5,
  Encode = 1u << 6,
  Model = 1u << 7,
  Training = 1u << 8,
  Engine = 1u << 9,
  Runs = 1u << 10,
  Reproduction = 1u << 11,
  Evaluations = 1u << 12,
  Documents = 1u << 13,  // documents and models lists
  Snapshot = 1u << 14,   // currentSnapshot, currentParams, lossPoints, trackedPoints
  Selection = 1u << 15,  // selection
  All = 0xFFFFFFFFu,
};
Q_DECLARE_FLAGS(WorkspaceChanges, WorkspaceChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(WorkspaceChanges)

// Identity of the open project.
struct ProjectInfo {
  std::optional<QString> id;
  QString name = QStringLiteral("Nouveau projet");
  std::optional<QString> guide;
  bool dirty = false;
};

// The last encoding and the signature it was computed for.
struct EncodeState {
  bool busy = false;
  std::shared_ptr<const EncodeResult> result;  // immutable, replaced whole; none before any encoding
  QString signature;                           // the encodingSignature the result was computed for
  QString error;                               // why the last encoding produced nothing
};

// The evaluations of the trained network on the validation and test parts.
struct EvaluationsState {
  std::shared_ptr<const Evaluation> validation;
  std::shared_ptr<const Evaluation> test;
};

// What the engine was last set up with, as it was then: a training that ends after the
// learner edited the plan, the network or the settings is recorded with what it really ran.
struct TrainingSetup {
  std::shared_ptr<const DatasetRecord> dataset;
  std::shared_ptr<const EncodeResult> encoded;  // its data is the copy the engine trains on
  SplitSettings split;
  EncodingSpec encoding;
  std::vector<CustomTransform> transforms;
  ModelSpec model;
  TrainingSettings training;
};

// State of the training engine and its display settings.
struct EngineState {
  QString signature;
  qint64 parameterCount = 0;
  std::optional<QString> loadedRun;
  int refreshMs = 100;
  double batchesPerSecond = 0;
  QString error;
  // How many setups were sent: a request answered after a later setup describes another network.
  // Each setup carries its number, and so does every snapshot of its training.
  quint64 setups = 0;
  std::shared_ptr<const TrainingSetup> setup;  // the last one sent, or none
};

class Workspace : public QObject {
  Q_OBJECT

 public:
  explicit Workspace(QObject* parent = nullptr);

  const ProjectInfo& project() const { return project_; }
  // The imported file, its parsed table and one profile per column: immutable values,
  // replaced together (WorkspaceChange::Dataset).
  const std::shared_ptr<const DatasetRecord>& dataset() const { return dataset_; }
  const std::shared_ptr<const Table>& table() const { return table_; }
  const std::shared_ptr<const std::vector<ColumnProfile>>& profiles() const { return profiles_; }
  const QString& importError() const { return importError_; }
  // The import under way (importFile), if any: its watcher, a child of the workspace. A newer
  // import lets it finish unheard.
  const QPointer<QObject>& runningImport() const { return runningImport_; }
  const SplitSettings& split() const { return split_; }
  // The plan (observed in depth: edit()).
  const EncodingSpec& encoding() const { return encoding_; }
  // The project's own transforms (observed in depth).
  const std::vector<CustomTransform>& transforms() const { return transforms_; }
  const EncodeState& encode() const { return encode_; }
  // The encoding under way (applyEncoding), if any: a child of the workspace that only the
  // encoding actions use. Starting another encoding abandons it; cancelEncoding stops it.
  const QPointer<EncodingRun>& runningEncoding() const { return runningEncoding_; }
  // The network architecture (observed in depth).
  const std::optional<ModelSpec>& model() const { return model_; }
  // Optimizer, rate, batch size, epochs, seed (observed in depth).
  const TrainingSettings& training() const { return training_; }
  // Recorded experiments, oldest first.
  const std::vector<Run>& runs() const { return runs_; }
  // The check made by the last reload of a run.
  const std::optional<RunCheck>& reproduction() const { return reproduction_; }
  const EvaluationsState& evaluations() const { return evaluations_; }
  const EngineState& engine() const { return engine_; }
  const QList<DocumentEntry>& documents() const {
    return documents_;
  }                                                               // project documents of the data folder
  const QList<DocumentEntry>& models() const { return models_; }  // model documents of the data folder

  // The training as the engine last showed it; belongs to no project and is never saved
  // (WorkspaceChange::Snapshot). The points are every one of the current training, in order.
  const std::shared_ptr<const EngineSnapshot>& currentSnapshot() const { return currentSnapshot_; }
  // The latest parameters of the current training: snapshots carry them only now and then,
  // and the drawings keep showing these in between.
  const std::shared_ptr<const std::vector<double>>& currentParams() const { return currentParams_; }
  const std::vector<LossPoint>& lossPoints() const { return lossPoints_; }
  const std::vector<TrackedPoint>& trackedPoints() const { return trackedPoints_; }
  // The status of the previous snapshot: none at start and for a new project.
  const std::optional<EngineStatus>& previousEngineStatus() const { return previousEngineStatus_; }
  // The current setup's training was already recorded as a run (at most once per setup).
  bool runRecorded() const { return runRecorded_; }
  // The neuron or connection followed in the network drawings (architecture, training,
  // inspection), none until the learner clicks one (WorkspaceChange::Selection).
  const std::optional<NetworkSelection>& selection() const { return selection_; }

  // True once a data file is installed.
  bool hasDataset() const { return dataset_ != nullptr; }

  // Sets project().dirty (the "non enregistré" badge and the close guard read it).
  void markDirty();
  // Renames the project; a rename alone never marks the project modified.
  void setProjectName(const QString& name);

  // Tells every observer that these members were replaced, after moving their revisions.
  void notify(WorkspaceChanges what);

  // How many times a member was replaced or edited since the workspace was made. A view keeps
  // the revision it last drew and redraws when it moved; never compare addresses for this.
  quint64 revision(WorkspaceChange member) const;

  // Applies an edit to observed-in-depth settings, marks the project modified and notifies.
  template <class Edit>
  void edit(WorkspaceChanges what, Edit&& apply) {
    apply();
    project_.dirty = true;
    notify(what | WorkspaceChange::Project);
  }

 signals:
  void changed(kelvora::WorkspaceChanges what);

 private:
  friend class WorkspaceWriter;

  ProjectInfo project_;
  std::shared_ptr<const DatasetRecord> dataset_;
  std::shared_ptr<const Table> table_;
  std::shared_ptr<const std::vector<ColumnProfile>> profiles_;
  QString importError_;
  QPointer<QObject> runningImport_;
  SplitSettings split_;
  EncodingSpec encoding_;
  std::vector<CustomTransform> transforms_;
  EncodeState encode_;
  QPointer<EncodingRun> runningEncoding_;
  std::optional<ModelSpec> model_;
  TrainingSettings training_;
  std::vector<Run> runs_;
  std::optional<RunCheck> reproduction_;
  EvaluationsState evaluations_;
  EngineState engine_;
  QList<DocumentEntry> documents_;
  QList<DocumentEntry> models_;
  std::shared_ptr<const EngineSnapshot> currentSnapshot_;
  std::shared_ptr<const std::vector<double>> currentParams_;
  std::vector<LossPoint> lossPoints_;
  std::vector<TrackedPoint> trackedPoints_;
  std::optional<EngineStatus> previousEngineStatus_;
  bool runRecorded_ = false;
  std::optional<NetworkSelection> selection_;

  std::array<quint64, 32> revisions_{};
};

}  // namespace kelvora

Q_DECLARE_METATYPE(kelvora::WorkspaceChanges)
