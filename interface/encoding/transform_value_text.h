// The shown text of values that cross the script sandbox: JSON cells and expected values,
// and what a transform returned. Both go through formatValue.
#pragma once

#include <QString>

#include "interface/encoding/sandbox_types.h"

namespace kelvora {

// null = "∅ (manquante)", numbers with 4 decimals, lists, texts in guillemets, true/false;
// an object shows as its compact JSON text.
QString formatJsonValue(const Json& value);
// A number or a list of numbers, as formatValue shows them.
QString formatTransformOutput(const TransformOutput& output);

}  // namespace kelvora
