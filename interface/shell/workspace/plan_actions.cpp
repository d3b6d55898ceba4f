/*
 * Applies the encoding view's changes to the plan and to the list of transforms, inside
 * Workspace::edit calls that name what changed. Fields and steps are addressed by position,
 * transforms by id, and a custom step holds the id of the transform it runs. The functions keep
 * that link whole: addStep creates the step and its transform together, and deleteTransform
 * refuses while a step still uses the id. The edits that touch one existing step share editStep,
 * which checks both positions.
 */
#include "interface/shell/workspace/plan_actions.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "interface/encoding/new_transform.h"
#include "interface/encoding/plan_edits.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

bool validField(const Workspace& workspace, int fieldIndex) {
  return fieldIndex >= 0 && fieldIndex < int(workspace.encoding().fields.size());
}

// A new transform whose id no other transform of the project has.
CustomTransform freshTransform(const Workspace& workspace) {
  // The count alone would not tell transforms apart: with three of them, deleting one brings it
  // back to 2, as it was when the third was made. Hence the list of ids already taken.
  QStringList taken;
  for (const CustomTransform& t : workspace.transforms()) taken << t.id;
  return newCustomTransform(int(workspace.transforms().size()), taken);
}

// Applies a change to one step of a field, when both exist.
template <class Change>
void editStep(Workspace& workspace, int fieldIndex, int stepIndex, Change&& change) {
  workspace.edit(WorkspaceChange::Encoding, [&] {
    if (!validField(workspace, fieldIndex)) return;
    auto& steps = writable(workspace).encoding().fields[size_t(fieldIndex)].steps;
    if (stepIndex >= 0 && stepIndex < int(steps.size())) change(steps, stepIndex);
  });
}

}  // namespace

int addFieldEncoding(Workspace& workspace, int fieldIndex) {
  // Written by the lambda, so Workspace::edit has to run it before returning.
  int added = fieldIndex;
  workspace.edit(WorkspaceChange::Encoding,
                 [&] { added = addSecondEncoding(writable(workspace).encoding(), fieldIndex); });
  return added;
}

void removePlanField(Workspace& workspace, int fieldIndex) {
  workspace.edit(WorkspaceChange::Encoding, [&] { removeField(writable(workspace).encoding(), fieldIndex); });
}

AddedStep addStep(Workspace& workspace, int fieldIndex, StepType type) {
  // Both refusals come before any edit, so a refused step leaves the project as it was.
  if (!validField(workspace, fieldIndex)) return {};
  const StepTypeInfo& info = stepTypeInfo(type);
  FieldSpec& field = writable(workspace).encoding().fields[size_t(fieldIndex)];
  if (field.role == FieldRole::target && !info.invertible) return {};
  StepSpec step = info.defaults;
  if (type != StepType::custom) {
    workspace.edit(WorkspaceChange::Encoding, [&] { field.steps.push_back(std::move(step)); });
    return {true, {}};
  }
  CustomTransform created = freshTransform(workspace);
  // Copied before `created` is moved into the list; the step and the caller both need it.
  const QString id = created.id;
  step.transformId = id;
  // One edit for both lists: with two, the plan could be seen naming a transform that is not there
  // yet. Growing the transforms does not move the fields, so `field` stays valid.
  workspace.edit(WorkspaceChange::Encoding | WorkspaceChange::Transforms, [&] {
    writable(workspace).transforms().push_back(std::move(created));
    field.steps.push_back(std::move(step));
  });
  return {true, id};
}

void removeStep(Workspace& workspace, int fieldIndex, int stepIndex) {
  // The transform of a custom step stays in the project's list; deleteTransform can remove it once
  // no step uses it.
  editStep(workspace, fieldIndex, stepIndex,
           [](std::vector<StepSpec>& steps, int s) { steps.erase(steps.begin() + s); });
}

void moveStep(Workspace& workspace, int fieldIndex, int stepIndex, int to) {
  editStep(workspace, fieldIndex, stepIndex, [to](std::vector<StepSpec>& steps, int s) {
    // A swap, not a shift: moving step 0 to 2 in a, b, c gives c, b, a. For neighbours the two
    // come to the same.
    if (to >= 0 && to < int(steps.size())) std::swap(steps[size_t(s)], steps[size_t(to)]);
  });
}

void setStep(Workspace& workspace, int fieldIndex, int stepIndex, const StepSpec& step) {
  editStep(workspace, fieldIndex, stepIndex,
           [&step](std::vector<StepSpec>& steps, int s) { steps[size_t(s)] = step; });
}

QString addTransform(Workspace& workspace) {
  CustomTransform created = freshTransform(workspace);
  const QString id = created.id;
  workspace.edit(WorkspaceChange::Transforms,
                 [&] { writable(workspace).transforms().push_back(std::move(created)); });
  return id;
}

bool deleteTransform(Workspace& workspace, const QString& transformId) {
  if (transformInUse(workspace.encoding(), transformId)) return false;  // a step still runs it
  auto& transforms = writable(workspace).transforms();
  workspace.edit(WorkspaceChange::Transforms, [&] {
    transforms.erase(std::remove_if(transforms.begin(), transforms.end(),
                                    [&](const CustomTransform& t) { return t.id == transformId; }),
                     transforms.end());
  });
  return true;
}

void updateTransform(Workspace& workspace, const CustomTransform& edited) {
  workspace.edit(WorkspaceChange::Transforms, [&] {
    // Steps refer to the transform by id, so those that run it need no change. An id not in the
    // list stores nothing.
    for (CustomTransform& t : writable(workspace).transforms())
      if (t.id == edited.id) t = edited;
  });
}

}  // namespace kelvora
