/*
 * Updates the project's modified flag and name, and announces changes through one signal; setting
 * the value already held returns early and emits nothing.
 */
#include "interface/shell/workspace.h"

namespace kelvora {

Workspace::Workspace(QObject* parent) : QObject(parent) {
  qRegisterMetaType<WorkspaceChanges>();
}

void Workspace::markDirty() {
  if (project.dirty) return;
  project.dirty = true;
  notify(WorkspaceChange::Project);
}

void Workspace::setProjectName(const QString& name) {
  if (name == project.name) return;
  project.name = name;
  notify(WorkspaceChange::Project);
}

void Workspace::notify(WorkspaceChanges what) { emit changed(what); }

}  // namespace kelvora
