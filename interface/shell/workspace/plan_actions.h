// The workspace actions of the encoding view: edits of the plan's fields and steps and of the
// learner's transforms. Each one marks the project modified and tells the views what changed;
// the rules of the edits themselves are in interface/encoding/plan_edits.h.
#pragma once

#include <QString>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encoding_spec.h"

namespace kelvora {

class Workspace;

// "Second encodage": a new input field of the same column right after that one (see
// addSecondEncoding). Returns the new field's index.
int addFieldEncoding(Workspace& workspace, int fieldIndex);

// "Retirer": the field is deleted when another field reads its column, else ignored.
void removePlanField(Workspace& workspace, int fieldIndex);

// What addStep did.
struct AddedStep {
  bool added = false;
  QString transformId;  // a custom step's new transform, empty otherwise
};

// "Ajouter l’étape": appends a step of that type with its default parameters. Refused for a
// step that cannot be undone on a target. A custom step comes with a
// new transform of its own, which it runs.
AddedStep addStep(Workspace& workspace, int fieldIndex, StepType type);

// Removes a step of a field's chain.
void removeStep(Workspace& workspace, int fieldIndex, int stepIndex);

// Swaps a step with the one at `to` ("Monter", "Descendre"); nothing moves outside the chain.
void moveStep(Workspace& workspace, int fieldIndex, int stepIndex, int to);

// Replaces a step's parameters (its type included) by those of `step`.
void setStep(Workspace& workspace, int fieldIndex, int stepIndex, const StepSpec& step);

// "Nouvelle": a new transform, "Transformation {n}" with the default code. Returns its id.
QString addTransform(Workspace& workspace);

// Deletes a transform, refused while a step still runs it. Returns whether it was deleted.
bool deleteTransform(Workspace& workspace, const QString& transformId);

// Stores a transform edited in the transform editor, found by its id.
void updateTransform(Workspace& workspace, const CustomTransform& edited);

}  // namespace kelvora
