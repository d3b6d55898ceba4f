/*
 * Keeps one revision counter per flag bit and moves it before changed is emitted, so a slot that
 * compares revisions already sees the new number.
 */
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

Workspace::Workspace(QObject* parent) : QObject(parent) {
  qRegisterMetaType<WorkspaceChanges>();
}

void Workspace::markDirty() {
  if (project_.dirty) return;
  project_.dirty = true;
  notify(WorkspaceChange::Project);
}

void Workspace::setProjectName(const QString& name) {
  if (name == project_.name) return;
  project_.name = name;
  notify(WorkspaceChange::Project);
}

void Workspace::notify(WorkspaceChanges what) {
  for (int bit = 0; bit < int(revisions_.size()); ++bit) {
    // Bit n counts in revisions_[n]: Dataset | Split is 0b1010 and moves entries 1 and 3, while
    // All moves all 32.
    if (what.testFlag(WorkspaceChange(1u << bit))) ++revisions_[bit];
  }
  emit changed(what);
}

quint64 Workspace::revision(WorkspaceChange member) const {
  const auto value = quint32(member);
  // One member at a time: the lowest bit of the flag names it.
  for (int bit = 0; bit < int(revisions_.size()); ++bit) {
    if (value & (1u << bit)) return revisions_[bit];
  }
  return 0;
}

}  // namespace kelvora
