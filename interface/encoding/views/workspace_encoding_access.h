// The encoding and data views bound to the workspace: its plan, transforms and result, the derived
// values and the apply and cancel actions, all through one sandbox client.
#pragma once

#include "interface/encoding/views/encoding_view.h"

namespace kelvora {

struct PlanEditor;
class SandboxClient;
class Workspace;

EncodingAccess workspaceEncodingAccess(Workspace& workspace, SandboxClient& sandbox);

// The data view's task and role choices: setTask, and setRole on a column's primary field
// (the field of that column without a label), appended as ignored when the plan has none.
// The role shown for a column is that of its first field, or "ignore".
PlanEditor workspacePlanEditor(Workspace& workspace);

}  // namespace kelvora
