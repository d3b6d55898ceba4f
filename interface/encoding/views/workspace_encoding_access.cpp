#include "interface/encoding/views/workspace_encoding_access.h"

#include "interface/data/views/data_view.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

EncodingAccess workspaceEncodingAccess(Workspace& workspace, SandboxClient& sandbox) {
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

namespace {

// The data view works on a column's primary field: the field of that column without a label.
std::optional<size_t> primaryField(const EncodingSpec& plan, const QString& column) {
  for (size_t i = 0; i < plan.fields.size(); ++i)
    if (plan.fields[i].column == column && (!plan.fields[i].label || plan.fields[i].label->isEmpty())) return i;
  return std::nullopt;
}

}  // namespace

PlanEditor workspacePlanEditor(Workspace& ws) {
  PlanEditor editor;
  editor.task = [&ws] { return ws.encoding.task; };
  editor.setTask = [&ws](Task task) { setTask(ws, task); };
  // The role shown is the role of the column's first field, or ignore without one.
  editor.roleOf = [&ws](int column) {
    if (!ws.table || column < 0 || column >= ws.table->columnCount()) return FieldRole::ignore;
    const QString name = ws.table->columns[column];
    for (const FieldSpec& f : ws.encoding.fields)
      if (f.column == name) return f.role;
    return FieldRole::ignore;
  };
  editor.setColumnRole = [&ws](int column, FieldRole role) {
    if (!ws.table || column < 0 || column >= ws.table->columnCount()) return;
    const QString name = ws.table->columns[column];
    std::optional<size_t> field = primaryField(ws.encoding, name);
    if (!field) {
      ws.edit(WorkspaceChange::Encoding, [&] {
        FieldSpec added;
        added.column = name;
        added.role = FieldRole::ignore;
        ws.encoding.fields.push_back(added);
      });
      field = ws.encoding.fields.size() - 1;
    }
    setRole(ws, *field, role);
  };
  return editor;
}


}  // namespace kelvora
