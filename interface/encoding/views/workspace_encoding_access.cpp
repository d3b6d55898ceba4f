/*
 * Builds the closures through which the encoding view reads and changes the workspace. The plan
 * and the transforms are handed out by reference, so the view edits the workspace's own objects;
 * the other values are read afresh at each call.
 */
#include "interface/encoding/views/workspace_encoding_access.h"

#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

EncodingAccess workspaceEncodingAccess(Workspace& workspace, SandboxClient& sandbox) {
  // The closures copy these bare pointers, so the workspace and the client must outlive the
  // returned access.
  Workspace* ws = &workspace;
  SandboxClient* client = &sandbox;
  EncodingAccess a;
  a.plan = [ws]() -> EncodingSpec& { return ws->encoding; };
  a.transforms = [ws]() -> std::vector<CustomTransform>& { return ws->transforms; };
  a.result = [ws] { return ws->encode.result.get(); };
  a.busy = [ws] { return ws->encode.busy; };
  a.error = [ws] { return ws->encode.error; };
  a.stale = [ws] { return encodingStale(*ws); };
  // The workspace's result owns the data, so the pointer outlives the shared handle here.
  a.currentData = [ws] { return currentEncodedData(*ws).get(); };
  a.apply = [ws, client] { applyEncoding(*ws, client); };
  a.cancel = [ws, client] { cancelEncoding(*ws, client); };
  return a;
}

}  // namespace kelvora
