// The section of the experiments page that holds models saved on their own: opening a
// ".kvmodel" file, the saved models of the data folder with a button each, and, once a model
// is opened, the panel that tries it on values the learner types. The opened model belongs to
// the model actions, so it stays when projects are opened or closed.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace kelvora {

class DocumentStore;
class UiState;

class ModelDocumentActions;
class PredictPanel;
class SandboxClient;
class Workspace;

class ModelsSection : public QFrame {
  Q_OBJECT

 public:
  // The sandbox runs the opened model's transforms when it predicts.
  ModelsSection(const Workspace& workspace, ModelDocumentActions& models, SandboxClient* sandbox,
                QWidget* parent = nullptr);

  // Asks for the file to open; the system's file chooser by default (tests replace it). An
  // empty path means the learner cancelled.
  void setFileChooser(std::function<QString(QWidget*)> chooser);
  // Where the opened model's panel exports a predicted file.
  void setExports(UiState& ui, DocumentStore& store);
  void chooseFile();

 private:
  void rebuildList();
  void showOpenedModel();

  const Workspace& workspace_;
  ModelDocumentActions& models_;
  std::function<QString(QWidget*)> chooser_;
  QVBoxLayout* list_ = nullptr;
  // Tries the opened model; hidden until one is opened.
  PredictPanel* predict_ = nullptr;
};

}  // namespace kelvora
