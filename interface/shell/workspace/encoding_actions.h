// The workspace actions of the encoding: applying the plan (the "Appliquer l’encodage"
// button, opening a project, reloading an experiment), cancelling it, and the two plan edits
// of the data view. They sit above the workspace; the encoding logic below never sees it.
#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

#include "engine/model_spec.h"
#include "interface/encoding/encoding_kinds.h"

namespace kelvora {

class SandboxClient;
class Workspace;

// The model of the guided example the project follows, when it has one; none otherwise.
// Without a provider, the example catalogue's (guideExampleModel).
using GuideModelProvider = std::function<std::optional<ModelSpec>(const Workspace&)>;

// Without a table: false at once. Otherwise sets encode.busy, clears encode.error and takes
// the encodingSignature now; builds on copies of the plan, the split settings and the
// transforms, the computing part on a worker thread so that the window stays responsive;
// then, on the interface thread: stores the result with the signature taken at the start
// and clears the evaluations; when data came out and the network no longer fits it (no
// model, another input size, another number of outputs), the guided example's model if it
// has the data's input size, else the suggested architecture, replaces it. A failure leaves
// no result and its text in encode.error. busy is cleared in every case. Resolves to whether
// data was produced. An encoding still running when another starts is abandoned.
QFuture<bool> applyEncoding(Workspace& workspace, SandboxClient* sandbox,
                            const GuideModelProvider& guideModel = {});

// Stops the encoding under way, if any: the sandbox is stopped with "Encodage interrompu par
// l’utilisateur.", which becomes encode.error; the build's result is never installed.
void cancelEncoding(Workspace& workspace, SandboxClient* sandbox);

// Sets the plan's task and gives the fields their default chains for it (an autoencoder's
// target becomes ignored); clears the network model. Marks the project modified.
void setTask(Workspace& workspace, Task task);

// Gives the field that role and its default chain (a new target turns the former one into an
// input); clears the network model. Marks the project modified.
void setRole(Workspace& workspace, size_t fieldIndex, FieldRole role);

}  // namespace kelvora
