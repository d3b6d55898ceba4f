// The encoding view bound to the workspace: its plan, transforms and result, the derived
// values and the apply and cancel actions, all through one sandbox client.
#pragma once

#include "interface/encoding/views/encoding_view.h"

namespace kelvora {

class SandboxClient;
class Workspace;

EncodingAccess workspaceEncodingAccess(Workspace& workspace, SandboxClient& sandbox);

}  // namespace kelvora
