#include "interface/shell/workspace/example_actions.h"

#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

constexpr int kErrorToastMs = 9000;

QString notFound(const QString& file, int status) {
  return QStringLiteral("Exemple « %1 » introuvable (%2).").arg(file).arg(status);
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString withoutExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot <= 0 ? name : name.left(dot);
}

}  // namespace

void loadExample(Workspace& workspace, UiState& ui, const ExampleEntry& entry) {
  const WorkspaceWriter members(workspace);
  // 1. A new project, on the current view; unsaved work is replaced without a question.
  resetWorkspace(workspace, ui, false);
  // 2. The file.
  const ExampleFileRead read = readExampleFile(entry.file);
  if (!read.ok()) {
    ui.showToast(notFound(entry.file, read.status), ToastKind::error, kErrorToastMs);
    return;
  }
  // 3. The project's identity.
  members.project().name = entry.title;
  members.project().guide = entry.id;
  workspace.notify(WorkspaceChange::Project);
  // 4. The data, named with its folder; the preset's plan replaces the proposal below.
  try {
    loadDataset(workspace, read.text, entry.file, /*keepEncoding=*/true);
  } catch (const std::exception& failure) {
    ui.showToast(errorText(failure), ToastKind::error, kErrorToastMs);
    return;
  }
  // 5. The preset, copied: the catalogue stays as it is whatever the learner edits.
  members.encoding() = entry.encoding;
  members.split() = entry.split;
  members.transforms() = entry.transforms;
  members.model() = entry.model;
  members.training() = entry.training;
  // 6. Loading is no edit of the learner's.
  members.project().dirty = false;
  workspace.notify(WorkspaceChange::Project | WorkspaceChange::Encoding | WorkspaceChange::Split |
                   WorkspaceChange::Transforms | WorkspaceChange::Model | WorkspaceChange::Training);
  ui.setGuideStep(0);
  ui.setGuideOpen(true);
  if (!entry.steps.empty())
    if (const auto view = parseViewId(entry.steps.front().view)) ui.setView(*view);
}

void openLibraryFile(Workspace& workspace, UiState& ui, const QString& path) {
  // 1. A new project named after the file, on the data view.
  resetWorkspace(workspace, ui, false);
  const QString fileName = lastComponent(path);
  workspace.setProjectName(withoutExtension(fileName));
  ui.setView(ViewId::donnees);
  // 2. The file; a missing one is an import error like any other.
  const ExampleFileRead read = readExampleFile(path);
  if (!read.ok()) {
    if (workspace.importError().isEmpty()) {
      writable(workspace).importError() = notFound(path, read.status);
      workspace.notify(WorkspaceChange::ImportError);
    }
    return;
  }
  // 3. As a file of the learner's: the plan proposed from the columns, no network yet.
  try {
    loadDataset(workspace, read.text, fileName);
  } catch (const std::exception&) {
    // importError already holds the reason; the data view shows it.
  }
  writable(workspace).project().dirty = false;
  workspace.notify(WorkspaceChange::Project);
}

std::optional<ModelSpec> guideExampleModel(const Workspace& workspace) {
  const ExampleEntry* entry = findExample(workspace.project().guide);
  return entry ? entry->model : std::nullopt;
}

}  // namespace kelvora
