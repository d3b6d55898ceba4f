// The first plan proposed after an import, the default chain of each column kind, and the
// two plan edits that reset chains to those defaults (changing the task, changing a role).
#pragma once

#include <vector>

#include "interface/data/column_profile.h"
#include "interface/data/table.h"
#include "interface/encoding/encoding_spec.h"

namespace kelvora {

// The default chain of a column of that kind in that role (input or target) for the task.
std::vector<StepSpec> defaultSteps(ColumnKind kind, FieldRole role, Task task);

// A task, a target and a chain per column, from the column profiles (one per column, in
// column order): a named target ("label", "cible", "y"...) or the last category or yes/no
// column makes a classification; else the last number column a regression; else an
// autoencoder. Empty columns and identifiers are ignored.
EncodingSpec proposeEncoding(const Table& table, const std::vector<ColumnProfile>& profiles);

// The kind of a column by its profile; a column without profile counts as a number.
ColumnKind columnKindOf(const std::vector<ColumnProfile>& profiles, const QString& column);

// The plan edits behind setTask and setRole (which also clear the network model).
// Changing the task gives every target and input field its default chain for the new task
// (an autoencoder has no target: the target becomes ignored).
void changeTask(EncodingSpec& spec, Task task, const std::vector<ColumnProfile>& profiles);
// A new target turns the former one into an input with its default chain; the field takes
// the role and its default chain (none for "ignore").
void changeRole(EncodingSpec& spec, size_t fieldIndex, FieldRole role,
                const std::vector<ColumnProfile>& profiles);

}  // namespace kelvora
