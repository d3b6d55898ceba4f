// The root of the interface: owns the workspace, the interface state, the document store, the
// engine client (whose engine thread starts with the program and stops with it) and the
// window, and runs the start sequence (theme, key and resize listening, data folder and
// document lists, close guard).
#pragma once

#include <QObject>
#include <memory>

#include "interface/shell/workspace/theme_store.h"

namespace kelvora {

class CommandBridge;
class DocumentStore;
class EngineClient;
struct EngineSnapshot;
class MainWindow;
class ModelDocumentActions;
class ProjectActions;
class RunActions;
class SandboxClient;
class UiState;
class Workspace;

class App : public QObject {
  Q_OBJECT

 public:
  App(CommandBridge& bridge, ThemeStore themeStore = ThemeStore(), QObject* parent = nullptr);
  ~App() override;

  // The start sequence; the window is shown by the caller.
  void start();

  Workspace& workspace() { return *workspace_; }
  UiState& ui() { return *ui_; }
  DocumentStore& store() { return *store_; }
  MainWindow& window() { return *window_; }
  // The one sandbox client of the program: encodings, traces and the editor's runs.
  SandboxClient& sandbox() { return *sandbox_; }
  // Saving, exporting, opening, importing and deleting projects.
  ProjectActions& projects() { return *projects_; }
  // Exporting runs as models of their own and the model opened to try on typed values.
  ModelDocumentActions& models() { return *models_; }
  // The one engine client of the program; its thread runs as long as the App.
  EngineClient& engine() { return *engine_; }
  // Recording, reloading, renaming and deleting experiments.
  RunActions& runs() { return *runs_; }

 private:
  void installViews();
  // A finished training becomes an experiment of the project.
  void recordRun(const EngineSnapshot& finalSnapshot);

  ThemeStore themeStore_;
  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<UiState> ui_;
  std::unique_ptr<DocumentStore> store_;
  std::unique_ptr<SandboxClient> sandbox_;
  std::unique_ptr<ProjectActions> projects_;
  std::unique_ptr<ModelDocumentActions> models_;
  // After the workspace, which its callbacks write: it is destroyed first, stopping the thread.
  std::unique_ptr<EngineClient> engine_;
  std::unique_ptr<RunActions> runs_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kelvora
