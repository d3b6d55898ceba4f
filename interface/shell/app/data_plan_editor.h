// The data view's task and role choices, bound to the workspace's encoding actions.
#pragma once

#include "interface/data/views/data_view.h"

namespace kelvora {

class Workspace;

// setTask, and setRole on a column's primary field (the field of that column without a
// label), appended as ignored when the plan has none. The role shown for a column is that of
// its first field, or "ignore".
PlanEditor workspacePlanEditor(Workspace& workspace);

}  // namespace kelvora
