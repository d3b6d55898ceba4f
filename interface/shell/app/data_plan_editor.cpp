#include "interface/shell/app/data_plan_editor.h"

#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// The data view works on a column's primary field: the field of that column without a label.
std::optional<size_t> primaryField(const EncodingSpec& plan, const QString& column) {
  for (size_t i = 0; i < plan.fields.size(); ++i)
    if (plan.fields[i].column == column && (!plan.fields[i].label || plan.fields[i].label->isEmpty()))
      return i;
  return std::nullopt;
}

}  // namespace

PlanEditor workspacePlanEditor(Workspace& ws) {
  PlanEditor editor;
  editor.task = [&ws] { return ws.encoding.task; };
  editor.setTask = [&ws](const QString& task) { setTask(ws, task); };
  // The role shown is the role of the column's first field, or "ignore" without one.
  editor.roleOf = [&ws](int column) {
    if (!ws.table || column < 0 || column >= ws.table->columnCount()) return QStringLiteral("ignore");
    const QString name = ws.table->columns[column];
    for (const FieldSpec& f : ws.encoding.fields)
      if (f.column == name) return f.role;
    return QStringLiteral("ignore");
  };
  editor.setColumnRole = [&ws](int column, const QString& role) {
    if (!ws.table || column < 0 || column >= ws.table->columnCount()) return;
    const QString name = ws.table->columns[column];
    std::optional<size_t> field = primaryField(ws.encoding, name);
    if (!field) {
      ws.edit(WorkspaceChange::Encoding, [&] {
        FieldSpec added;
        added.column = name;
        added.role = QStringLiteral("ignore");
        ws.encoding.fields.push_back(added);
      });
      field = ws.encoding.fields.size() - 1;
    }
    setRole(ws, *field, role);
  };
  return editor;
}

}  // namespace kelvora
