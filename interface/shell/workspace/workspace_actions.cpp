#include "interface/shell/workspace/workspace_actions.h"

#include "interface/documents/document_store.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

void resetWorkspace(Workspace& workspace, UiState& ui, bool goHome) {
  workspace.project = ProjectInfo{};
  workspace.dataset.reset();
  workspace.table.reset();
  workspace.profiles.reset();
  workspace.importError.clear();
  workspace.split = SplitSettings{};
  workspace.encoding = EncodingSpec{};
  workspace.transforms.clear();
  workspace.encode.result.reset();
  workspace.encode.signature.clear();
  workspace.model.reset();
  workspace.training = TrainingSettings{};
  workspace.runs.clear();
  workspace.reproduction.reset();
  workspace.evaluations = EvaluationsState{};
  workspace.engine.loadedRun.reset();
  workspace.engine.signature.clear();
  workspace.currentSnapshot.reset();
  workspace.currentParams.reset();
  workspace.selection.reset();
  // Snapshots still on their way from the training of the previous project are not shown.
  ++workspace.engine.setups;
  workspace.engine.setup.reset();
  workspace.lossPoints.clear();
  workspace.trackedPoints.clear();
  workspace.previousEngineStatus.reset();
  ui.setGuideStep(0);
  if (goHome) ui.setView(ViewId::accueil);
  workspace.notify(WorkspaceChange::All);
}

}  // namespace kelvora

namespace kelvora {

void loadDataLocation(Workspace& workspace, UiState& ui, DocumentStore& store) {
  store.dataLocation(&ui, [&workspace, &ui, &store](StoreReply<QString> reply) {
    ui.setDataDir(reply.ok() ? *reply.value : QString());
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
               workspace.documents = *projects.value;
               workspace.notify(WorkspaceChange::Documents);
               store.list(DocumentKind::Model, &workspace,
                          [&workspace, &ui](StoreReply<QList<DocumentEntry>> models) {
                            if (!models.ok()) {
                              ui.showToast(QStringLiteral("Liste des projets illisible : ") + models.error,
                                           ToastKind::error);
                              return;
                            }
                            workspace.models = *models.value;
                            workspace.notify(WorkspaceChange::Documents);
                          });
             });
}

}  // namespace kelvora
