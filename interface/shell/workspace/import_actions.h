// The workspace steps that bring a data file in: loadDataset (a text already in memory) and
// importFile (the "Importer un fichier" buttons and the drop zone).
#pragma once

#include <QString>
#include <functional>

#include "interface/data/imported_dataset.h"

namespace kelvora {

class UiState;
class Workspace;

// Clears importError, parses and profiles the text, installs the table, its profiles and
// the DatasetRecord, forgets the encoding result, unless keepEncoding replaces the plan by a
// first proposal for the new table and clears the network model, and marks the project
// modified. On a
// failure importError holds errorText(failure), nothing is installed, and the ImportError
// is thrown again. Callers that install their own plan right after (opening a project, a
// guided example) pass keepEncoding = true.
void loadDataset(Workspace& workspace, const DataText& text, const QString& fileName,
                 bool keepEncoding = false);

// The second half of loadDataset, for an import computed away from the interface thread
// (importDataset is a pure function of the text): installs it in the same way.
void installDataset(Workspace& workspace, ImportedDataset imported, bool keepEncoding = false);

// The file's size is checked before anything is read (over 50 MiB: importError and an error
// toast, nothing else changes). Then the file is read, decoded, parsed and profiled on a
// worker thread, so that a 50 MiB file does not freeze the window; back on the interface
// thread the workspace is reset (the view stays), the project is named after the file, and
// the dataset is installed, with a success toast and the data view. A read failure leaves the
// workspace as it was; a parse failure leaves it reset, with importError set. Failures show
// errorText as an error toast for 9 seconds. Only the latest import started is installed.
// `finished`, if given, is called on the interface thread once the import is over, with true
// on success (for tests and guided paths); an import replaced by a newer one never calls it.
void importFile(Workspace& workspace, UiState& ui, const QString& path,
                std::function<void(bool)> finished = nullptr);

}  // namespace kelvora
