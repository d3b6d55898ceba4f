// Values derived from the workspace, recomputed by whoever shows them.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "engine/diagnostics.h"
#include "engine/encoded_data.h"
#include "interface/shell/workspace/ui_state.h"

namespace kelvora {

struct ExampleEntry;
class Workspace;

// The guided example the project follows: the catalogue entry named by project.guide, or
// nullptr when it names none.
const ExampleEntry* currentGuide(const Workspace& workspace);

// Whether a numbered stage is complete (its check mark in the rail). "inspection" never is.
bool stageDone(const Workspace& workspace, ViewId view);

// The text key of what an encoding depends on: the dataset's digest (or the empty text), the
// plan, the split settings and the [id, version, code] of every custom transform, in order.
// Renaming a transform or editing its tests leaves it unchanged.
QString encodingSignature(const Workspace& workspace);

// An encoding result exists and was computed for another signature than the current one.
bool encodingStale(const Workspace& workspace);

// The encoded data of the result when it exists, carries data and is not stale; else none.
// The pointer shares the result's ownership: it stays valid after the result is replaced.
std::shared_ptr<const EncodedData> currentEncodedData(const Workspace& workspace);

// {task, inputSize, outputSize} of the result's data whenever it carries data, stale or not.
std::optional<DataShape> dataShape(const Workspace& workspace);

}  // namespace kelvora
