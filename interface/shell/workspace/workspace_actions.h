// Workspace actions of the shell: reset to a new project.
#pragma once

namespace kelvora {

class DocumentStore;
class Workspace;
class UiState;

// Returns the workspace to a new project. Leaves alone the busy flag and error of the
// encoding, the engine's display settings and error, the document lists, the toasts, the
// theme and the detail level. With goHome the home view is shown.
void resetWorkspace(Workspace& workspace, UiState& ui, bool goHome = true);

// Asks the store for the data folder's path (empty when that fails), then refreshes the
// document lists.
void loadDataLocation(Workspace& workspace, UiState& ui, DocumentStore& store);

// Lists the project documents, then the model documents. The first failure stops with an
// error toast; a list not refreshed keeps its previous content.
void refreshDocumentLists(Workspace& workspace, UiState& ui, DocumentStore& store);

}  // namespace kelvora
