// The workspace actions of the example folder: loading a guided example as a new project with
// its whole preset, and opening a file of the library as plain data, as if it were the
// learner's own.
#pragma once

#include <QString>
#include <optional>

#include "engine/model_spec.h"

namespace kelvora {

struct ExampleEntry;
class UiState;
class Workspace;

// Replaces the workspace, without asking, by a new project built from the entry: its file
// read from the example folder, the preset's split, plan, transforms, network (or none) and
// training settings, its id as the project's guide. The project is not modified, the guide
// opens on its first step and that step's view is shown. The encoding is not run: the guide
// asks the learner to. A file that cannot be read leaves a new empty project, one that does
// not parse a project named after the example without data; both say why in an error toast.
void loadExample(Workspace& workspace, UiState& ui, const ExampleEntry& entry);

// Opens a file of the library on the data view like a file of the learner's own: a project
// named after the file, a plan proposed from its columns, no guide. A read or parse failure is
// left to the data view, which shows the import error: the trap files are there to be read.
void openLibraryFile(Workspace& workspace, UiState& ui, const QString& path);

// The network of the guided example the project follows, if that example fixes one.
std::optional<ModelSpec> guideExampleModel(const Workspace& workspace);

}  // namespace kelvora
