/*
 * Turns a run into a model document, saved and then exported, and reads such documents back into a
 * network. Opening from the store and opening from a file both end in openModelDocument, which
 * alone replaces the opened model. The store hands its replies to callbacks, where exportModel and
 * openStoredModel continue, while openModelFile does its work before it returns. The caller's
 * optional callback learns whether the action succeeded.
 */
#include "interface/shell/workspace/model_document_actions.h"

#include <QFile>
#include <QFileInfo>

#include "interface/documents/document_json.h"
#include "interface/documents/document_store.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/user_file.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

constexpr int kExportedToastMs = 9000;

void report(const ActionDone& done, bool ok) {
  if (done) done(ok);
}

}  // namespace

// The three references are kept, so the workspace, the interface state and the store must outlive
// this object.
ModelDocumentActions::ModelDocumentActions(Workspace& workspace, UiState& ui, DocumentStore& store,
                                           QObject* parent)
    : QObject(parent), workspace_(workspace), ui_(ui), store_(store) {}

void ModelDocumentActions::exportModel(const QString& runId, ActionDone done) {
  // 1. The run and the fitted encoding it needs.
  const Run* run = nullptr;
  for (const Run& r : workspace_.runs())
    if (r.id == runId) run = &r;
  const auto& result = workspace_.encode().result;
  // These cases show no toast; the caller learns of them through `done` alone.
  if (!run || !result || !result->fitted) return report(done, false);
  // 2. The current fitted encoding is the run's only when the run is the one loaded.
  if (workspace_.engine().loadedRun != runId) {
    ui_.showToast(QStringLiteral("Rechargez d’abord cette expérience : le modèle embarque l’encodage qui lui "
                                 "correspond."),
                  ToastKind::error);
    return report(done, false);
  }
  // 3. The document.
  const ModelDocument document = modelDocumentFromRun(workspace_.project().name, *run, *result->fitted);
  // Not const: a captured copy of a const string would be const too, and the save callback moves
  // its copy into the export.
  std::string text = writeModelDocument(document);
  const QString fileName = document.name + kModelExtension;
  const auto fail = [this, done](const QString& message) {
    ui_.showToast(QStringLiteral("Export du modèle impossible : ") + message, ToastKind::error);
    report(done, false);
  };
  // 4. Saved as a new document, then exported; a failed export leaves the saved document.
  store_.saveUtf8(DocumentKind::Model, std::nullopt, text, this,
                  [this, text, fileName, done, fail](StoreReply<QString> saved) mutable {
                    // The export starts once the save has succeeded, so a failed save leaves no
                    // exported file behind.
                    if (!saved.ok()) return fail(saved.error);
                    store_.exportFileUtf8(
                        fileName, std::move(text), this, [this, done, fail](StoreReply<QString> exported) {
                          if (!exported.ok()) return fail(exported.error);
                          ui_.showToast(QStringLiteral("Modèle enregistré et exporté : ") + *exported.value,
                                        ToastKind::ok, kExportedToastMs);
                          refreshDocumentLists(workspace_, ui_, store_);
                          report(done, true);
                        });
                  });
}

bool ModelDocumentActions::openModelDocument(const QString& text) {
  OpenedModel model;
  try {
    model.document = readModelDocument(text);
    // Document and network are completed in a local object; when either step throws, opened_ has
    // not been touched.
    model.network = std::make_shared<Network>(buildModelNetwork(model.document));
  } catch (const std::exception& e) {
    failOpening(errorText(e));
    return false;
  }
  // Copied now, because the move below leaves nothing in `model` to rely on for the toast.
  const QString name = model.document.name;
  opened_ = std::move(model);
  // Sent after opened_ is set, so that a slot calling openedModel() gets the new model.
  emit openedModelChanged();
  ui_.showToast(QStringLiteral("Modèle « %1 » chargé.").arg(name), ToastKind::ok);
  return true;
}

void ModelDocumentActions::openStoredModel(const QString& id, ActionDone done) {
  store_.load(DocumentKind::Model, id, this, [this, done](StoreReply<QString> reply) {
    if (!reply.ok()) {
      failOpening(reply.error);
      return report(done, false);
    }
    // A text that loads but cannot be read gets its toast inside openModelDocument, so none is
    // added here.
    report(done, openModelDocument(*reply.value));
  });
}

void ModelDocumentActions::openModelFile(const QString& path, ActionDone done) {
  QString text;
  try {
    // fromUtf8 puts replacement characters in place of invalid bytes, so such a file is not
    // refused at this point: its text goes on to the reader.
    text = QString::fromUtf8(readUserFile(path, kMaxDocumentBytes, QString::fromUtf16(kDocumentTooLarge)));
  } catch (const std::exception& e) {
    failOpening(errorText(e));
    return report(done, false);
  }
  report(done, openModelDocument(text));
}

void ModelDocumentActions::failOpening(const QString& message) {
  ui_.showToast(QStringLiteral("Ouverture impossible : ") + message, ToastKind::error);
}

}  // namespace kelvora
