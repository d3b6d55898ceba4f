#include "interface/shell/workspace_derived.h"

#include "interface/shell/workspace.h"

namespace kelvora {

bool stageDone(const Workspace& workspace, const QString& viewId) {
  if (viewId == QLatin1String("donnees")) return workspace.table != nullptr;
  // The other stages gain their rule with their results (encoding, model, training,
  // evaluation); until those exist nothing marks them complete.
  return false;
}

}  // namespace kelvora
