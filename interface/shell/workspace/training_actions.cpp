/*
 * Both steps return early on an equal value, so setting the same thing again neither notifies nor
 * moves a revision; only the training settings pass through edit(), which marks the project
 * modified.
 */
#include "interface/shell/workspace/training_actions.h"

#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

void editTraining(Workspace& workspace, const TrainingSettings& settings) {
  if (workspace.training() == settings) return;
  workspace.edit(WorkspaceChange::Training, [&] { writable(workspace).training() = settings; });
}

void selectInNetwork(Workspace& workspace, const NetworkSelection& selection) {
  if (workspace.selection() == selection) return;
  writable(workspace).selection() = selection;
  workspace.notify(WorkspaceChange::Selection);
}

}  // namespace kelvora
