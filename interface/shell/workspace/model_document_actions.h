// The model document actions: exporting the run loaded in the engine as a model of its own
// (saved into the data folder and written as a ".kvmodel" file), and opening a model, from the
// data folder or from any file, to predict on values the learner types. The opened model
// belongs to no project: opening or closing projects leaves it in place.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "engine/network.h"
#include "interface/documents/model_document.h"
#include "interface/shell/workspace/project_actions.h"

namespace kelvora {

class DocumentStore;
class UiState;
class Workspace;

// A model document with its network built on this thread and its parameters loaded.
struct OpenedModel {
  ModelDocument document;
  std::shared_ptr<Network> network;
};

class ModelDocumentActions : public QObject {
  Q_OBJECT

 public:
  ModelDocumentActions(Workspace& workspace, UiState& ui, DocumentStore& store, QObject* parent = nullptr);

  // Saves the run as a new model document (each export makes a new one), then writes the same
  // text as "{name}.kvmodel"; the run must be the one loaded in the engine, since the document
  // carries the current fitted encoding. Does nothing for an unknown run or without a fitted
  // encoding.
  void exportModel(const QString& runId, ActionDone done = {});
  // Reads the text, builds its network and makes it the opened model. A failure ("Ouverture
  // impossible : ...") keeps the model opened before.
  bool openModelDocument(const QString& text);
  // The same with a saved model's text, or a file's read as UTF-8.
  void openStoredModel(const QString& id, ActionDone done = {});
  void openModelFile(const QString& path, ActionDone done = {});

  // None until a model was opened.
  const OpenedModel* openedModel() const { return opened_ ? &*opened_ : nullptr; }

 signals:
  void openedModelChanged();

 private:
  void failOpening(const QString& message);

  Workspace& workspace_;
  UiState& ui_;
  DocumentStore& store_;
  std::optional<OpenedModel> opened_;
};

}  // namespace kelvora
