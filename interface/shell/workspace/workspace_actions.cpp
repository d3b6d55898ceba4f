/*
 * Empties the workspace for a new project, and loads the data folder's path and the document
 * lists. The reset writes the members first and sends a single workspace notification at the end,
 * so its observers do not see a half-cleared project. The loading is a chain of callbacks: the
 * reply with the path starts the project list, and a successful project list starts the model
 * list.
 */
#include "interface/shell/workspace/workspace_actions.h"

#include "interface/documents/document_store.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

void resetWorkspace(Workspace& workspace, UiState& ui, bool goHome) {
  const WorkspaceWriter members(workspace);
  members.project() = ProjectInfo{};
  members.dataset().reset();
  members.table().reset();
  members.profiles().reset();
  members.importError().clear();
  members.split() = SplitSettings{};
  members.encoding() = EncodingSpec{};
  members.transforms().clear();
  members.encode().result.reset();
  members.encode().signature.clear();
  members.model().reset();
  members.training() = TrainingSettings{};
  members.runs().clear();
  members.reproduction().reset();
  members.evaluations() = EvaluationsState{};
  members.engine().loadedRun.reset();
  members.engine().signature.clear();
  members.currentSnapshot().reset();
  members.currentParams().reset();
  members.selection().reset();
  // Snapshots still on their way from the training of the previous project are not shown.
  ++members.engine().setups;
  members.engine().setup.reset();
  members.lossPoints().clear();
  members.trackedPoints().clear();
  members.previousEngineStatus().reset();
  // These setters emit their own signals at once, so they come after the members are cleared;
  // their slots still see the old revisions, which move only in the notify below.
  ui.setGuideStep(0);
  if (goHome) ui.setView(ViewId::accueil);
  workspace.notify(WorkspaceChange::All);
}

}  // namespace kelvora

namespace kelvora {

void loadDataLocation(Workspace& workspace, UiState& ui, DocumentStore& store) {
  // The callback holds references: the workspace, the ui and the store must all still exist when
  // the reply arrives.
  store.dataLocation(&ui, [&workspace, &ui, &store](StoreReply<QString> reply) {
    ui.setDataDir(reply.ok() ? *reply.value : QString());
    // Runs whether or not the path was obtained, so a failed path does not keep the lists from
    // loading.
    refreshDocumentLists(workspace, ui, store);
  });
}

void refreshDocumentLists(Workspace& workspace, UiState& ui, DocumentStore& store) {
  store.list(DocumentKind::Project, &workspace,
             [&workspace, &ui, &store](StoreReply<QList<DocumentEntry>> projects) {
               if (!projects.ok()) {
                 ui.showToast(QStringLiteral("Liste des projets illisible : ") + projects.error,
                              ToastKind::error);
                 return;
               }
               writable(workspace).documents() = *projects.value;
               // Sent before the models are requested, so the projects show even if the second
               // list fails. A full refresh therefore notifies Documents twice.
               workspace.notify(WorkspaceChange::Documents);
               store.list(DocumentKind::Model, &workspace,
                          [&workspace, &ui](StoreReply<QList<DocumentEntry>> models) {
                            if (!models.ok()) {
                              ui.showToast(QStringLiteral("Liste des projets illisible : ") + models.error,
                                           ToastKind::error);
                              return;
                            }
                            writable(workspace).models() = *models.value;
                            workspace.notify(WorkspaceChange::Documents);
                          });
             });
}

}  // namespace kelvora
