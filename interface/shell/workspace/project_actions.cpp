/*
 * Saves, exports, opens, imports and deletes projects, keeping the workspace and the document
 * store in step. Saving copies the workspace into a ProjectDocument, turns it into text on a
 * worker thread and gives that to the store; opening runs the other way, through loadDocument and
 * then apply. The id and digest of the document last opened or saved let saveProject notice that
 * the stored one has changed since. A counter shared by opening and importing drops the results of
 * all but the latest request. Workspace and interface state are touched on the interface thread,
 * not by the workers.
 */
#include "interface/shell/workspace/project_actions.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "interface/data/imported_dataset.h"
#include "interface/documents/document_json.h"
#include "interface/documents/document_store.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/sha256.h"
#include "interface/shell/core/user_file.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

// The success toast of an export uses this duration too.
constexpr int kFailureToastMs = 9000;

// Runs `work` on the thread pool and `then` with its result back on `context`'s thread. Nothing
// is called when the context is gone first.
template <class Result, class Work, class Then>
void inBackground(QObject* context, Work work, Then then) {
  // A child of the context: when the context is destroyed, watcher and connection go with it,
  // which is why `then` is not called afterwards.
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [watcher, then = std::move(then)]() mutable {
                     watcher->deleteLater();
                     // takeResult moves the result out, so large texts and tables are not copied;
                     // it can be taken once. An exception left in the future would be rethrown
                     // here, on the context's thread, so the work returns its errors as values.
                     then(watcher->future().takeResult());
                   });
  // Set after the connection is made, so that work finishing at once still has its signal
  // received.
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void report(const ActionDone& done, bool ok) {
  if (done) done(ok);
}

// The document as text, written away from the interface thread; never an exception across it.
struct Written {
  // Valid when `error` is empty; otherwise text and digest are empty.
  std::string text;
  QString error;
  QString digest;  // of the text
};

QString digestOf(const std::string& text) {
  // fromRawData does not copy the text, it points into it. That holds because the hash is finished
  // before `text` can go away.
  return sha256HexBytes(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

Written writeDocument(const ProjectDocument& document) {
  try {
    Written written{writeProjectDocument(document), {}, {}};
    written.digest = digestOf(written.text);
    // The bad_alloc handler has to stay ahead of the general one: bad_alloc is a std::exception
    // too, and would otherwise never reach its own message.
    return written;
  } catch (const std::bad_alloc&) {
    return {{}, QStringLiteral("Mémoire insuffisante pour écrire le projet."), {}};
  } catch (const std::exception& e) {
    return {{}, errorText(e), {}};
  }
}

}  // namespace

// A document read and checked, and its data parsed, on a worker thread.
struct LoadedProject {
  // Three outcomes are possible: no document, with `error` set; a document whose data did not
  // parse, with `importError` set; or both document and data. apply goes ahead in the last case
  // alone.
  std::optional<ProjectDocument> document;
  QString error;  // why there is no document
  std::optional<ImportedDataset> imported;
  QString importError;  // why the embedded data did not parse
  QString digest;       // of the document's text
};

namespace {

LoadedProject loadDocument(std::string text) {
  LoadedProject loaded;
  // Computed first, because the text is moved into the reader just below.
  loaded.digest = digestOf(text);
  try {
    loaded.document = readProjectDocument(std::move(text));
  } catch (const std::bad_alloc&) {
    loaded.error = QStringLiteral("Mémoire insuffisante pour lire ce projet.");
    return loaded;
  } catch (const std::exception& e) {
    loaded.error = errorText(e);
    return loaded;
  }
  try {
    // The reader has just checked the fingerprint of this very text.
    loaded.imported = importDataset(loaded.document->dataset.content, loaded.document->dataset.name,
                                    loaded.document->dataset.sha256);
  } catch (const std::bad_alloc&) {
    loaded.importError = QStringLiteral("Mémoire insuffisante pour lire les données du projet.");
  } catch (const std::exception& e) {
    // The document stays in the result beside this message; apply reads the missing `imported` as
    // a failure.
    loaded.importError = errorText(e);
  }
  return loaded;
}

}  // namespace

// Takes a copy of the workspace, so a worker can write the document while the learner goes on
// editing. Data are the one thing required: without them it throws, and both callers turn that
// into a toast. The encoding result is not part of the document, which is why apply has to encode
// again.
ProjectDocument buildProjectDocument(const Workspace& workspace) {
  if (!workspace.dataset()) throw KelvoraError(QStringLiteral("Le projet n’a pas encore de données."));
  ProjectDocument document;
  document.savedAt = documentTimestampNow();
  document.name = workspace.project().name;
  document.guide = workspace.project().guide;
  document.dataset = *workspace.dataset();
  document.split = workspace.split();
  document.encoding = workspace.encoding();
  document.transforms = workspace.transforms();
  document.model = workspace.model();
  document.training = workspace.training();
  document.runs = workspace.runs();
  return document;
}

ProjectActions::ProjectActions(Workspace& workspace, UiState& ui, DocumentStore& store,
                               SandboxClient* sandbox, GuideModelProvider guideModel, QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      ui_(ui),
      store_(store),
      sandbox_(sandbox),
      guideModel_(std::move(guideModel)) {}

// Writes at once when there is nothing to compare with: the project has no id, or no digest is
// known for that id. Otherwise the stored document is read back and hashed, and the learner is
// asked before a version written by another program is replaced.
void ProjectActions::saveProject(ActionDone done) {
  const std::optional<QString> id = workspace_.project().id;
  if (!id || id != knownId_ || knownDigest_.isEmpty()) return writeProject(std::move(done));
  // The saved document as it is on disk now, against the one this project knows.
  store_.loadUtf8(DocumentKind::Project, *id, this, [this, id, done](StoreReply<std::string> reply) {
    if (workspace_.project().id != id) return writeProject(done);
    // A deleted document is told from an unreadable one by the end of the store's message. Should
    // that wording change, a deleted document would lead to the question instead of a plain save.
    if (!reply.ok()) {
      // Deleted meanwhile: saving writes it again. Unreadable: another program wrote it.
      if (reply.error.endsWith(QStringLiteral("fichier introuvable"))) return writeProject(done);
      return askAboutChangedDocument(done);
    }
    inBackground<QString>(
        this, [text = std::move(*reply.value)] { return digestOf(text); },
        [this, id, done](const QString& digest) {
          // Equal digests mean that the store still holds the very text this project was opened
          // from or last saved as.
          if (workspace_.project().id != id || digest == knownDigest_) return writeProject(done);
          askAboutChangedDocument(done);
        });
  });
}

void ProjectActions::askAboutChangedDocument(ActionDone done) {
  const QString name = workspace_.project().name;
  auto answer = [this, done, name](ChangedDocumentAnswer choice) {
    switch (choice) {
      // Writes over the other version under the same id.
      case ChangedDocumentAnswer::replace:
        return writeProject(done);
      case ChangedDocumentAnswer::saveAsNew:
        // A new document beside the other program's, under a name that tells them apart.
        writable(workspace_).project().id.reset();
        // With both ids gone, writeProject passes no id to the store, and the next save compares
        // with the new document. A project "Iris" becomes "Iris (copie)".
        knownId_.reset();
        workspace_.setProjectName(QStringLiteral("%1 (copie)").arg(name));
        return writeProject(done);
      case ChangedDocumentAnswer::cancel:
        return report(done, false);
    }
  };
  // Without a question to ask, the answer is the one that keeps both versions.
  if (question_)
    question_(name, std::move(answer));
  else
    answer(ChangedDocumentAnswer::saveAsNew);
}

void ProjectActions::writeProject(ActionDone done) {
  const auto fail = [this, done](const QString& message) {
    ui_.showToast(QStringLiteral("Enregistrement impossible : ") + message, ToastKind::error,
                  kFailureToastMs);
    report(done, false);
  };
  ProjectDocument document;
  try {
    document = buildProjectDocument(workspace_);
  } catch (const std::exception& e) {
    return fail(errorText(e));
  }
  // Name and id are read now, with the document, since the workspace may have changed by the time
  // the worker and the store are done.
  const QString name = document.name;
  const std::optional<QString> id = workspace_.project().id;
  inBackground<Written>(
      this, [document = std::move(document)] { return writeDocument(document); },
      [this, name, id, done, fail](Written written) {
        if (!written.error.isEmpty()) return fail(written.error);
        // The text is moved away here while the callback copies the digest; they are separate
        // members, so the order of the two does not matter.
        store_.saveUtf8(DocumentKind::Project, id, std::move(written.text), this,
                        [this, name, done, fail, digest = written.digest](StoreReply<QString> reply) {
                          if (!reply.ok()) return fail(reply.error);
                          writable(workspace_).project().id = *reply.value;
                          // The pair that saveProject compares next time. With the old digest left
                          // in place, the next save would take this program's own writing for a
                          // change made by another.
                          knownId_ = *reply.value;
                          knownDigest_ = digest;
                          writable(workspace_).project().dirty = false;
                          workspace_.notify(WorkspaceChange::Project);
                          ui_.showToast(QStringLiteral("Projet « %1 » enregistré.").arg(name), ToastKind::ok);
                          refreshDocumentLists(workspace_, ui_, store_);
                          report(done, true);
                        });
      });
}

// Leaves the project's id, its known digest and its modified flag alone: an exported file does not
// count as a save.
void ProjectActions::exportProject(ActionDone done) {
  const auto fail = [this, done](const QString& message) {
    ui_.showToast(QStringLiteral("Export impossible : ") + message, ToastKind::error, kFailureToastMs);
    report(done, false);
  };
  ProjectDocument document;
  try {
    document = buildProjectDocument(workspace_);
  } catch (const std::exception& e) {
    return fail(errorText(e));
  }
  // The name as typed: the export command makes the file name from it.
  const QString fileName = document.name + kProjectExtension;
  inBackground<Written>(
      this, [document = std::move(document)] { return writeDocument(document); },
      [this, fileName, done, fail](Written written) {
        if (!written.error.isEmpty()) return fail(written.error);
        store_.exportFileUtf8(fileName, std::move(written.text), this,
                              [this, done, fail](StoreReply<QString> reply) {
                                if (!reply.ok()) return fail(reply.error);
                                ui_.showToast(QStringLiteral("Projet exporté : ") + *reply.value,
                                              ToastKind::ok, kFailureToastMs);
                                report(done, true);
                              });
      });
}

void ProjectActions::openProject(const QString& id, ActionDone done) {
  // Numbers this request. If A is opened as 1 and then B as 2, A's reply finds 2 in
  // latestOpening_, reports false and shows nothing.
  const quint64 opening = ++latestOpening_;
  store_.loadUtf8(DocumentKind::Project, id, this, [this, id, opening, done](StoreReply<std::string> reply) {
    if (opening != latestOpening_) return report(done, false);
    if (!reply.ok()) {
      ui_.showToast(QStringLiteral("Ouverture impossible : ") + reply.error, ToastKind::error,
                    kFailureToastMs);
      return report(done, false);
    }
    inBackground<LoadedProject>(
        this, [text = std::move(*reply.value)]() mutable { return loadDocument(std::move(text)); },
        [this, id, opening, done](LoadedProject loaded) {
          // Checked a second time, because a newer request may have started while the worker was
          // parsing.
          if (opening != latestOpening_) return report(done, false);
          apply(std::move(loaded), id, Origin::Store, done);
        });
  });
}

void ProjectActions::importProjectFile(const QString& path, ActionDone done) {
  const quint64 opening = ++latestOpening_;
  inBackground<LoadedProject>(
      this,
      [path] {
        // The bytes as they are: a byte-order mark or bytes that are not UTF-8 make the
        // document unreadable, as they do in the data folder.
        QByteArray bytes;
        try {
          bytes = readUserFile(path, kMaxDocumentBytes, QString::fromUtf16(kDocumentTooLarge));
        } catch (const std::exception& e) {
          // A file that cannot be read is returned as a result without a document, so apply shows
          // its error like that of an unreadable document.
          LoadedProject failed;
          failed.error = errorText(e);
          return failed;
        }
        std::string text(bytes.constData(), size_t(bytes.size()));
        // Releases the first copy before parsing, so that a large document is not held twice.
        bytes = {};
        return loadDocument(std::move(text));
      },
      [this, opening, done](LoadedProject loaded) {
        if (opening != latestOpening_) return report(done, false);
        apply(std::move(loaded), std::nullopt, Origin::File, done);
      });
}

// Both failure cases are settled before resetWorkspace, the point after which the previous project
// is gone. From there the order matters: identity, data, settings, then encoding, which works on
// the data and the plan just put in place.
void ProjectActions::apply(LoadedProject loaded, std::optional<QString> id, Origin origin, ActionDone done) {
  const WorkspaceWriter members(workspace_);
  const QString prefix = origin == Origin::Store ? QStringLiteral("Ouverture impossible : ")
                                                 : QStringLiteral("Import impossible : ");
  // A document that fails its checks changes nothing.
  if (!loaded.document) {
    ui_.showToast(prefix + loaded.error, ToastKind::error, kFailureToastMs);
    return report(done, false);
  }
  // Embedded data that no longer parse change nothing either: the project open until now,
  // saved or not, stays as it was.
  if (!loaded.imported) {
    ui_.showToast(prefix + loaded.importError, ToastKind::error, kFailureToastMs);
    return report(done, false);
  }
  // Points into `loaded`, whose document is moved into the lambda further down; nothing may read
  // this reference after that.
  const ProjectDocument& document = *loaded.document;
  // 1. A new workspace; the current view stays.
  resetWorkspace(workspace_, ui_, false);
  // 2. The project's identity.
  members.project().id = id;
  knownId_ = id;
  // A project from a file has neither id nor digest, so its first save goes straight to
  // writeProject.
  knownDigest_ = id ? loaded.digest : QString();
  members.project().name = document.name;
  members.project().guide = document.guide;
  // Not the last word: installDataset marks the project modified again, and finishApply sets the
  // final value.
  members.project().dirty = false;
  workspace_.notify(WorkspaceChange::Project);
  // 3. The data, parsed on the worker; the plan and the network are kept.
  installDataset(workspace_, std::move(*loaded.imported), /*keepEncoding=*/true);
  // 4. The settings as saved (the training settings already overlaid on the defaults).
  members.split() = document.split;
  members.encoding() = document.encoding;
  members.transforms() = document.transforms;
  members.model() = document.model;
  members.training() = document.training;
  members.runs() = document.runs;
  // One notification after all six are assigned, so that a view told of the plan does not read the
  // previous network or runs beside it.
  workspace_.notify(WorkspaceChange::Split | WorkspaceChange::Encoding | WorkspaceChange::Transforms |
                    WorkspaceChange::Model | WorkspaceChange::Training | WorkspaceChange::Runs);
  // 5. Encoded again; the encoding may propose another network, the saved one is put back.
  if (document.encoding.fields.empty()) return finishApply(document, origin, std::move(done));
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcherBase::finished, this,
          [this, watcher, document = std::move(*loaded.document), origin, done = std::move(done)] {
            watcher->deleteLater();
            // A project saved without a network has nothing to put back, and keeps whatever the
            // encoding proposed.
            if (document.model && workspace_.model() != document.model) {
              writable(workspace_).model() = document.model;
              workspace_.notify(WorkspaceChange::Model);
            }
            finishApply(document, origin, done);
          });
  watcher->setFuture(applyEncoding(workspace_, sandbox_, guideModel_));
}

// Reached directly when the plan has no fields, or once the encoding is over. It has to come last,
// because the earlier steps mark the project modified.
void ProjectActions::finishApply(const ProjectDocument& document, Origin origin, ActionDone done) {
  // 6. What opening did is no edit of the learner's; an imported file exists nowhere yet.
  writable(workspace_).project().dirty = origin == Origin::File;
  workspace_.notify(WorkspaceChange::Project);
  ui_.setView(ViewId::donnees);
  if (origin == Origin::File) {
    ui_.showToast(QStringLiteral("Projet « %1 » importé. Enregistrez-le pour le garder dans Kelvora.")
                      .arg(document.name),
                  ToastKind::ok);
  } else if (document.runs.empty()) {
    ui_.showToast(QStringLiteral("Projet « %1 » ouvert.").arg(document.name), ToastKind::ok);
  } else {
    ui_.showToast(QStringLiteral("Projet « %1 » ouvert (%2 expérience(s)).")
                      .arg(document.name)
                      .arg(document.runs.size()),
                  ToastKind::ok);
  }
  report(done, true);
}

void ProjectActions::deleteProject(const QString& id, ActionDone done) {
  store_.remove(DocumentKind::Project, id, this, [this, id, done](StoreReply<Nothing> reply) {
    if (!reply.ok()) {
      ui_.showToast(reply.error, ToastKind::error);
      return report(done, false);
    }
    // The project stays open with its contents but loses its id, so the next save writes a new
    // document. saveProject tests for a missing id first, so the known id left behind has no
    // effect.
    if (workspace_.project().id == id) {
      writable(workspace_).project().id.reset();
      workspace_.notify(WorkspaceChange::Project);
    }
    // Refreshed after the id is dropped, so the lists are rebuilt with the workspace already
    // detached from the deleted document.
    refreshDocumentLists(workspace_, ui_, store_);
    report(done, true);
  });
}

}  // namespace kelvora
