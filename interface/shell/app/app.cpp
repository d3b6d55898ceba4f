/*
 * Creates the long-lived objects of the program, hands them to one another by reference and fills
 * the window with its views. The constructor builds the shared state and the action objects first,
 * ties the engine to them, then makes the window and its views, so that a view finds everything it
 * refers to already built. Requests from the home and data views to replace the project go to the
 * window together with a callback that does the replacing. start() comes afterwards: it settles
 * the theme, loads the data location and ends with the close guard.
 */
#include "interface/shell/app/app.h"

#include <QFileInfo>

#include "engine/thread/engine_client.h"
#include "interface/data/views/data_view.h"
#include "interface/documents/document_store.h"
#include "interface/documents/views/experiments_view.h"
#include "interface/documents/views/models_section.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/views/encoding_view.h"
#include "interface/guide/views/concepts_view.h"
#include "interface/guide/views/home_view.h"
#include "interface/lab/views/architecture_view.h"
#include "interface/lab/views/evaluation_view.h"
#include "interface/lab/views/image_export.h"
#include "interface/lab/views/inspect_view.h"
#include "interface/lab/views/train_view.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/wheel_guard.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/model_document_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/run_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/guide/example_files.h"
#include <QDir>
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_actions.h"

namespace kelvora {

// Members are initialised in the order the header declares them, whatever the order written here,
// and several take references to earlier ones: the project actions need the workspace, state,
// store and sandbox, and the run actions need the engine. Moving a declaration in the header can
// therefore make a constructor dereference a pointer that is still null.
App::App(CommandBridge& bridge, ThemeStore themeStore, QObject* parent)
    : QObject(parent),
      themeStore_(std::move(themeStore)),
      workspace_(std::make_unique<Workspace>()),
      ui_(std::make_unique<UiState>()),
      store_(std::make_unique<DocumentStore>(bridge)),
      sandbox_(std::make_unique<SandboxClient>()),
      projects_(std::make_unique<ProjectActions>(*workspace_, *ui_, *store_, sandbox_.get())),
      models_(std::make_unique<ModelDocumentActions>(*workspace_, *ui_, *store_)),
      engine_(std::make_unique<EngineClient>()),
      runs_(std::make_unique<RunActions>(*workspace_, *ui_, *engine_, sandbox_.get())) {
  // The example files the user prepares (the Annecy sales) are kept in the data folder.
  setPreparedExampleFolder(QDir(bridge.dataFolder()).filePath(QStringLiteral("exemples")));
  // The callback goes through recordRun to runs_, which the initialiser list has already built at
  // this point.
  connectEngine(*workspace_, *ui_, *engine_, [this](const EngineSnapshot& s) { recordRun(s); });
  window_ = std::make_unique<MainWindow>(*workspace_, *ui_, *projects_);
  // The project actions exist before the window, so their question can only be attached here. The
  // reply travels back through the moved `answer` callback instead of a return value.
  projects_->setChangedDocumentQuestion(
      [this](const QString& name, std::function<void(ChangedDocumentAnswer)> answer) {
        window_->askAboutChangedDocument(name, std::move(answer));
      });
  WheelGuard::install(this);
  installViews();
}

void App::installViews() {
  auto* home = new HomeView(*workspace_, *ui_, *projects_);
  // The home view passes the name of what is being opened, and an empty name stands for a new
  // project: "" asks with Leaving::NewProject, "Ventes" with Leaving::Open. The replacement itself
  // is handed to the window, not run here.
  home->setReplaceGuard([this](const QString& opening, std::function<void()> replace) {
    window_->confirmReplace(std::move(replace),
                            opening.isEmpty() ? CloseDialog::Leaving::NewProject : CloseDialog::Leaving::Open,
                            opening);
  });
  // A file brought in replaces the project: unsaved work is asked about first.
  connect(home, &HomeView::importRequested, this, [this](const QString& path) {
    // `path` is captured by value because the signal's argument is a reference that may be gone
    // when a stored callback runs. The question names the file alone: "/tmp/ventes.csv" is passed
    // as "ventes.csv".
    window_->confirmReplace([this, path] { importFile(*workspace_, *ui_, path); }, CloseDialog::Leaving::Import,
                            QFileInfo(path).fileName());
  });
  connect(home, &HomeView::projectFileRequested, this, [this](const QString& path) {
    // A project file is opened by the project actions and asked about as an opening, whereas a
    // data file goes through importFile and is asked about as an import.
    window_->confirmReplace([this, path] { projects_->importProjectFile(path); }, CloseDialog::Leaving::Open,
                            QFileInfo(path).fileName());
  });
  window_->installView(ViewId::accueil, home);
  auto* data = new DataView(*workspace_, *ui_);
  // A new file replaces the project: unsaved work is asked about first.
  connect(data, &DataView::importRequested, this, [this](const QString& path) {
    window_->confirmReplace([this, path] { importFile(*workspace_, *ui_, path); }, CloseDialog::Leaving::Import,
                            QFileInfo(path).fileName());
  });
  window_->installView(ViewId::donnees, data);
  auto* encoding = new EncodingView(*workspace_, *ui_, *sandbox_);
  window_->installView(ViewId::encodage, encoding);
  window_->installView(ViewId::architecture, new ArchitectureView(*workspace_, *ui_));
  window_->installView(ViewId::entrainement, new TrainView(*workspace_, *ui_, *engine_));
  window_->installView(ViewId::inspection, new InspectView(*workspace_, *ui_, *engine_));
  // The lab's "Exporter l’image" buttons write through the export command.
  ImageExporter::install(new ImageExporter(*ui_, *store_, this));
  auto* evaluation = new EvaluationView(*workspace_, *ui_, *engine_, sandbox_.get());
  evaluation->setExports(*store_);
  window_->installView(ViewId::evaluation, evaluation);
  window_->installView(ViewId::cours, new ConceptsView(*ui_));
  auto* experiments = new ExperimentsView(*workspace_, *ui_, *runs_);
  auto* models = new ModelsSection(*workspace_, *models_, sandbox_.get());
  models->setExports(*ui_, *store_);
  experiments->addSection(models);
  connect(experiments, &ExperimentsView::exportModelRequested, this,
          [this](const QString& runId) { models_->exportModel(runId); });
  window_->installView(ViewId::experiences, experiments);
}

// Defined here, where the owned classes are complete: the header only declares them, and
// unique_ptr cannot delete an incomplete type. Members go in reverse order of declaration, so the
// window is destroyed before the engine and the workspace its views refer to.
App::~App() = default;

void App::recordRun(const EngineSnapshot& finalSnapshot) { runs_->recordRun(finalSnapshot); }

void App::start() {
  // 1-2. The stored theme (or the system's wish), applied and written back; again on every change.
  ui_->setTheme(themeStore_.initialTheme());
  // Applied and written by hand, since the themeChanged connection is made only below and does not
  // see the setTheme call above.
  applyTheme(ui_->theme());
  themeStore_.write(ui_->theme());
  connect(ui_.get(), &UiState::themeChanged, this, [this](Theme theme) {
    applyTheme(theme);
    themeStore_.write(theme);
  });
  // 3. Keys and resizing are followed by the window itself.
  // 4. The data folder line and the saved documents.
  loadDataLocation(*workspace_, *ui_, *store_);
  // 5. The close guard.
  window_->installCloseGuard();
}

}  // namespace kelvora
