/*
 * Reads and edits the column roles and split settings of a workspace. Role queries look a column's
 * name up in the encoding plan; role edits find or append a field and hand its index to setRole.
 * Split edits share one helper that compares before it writes, so repeating a value triggers no
 * edit.
 */
#include "interface/shell/workspace/data_actions.h"

#include <algorithm>
#include <optional>

#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {


// The table is tested first, so a workspace without one gives false; with 4 columns, 0 to 3 pass.
bool hasColumn(const Workspace& workspace, int column) {
  return workspace.table() && column >= 0 && column < workspace.table()->columnCount();
}

// The data view works on a column's primary field: the field of that column without a label.
std::optional<size_t> primaryField(const EncodingSpec& plan, const QString& column) {
  for (size_t i = 0; i < plan.fields.size(); ++i)
    if (plan.fields[i].column == column && (!plan.fields[i].label || plan.fields[i].label->isEmpty()))
      return i;
  return std::nullopt;
}

double SplitSettings::*memberOf(SplitPart part) {
  switch (part) {
    case SplitPart::Train:
      return &SplitSettings::train;
    case SplitPart::Validation:
      return &SplitSettings::validation;
    case SplitPart::Test:
      return &SplitSettings::test;
  }
  // Reached only by a value outside the three enumerators.
  return &SplitSettings::train;
}

// Changes one split setting when the value differs from the one set.
template <class Value>
void editSplit(Workspace& workspace, Value SplitSettings::*member, Value value) {
  // Returning before the edit keeps an unchanged value from being announced as a change.
  if (workspace.split().*member == value) return;
  workspace.edit(WorkspaceChange::Split, [&] { writable(workspace).split().*member = value; });
}

}  // namespace

FieldRole columnRole(const Workspace& workspace, int column) {
  if (!hasColumn(workspace, column)) return FieldRole::ignore;
  const QString& name = workspace.table()->columns[column];
  // The first field in plan order decides, labelled or not, whereas primaryField skips labelled
  // ones.
  for (const FieldSpec& f : workspace.encoding().fields)
    if (f.column == name) return f.role;
  return FieldRole::ignore;
}

int targetColumn(const Workspace& workspace) {
  if (!workspace.table()) return -1;
  for (int c = 0; c < workspace.table()->columnCount(); ++c)
    if (columnRole(workspace, c) == FieldRole::target) return c;
  return -1;
}

void setColumnRole(Workspace& workspace, int column, FieldRole role) {
  if (!hasColumn(workspace, column)) return;
  // A copy, since the name is still needed inside the edit below.
  const QString name = workspace.table()->columns[column];
  std::optional<size_t> field = primaryField(workspace.encoding(), name);
  if (!field) {
    workspace.edit(WorkspaceChange::Encoding, [&] {
      FieldSpec added;
      added.column = name;
      added.role = FieldRole::ignore;
      writable(workspace).encoding().fields.push_back(added);
    });
    // The new field was pushed last: in a plan that had 3 fields, its index is 3.
    field = workspace.encoding().fields.size() - 1;
  }
  // setRole also clears the network model, even when the role stays the same.
  setRole(workspace, *field, role);
}

void clearTarget(Workspace& workspace) {
  if (!workspace.table()) return;
  for (int c = 0; c < workspace.table()->columnCount(); ++c)
    if (columnRole(workspace, c) == FieldRole::target) setColumnRole(workspace, c, FieldRole::ignore);
}

void setSplitProportion(Workspace& workspace, SplitPart part, double proportion) {
  const double low = part == SplitPart::Train ? 0.05 : 0.0;
  // Only this part is written; the other two keep their values. A training proportion of 0 becomes
  // 0.05, and 1.2 becomes 0.95 for any part.
  editSplit(workspace, memberOf(part), std::clamp(proportion, low, 0.95));
}

void setSplitSeed(Workspace& workspace, double seed) { editSplit(workspace, &SplitSettings::seed, seed); }

void setSplitStratify(Workspace& workspace, bool stratify) {
  editSplit(workspace, &SplitSettings::stratify, stratify);
}

void setSplitGroupDuplicates(Workspace& workspace, bool groupDuplicates) {
  editSplit(workspace, &SplitSettings::groupDuplicates, groupDuplicates);
}

}  // namespace kelvora
