// The experiments' workspace actions: recording a finished training as a run, reloading a run
// into the engine with the proof that it reproduces its recorded predictions, renaming and
// deleting runs. Recording and reloading wait on the engine and the encoding without blocking
// the window; the workspace is written only on the interface thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/project_actions.h"

namespace kelvora {

class EngineClient;
class SandboxClient;
class UiState;
class Workspace;
struct EngineSnapshot;
struct Run;

class RunActions : public QObject {
  Q_OBJECT

 public:
  // `sandbox` runs the custom steps when a run's plan is encoded again (may be null: such a
  // plan then fails to encode); `guideModel` as for applyEncoding.
  RunActions(Workspace& workspace, UiState& ui, EngineClient& engine, SandboxClient* sandbox,
             GuideModelProvider guideModel = {}, QObject* parent = nullptr);
  ~RunActions() override;

  // The end of a training (the snapshot that reported it). Needs current encoded data with its
  // fitted encoding, a model and a dataset, and an engine set up with the current settings;
  // otherwise nothing is recorded. Asks the engine at once for the evaluations of the non-empty
  // validation and test parts, the parameters and the outputs on the witness rows, so that a
  // setup the learner makes meanwhile reaches the engine after all four; stores the
  // evaluations, appends the run, marks it loaded and the project modified. A failed request:
  // "Évaluation impossible : {message}" and no run. `done` reports whether a run was added.
  void recordRun(const EngineSnapshot& finalSnapshot, ActionDone done = {});

  // Puts the run's plan, split, transforms, model and settings back, encodes again, checks the
  // witness rows (workspace.reproduction()), sets the engine up with the run's parameters and
  // evaluates. Refused when the project's data are not the run's. `done` reports whether the
  // run ended up checked (whatever the check's verdict).
  void reloadRun(const QString& id, ActionDone done = {});

  // The table rows the run was tested on. A run does not store them: its plan and split are
  // encoded again on the project's data (on the encoding's worker, custom steps in a sandbox
  // worker of its own, so that the learner's encoding never finds the sandbox busy), one run
  // after another and once per run. `done` gets none when the run was made on other data or its plan no
  // longer encodes; it is not called when this object goes first.
  using TestRows = std::optional<std::vector<int32_t>>;
  void testRowsOf(const Run& run, std::function<void(TestRows)> done);

  // Removes the run and marks the project modified; the engine keeps its network.
  void deleteRun(const QString& id);
  // Gives the run a new name; marks the project modified when the name changed.
  void renameRun(const QString& id, const QString& name);

 private:
  struct Recording;
  void finishRecording(const std::shared_ptr<Recording>& recording);
  void finishReload(const QString& id, quint64 reload, const ActionDone& done);

  Workspace& workspace_;
  UiState& ui_;
  EngineClient& engine_;
  SandboxClient* sandbox_;
  GuideModelProvider guideModel_;
  // Each reload takes a number; an older one still waiting for its encoding gives up.
  quint64 latestReload_ = 0;
  // The test rows found for each run, keyed by its id, date and data fingerprint.
  std::map<QString, TestRows> testRows_;
  // Those still being encoded, with everyone waiting for them, and the encodings still to start.
  std::map<QString, std::vector<std::function<void(TestRows)>>> waitingTestRows_;
  std::deque<std::function<void()>> testRowsQueue_;
  bool findingTestRows_ = false;
  std::unique_ptr<SandboxClient> testRowsSandbox_;
  void startNextTestRows();
};

}  // namespace kelvora
