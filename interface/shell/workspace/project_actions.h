// The project actions: saving into the data folder (header button, Ctrl+S, the close dialog),
// exporting to a .kelvora file, opening a saved project, importing a project file, deleting a
// saved project. Reading a document and parsing its embedded data run on a worker thread, so a
// project that embeds 50 MiB opens with the window still drawn; nothing in the workspace changes
// before the document has passed its checks.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "interface/documents/project_document.h"
#include "interface/shell/workspace/encoding_actions.h"

namespace kelvora {

class DocumentStore;
struct LoadedProject;
class SandboxClient;
class UiState;
class Workspace;

// The document of the workspace as it is now, with a fresh savedAt. Copies are cheap: the
// dataset text is shared, not duplicated. Throws "Le projet n’a pas encore de données." without
// a dataset.
ProjectDocument buildProjectDocument(const Workspace& workspace);

// What an action reports when it is over: true on success. Every failure has shown its toast.
using ActionDone = std::function<void(bool)>;

// The learner's choice when the saved document was changed by another program since this
// project was opened or last saved.
enum class ChangedDocumentAnswer { replace, saveAsNew, cancel };
// Asks that question about the project of that name and calls the answer back.
using ChangedDocumentQuestion =
    std::function<void(const QString& projectName, std::function<void(ChangedDocumentAnswer)>)>;

class ProjectActions : public QObject {
  Q_OBJECT

 public:
  // `sandbox` runs the custom steps when an opened project is encoded (may be null: such a
  // plan then fails to encode); `guideModel` as for applyEncoding.
  ProjectActions(Workspace& workspace, UiState& ui, DocumentStore& store, SandboxClient* sandbox,
                 GuideModelProvider guideModel = {}, QObject* parent = nullptr);

  // Writes the project into the data folder under its id (a new one the first time), then
  // clears the modified flag and refreshes the lists. A failure ("Enregistrement impossible :
  // ...", 9 s) changes neither the id nor the flag. When the saved document is no longer the
  // one this project was opened from or last saved as (another program wrote it), the question
  // is asked first: replace it, save as a new project named "{name} (copie)", or give up.
  void saveProject(ActionDone done = {});
  // Who asks that question; without one, the project is saved under a new name (nothing lost).
  void setChangedDocumentQuestion(ChangedDocumentQuestion question) { question_ = std::move(question); }
  // Writes the project as "{name}.kelvora" into the exports folder; changes neither the id nor
  // the modified flag.
  void exportProject(ActionDone done = {});
  // Loads the saved project, checks it and replaces the workspace by it.
  void openProject(const QString& id, ActionDone done = {});
  // Reads a .kelvora (or .json) file chosen or dropped by the learner and replaces the workspace
  // by it; the project is then new to the data folder, and modified.
  void importProjectFile(const QString& path, ActionDone done = {});
  // Removes a saved project; the open project forgets its id when it was that one.
  void deleteProject(const QString& id, ActionDone done = {});

 private:
  enum class Origin { Store, File };
  void apply(LoadedProject loaded, std::optional<QString> id, Origin origin, ActionDone done);
  void finishApply(const ProjectDocument& document, Origin origin, ActionDone done);
  void writeProject(ActionDone done);
  void askAboutChangedDocument(ActionDone done);

  Workspace& workspace_;
  UiState& ui_;
  DocumentStore& store_;
  SandboxClient* sandbox_;
  GuideModelProvider guideModel_;
  // Each open or import takes a number; only the latest one started is applied.
  quint64 latestOpening_ = 0;
  // The saved document as this project last read or wrote it: its id and the digest of its text.
  std::optional<QString> knownId_;
  QString knownDigest_;
  ChangedDocumentQuestion question_;
};

}  // namespace kelvora
