// The fitted encoding as JSON, the form a model document carries so that a row typed by the
// learner is encoded later exactly as the training's rows were: every fitted step with what it
// measured (means, categories, vocabulary...), the output names, the classes and the steps
// that bring a regression output back to the target's unit.
#pragma once

#include "interface/encoding/encode_result.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

// { task, fields: [{ column, label, role, steps: [{ spec, params, explanation, warnings, names }],
// names }], classes, targetColumn, inputNames, outputNames, targetSteps, customVersions }.
// StepParams are written by kind: { kind, value } for "fill", { kind, mean, std } for "affine",
// { kind, min, max } for "range", { kind, categories, other } for "categories", { kind, words }
// for "vocab", { kind, length } for "length", { kind } for "none".
Json fittedEncodingToJson(const FittedEncoding& fitted);

// Lenient like the other document readers: a member of the wrong type keeps its absent value
// and a null number reads as NaN. A kind that names none (a task, a role, a step type, a
// parameter kind, a target step type) is refused with a DocumentFormatError naming it.
FittedEncoding fittedEncodingFromJson(const Json& json);

}  // namespace kelvora
