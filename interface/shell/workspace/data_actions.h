// The workspace actions of the data view: a column's role in the plan, the target, and the
// split settings. Each one changes the workspace, marks the project modified and notifies.
#pragma once

#include "interface/encoding/encoding_kinds.h"

#include <QString>

namespace kelvora {

class Workspace;

// The role shown for a table column: that of the column's first field, or "ignore" when the
// plan has no field for it (or there is no such column).
FieldRole columnRole(const Workspace& workspace, int column);

// The first column whose role is "target", or -1.
int targetColumn(const Workspace& workspace);

// Gives a column's primary field (its field without a label) that role through setRole;
// a column without one first gets an ignored field appended to the plan.
void setColumnRole(Workspace& workspace, int column, FieldRole role);

// Turns every column shown as the target into an ignored one (the target list's "- choisir -").
void clearTarget(Workspace& workspace);

// The three parts of the split.
enum class SplitPart { Train, Validation, Test };

// Sets one part's proportion, kept within [0.05, 0.95] for training and [0, 0.95] for the
// others. Nothing changes when the kept value is the one already set.
void setSplitProportion(Workspace& workspace, SplitPart part, double proportion);

// Sets the split's seed; nothing changes when it is the same.
void setSplitSeed(Workspace& workspace, double seed);

// "Stratifier par classe" and "Garder les doublons ensemble": nothing changes when the same.
void setSplitStratify(Workspace& workspace, bool stratify);
void setSplitGroupDuplicates(Workspace& workspace, bool groupDuplicates);

}  // namespace kelvora
