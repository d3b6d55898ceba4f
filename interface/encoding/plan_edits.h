// Edits of the encoding plan that the learner makes on the encoding view, as rules on the plan
// alone: a second encoding of a column, the removal of a field, and whether a transform is
// still run by some step.
#pragma once

#include <QString>

#include "interface/encoding/encoding_spec.h"

namespace kelvora {

// "Second encodage": the field gets "{colonne} (1)" when it has no label; a new input field
// of the same column, without steps, labelled "{colonne} ({r})" with the smallest free r
// from 2, is inserted right after it. Returns the new field's index.
int addSecondEncoding(EncodingSpec& spec, int fieldIndex);

// "Retirer": deleted when another field reads the same column, else ignored without steps.
// Returns true when the field was deleted (the indices after it move down by one).
bool removeField(EncodingSpec& spec, int fieldIndex);

// Whether some field of the plan has a custom step running this transform.
bool transformInUse(const EncodingSpec& spec, const QString& transformId);

}  // namespace kelvora
