// Workspace actions of the shell: reset to a new project.
#pragma once

namespace kelvora {

class Workspace;
class UiState;

// Returns the workspace to a new project. Leaves alone the busy flag and error of the
// encoding, the engine's display settings and error, the document lists, the toasts, the
// theme and the detail level. With goHome the home view is shown.
void resetWorkspace(Workspace& workspace, UiState& ui, bool goHome = true);

}  // namespace kelvora
