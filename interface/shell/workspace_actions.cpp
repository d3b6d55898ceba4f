/*
 * Puts a handful of workspace members back to a new project's state, rewinds the guide and
 * optionally shows the home view. Notifying last lets observers read the cleared members.
 */
#include "interface/shell/workspace_actions.h"

#include "interface/shell/ui_state.h"
#include "interface/shell/workspace.h"

namespace kelvora {

void resetWorkspace(Workspace& workspace, UiState& ui, bool goHome) {
  workspace.project = ProjectInfo{};
  workspace.importError.clear();
  workspace.setHasDatasetForTest(false);
  workspace.encode.signature.clear();
  workspace.engine.loadedRun.reset();
  workspace.engine.signature.clear();
  ui.setGuideStep(0);
  if (goHome) ui.setView(QStringLiteral("accueil"));
  workspace.notify(WorkspaceChange::All);
}

}  // namespace kelvora
