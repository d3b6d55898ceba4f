// Renders the window to PNG files so that anyone can look at what a learner sees:
//   kelvora-screenshots <output folder>
// Each view, in both themes, at 1480, 1100 and 900 pixels wide, as the window shows it and
// as its whole page (everything a learner reaches by scrolling).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "engine/thread/engine_client.h"
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/encoding/encoding_proposal.h"
#include "interface/encoding/new_transform.h"
#include "interface/encoding/plan_edits.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/views/encoding_view.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/views/collapsible_section.h"
#include "interface/guide/views/guide_panel.h"
#include "interface/guide/views/home_view.h"
#include "interface/guide/views/library_panel.h"
#include "interface/guide/views/saved_projects_panel.h"
#include "interface/shell/app/app.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/data_actions.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/guide_navigation.h"
#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/run_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "src/command_bridge.h"
#include "tests/screenshots/evaluation_shots.h"
#include "tests/screenshots/training_shots.h"

using namespace kelvora;

namespace {

// Applies the plan as it stands and waits for the result.
void encodeAndWait(App& root) {
  QEventLoop loop;
  QFutureWatcher<bool> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(applyEncoding(root.workspace(), &root.sandbox()));
  if (!watcher.isFinished()) loop.exec();
}

// Trains the proposed network of the current encoding to its last epoch, so that the views
// that read the engine show a finished training.
bool trainToTheEnd(App& root) {
  Workspace& ws = root.workspace();
  if (!ws.model() || !architectureValid(ws)) proposeArchitecture(ws);
  if (!setupEngine(ws, root.engine())) return false;
  runEngine(ws, root.engine());
  return QTest::qWaitFor(
      [&] {
        return ws.currentSnapshot() && ws.currentSnapshot()->status == EngineStatus::done && !engineStale(ws);
      },
      60000);
}

// The inspection view asks the engine when it is shown: wait until its neuron is drawn.
void waitForInspection(MainWindow& window) {
  QWidget* view = window.viewWidget(ViewId::inspection);
  QLabel* reading = view ? view->findChild<QLabel*>(QStringLiteral("NeuronReading")) : nullptr;
  if (reading && !QTest::qWaitFor([&] { return !reading->isVisible(); }, 5000))
    qWarning("L’inspection n’a pas reçu de réponse du moteur.");
  QTest::qWait(250);  // the panels it filled are laid out
}

// The home view at the first start (an empty data folder), then with saved projects, the
// library open and a deletion awaiting its confirmation.
int writeHomeShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  const auto shoot = [&](const QString& state) {
    for (const Theme theme : {Theme::sombre, Theme::clair}) {
      root.ui().setTheme(theme);
      for (int width : {1480, 1100}) {
        window.resize(width, 920);
        // The rail's compact state and the cards' grid follow the new width in turn.
        QTest::qWait(200);
        if (window.grab().save(
                QStringLiteral("%1/accueil-%2-%3-%4.png").arg(out, state, themeName(theme)).arg(width)))
          ++written;
        if (QScrollArea* scroll = window.pageScroll(ViewId::accueil); scroll && scroll->widget())
          if (scroll->widget()->grab().save(QStringLiteral("%1/accueil-%2-page-%3-%4.png")
                                                .arg(out, state, themeName(theme))
                                                .arg(width)))
            ++written;
      }
    }
  };
  root.ui().setView(ViewId::accueil);
  shoot(QStringLiteral("premier-demarrage"));
  for (const char* id : {"fruits", "manchots", "atelier-pieges"}) {
    loadExample(root.workspace(), root.ui(), *findExample(QString::fromLatin1(id)));
    bool saved = false;
    root.projects().saveProject([&](bool) { saved = true; });
    QTest::qWaitFor([&] { return saved; }, 10000);
  }
  QTest::qWaitFor([&] { return root.workspace().documents().size() == 3; }, 10000);
  resetWorkspace(root.workspace(), root.ui(), true);
  auto* home = qobject_cast<HomeView*>(window.viewWidget(ViewId::accueil));
  if (home) {
    home->library()->setOpen(true);
    if (auto* trash = home->savedProjects()->findChild<QPushButton*>(QStringLiteral("DeleteProject")))
      trash->click();
  }
  // The save confirmations are not what this picture is about.
  for (const Toast& toast : QList<Toast>(root.ui().toasts())) root.ui().dismissToast(toast.id);
  QTest::qWait(50);
  shoot(QStringLiteral("projets"));
  if (home) home->library()->setOpen(false);
  return written;
}

// The data view's empty state after a failed import, whose hint must stay readable.
int writeEmptyDataShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  writable(root.workspace()).importError() =
      errorText(ImportError(QStringLiteral("Guillemet ouvrant sans guillemet fermant dans le fichier."),
                            QStringLiteral("Vérifiez les champs entre guillemets.")));
  root.workspace().notify(WorkspaceChange::ImportError);
  root.ui().setView(ViewId::donnees);
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    root.ui().setTheme(theme);
    for (int width : {1480, 900}) {
      window.resize(width, 920);
      QTest::qWait(50);
      if (window.grab().save(
              QStringLiteral("%1/donnees-vide-%2-%3.png").arg(out, themeName(theme)).arg(width)))
        ++written;
    }
  }
  writable(root.workspace()).importError().clear();
  root.workspace().notify(WorkspaceChange::ImportError);
  return written;
}

// A real file in the workspace, for the views that show data: its proposed plan applied, one
// transform of the learner's, and a finished training when the inspection is shot.
void loadScreenshotData(App& root, const QList<ViewId>& views) {
  QFile file(QStringLiteral(KELVORA_SCREENSHOT_DATA));
  if (file.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromUtf8(file.readAll());
    Workspace& ws = root.workspace();
    auto table = std::make_shared<Table>(parseDataFile(text, QStringLiteral("manchots.csv")));
    writable(ws).dataset() = std::make_shared<DatasetRecord>(
        makeDatasetRecord(text, QStringLiteral("manchots.csv"), table->format));
    writable(ws).profiles() = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
    writable(ws).table() = table;
    writable(ws).project().name = QStringLiteral("manchots");
    writable(ws).encoding() = proposeEncoding(*ws.table(), *ws.profiles());
    // One transform of the learner's, for the editor's tab.
    CustomTransform transform = newCustomTransform(0);
    transform.name = QStringLiteral("Longueur du nom de l’île");
    transform.tests = {newTransformTest(transform, QStringLiteral("\"Dream\""), QStringLiteral("{}"),
                                        QStringLiteral("[5, 1]"))};
    writable(ws).transforms().push_back(transform);
    // Run in a second encoding of the island, after its completion: the step list tells what
    // the script receives, and the list of used fields shows the chain that holds it.
    for (int i = 0; i < int(ws.encoding().fields.size()); ++i)
      if (ws.encoding().fields[size_t(i)].column == QLatin1String("ile")) {
        FieldSpec& second =
            writable(ws).encoding().fields[size_t(addSecondEncoding(writable(ws).encoding(), i))];
        StepSpec script = defaultStep(StepType::custom);
        script.transformId = transform.id;
        const auto& first = ws.encoding().fields[size_t(i)].steps;
        second.steps =
            first.empty() ? std::vector<StepSpec>{script} : std::vector<StepSpec>{first.front(), script};
        break;
      }
    ws.notify(WorkspaceChange::All);
    // The proposed plan applied, so that the encoding view shows its result.
    encodeAndWait(root);
    // A finished training for the inspection view, which reads the engine.
    if (views.contains(ViewId::inspection) && !trainToTheEnd(root))
      qWarning("L’entraînement de la classification n’a pas abouti.");
  }
}

// Each view in both themes at three widths, as the window shows it and as its whole page.
int writeViewShots(App& root, const QString& out, const QList<ViewId>& views) {
  MainWindow& window = root.window();
  int written = 0;
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    root.ui().setTheme(theme);
    for (int width : {1480, 1100, 900}) {
      window.resize(width, 920);
      for (const ViewId view : views) {
        // The encoding view is shown on each of its two tabs.
        auto* encoding = qobject_cast<EncodingView*>(window.viewWidget(view));
        const QStringList tabs = encoding ? QStringList{"etapes", "js"} : QStringList{QString()};
        for (const QString& tab : tabs) {
          if (encoding) encoding->showTab(tab);
          root.ui().setView(view);
          QTest::qWait(50);
          if (view == ViewId::inspection) waitForInspection(window);
          const QString name = tab.isEmpty() || tab == QLatin1String("etapes") ? viewIdName(view)
                                                                               : viewIdName(view) + "-" + tab;
          const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(out, name, themeName(theme)).arg(width);
          if (window.grab().save(file)) ++written;
        }
        if (QScrollArea* scroll = window.pageScroll(view); scroll && scroll->widget()) {
          const QString file =
              QStringLiteral("%1/%2-page-%3-%4.png").arg(out, viewIdName(view), themeName(theme)).arg(width);
          if (scroll->widget()->grab().save(file)) ++written;
        }
        if (encoding) {
          // And scrolled down to the result of the encoding.
          encoding->showTab(QStringLiteral("etapes"));
          QScrollArea* scroll = window.pageScroll(view);
          QTest::qWait(20);
          if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
          QTest::qWait(50);
          const QString file = QStringLiteral("%1/%2-resultat-%3-%4.png")
                                   .arg(out, viewIdName(view), themeName(theme))
                                   .arg(width);
          if (window.grab().save(file)) ++written;
          if (scroll) scroll->verticalScrollBar()->setValue(0);
        }
      }
    }
  }
  return written;
}

// The experiments with two trainings recorded, compared, and the first one reloaded.
int writeComparisonShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  Workspace& ws = root.workspace();
  const auto waitFor = [](auto done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  writable(ws).training().epochs = 30;
  for (double rate : {0.01, 0.05}) {
    writable(ws).training().learningRate = rate;
    const size_t before = ws.runs().size();
    runEngine(ws, root.engine());
    waitFor([&] { return ws.runs().size() > before; });
  }
  if (ws.runs().size() >= 2) {
    std::optional<bool> reloaded;
    root.runs().reloadRun(ws.runs().front().id, [&](bool ok) { reloaded = ok; });
    waitFor([&] { return reloaded.has_value(); });
    QWidget* page = window.viewWidget(ViewId::experiences);
    for (int k = 0; k < 2; ++k) {
      const QList<QPushButton*> picks = page->findChildren<QPushButton*>(QStringLiteral("RunPick"));
      for (QPushButton* pick : picks)
        if (pick->property("runId").toString() == ws.runs()[size_t(k)].id) pick->click();
    }
    root.ui().setView(ViewId::experiences);
    for (const Theme theme : {Theme::sombre, Theme::clair}) {
      root.ui().setTheme(theme);
      for (int width : {1480, 1100}) {
        window.resize(width, 920);
        QTest::qWait(50);
        const QString name =
            QStringLiteral("%1/experiences-comparaison-%2-%3").arg(out, themeName(theme)).arg(width);
        if (window.grab().save(name + QStringLiteral(".png"))) ++written;
        QScrollArea* scroll = window.pageScroll(ViewId::experiences);
        if (scroll && scroll->widget() && scroll->widget()->grab().save(name + QStringLiteral("-page.png")))
          ++written;
      }
    }
  }
  return written;
}

// The guide panel of the example whose data is loaded, as a column and floating.
int writeGuideShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  writable(root.workspace()).project().guide = QStringLiteral("manchots");
  root.workspace().notify(WorkspaceChange::Project);
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    root.ui().setTheme(theme);
    for (int width : {1480, 1100}) {
      window.resize(width, 920);
      for (int step : {1, 4}) {
        goToGuideStep(root.workspace(), root.ui(), step);
        if (auto* source = window.guidePanel()->findChild<CollapsibleSection*>(QStringLiteral("GuideSource")))
          source->setOpen(step == 4);
        QTest::qWait(50);
        const QString file = QStringLiteral("%1/guide-etape%2-%3-%4.png")
                                 .arg(out)
                                 .arg(step + 1)
                                 .arg(themeName(theme))
                                 .arg(width);
        if (window.grab().save(file)) ++written;
      }
    }
    // Closed: the rail offers to resume it.
    closeGuide(root.ui());
    QTest::qWait(50);
    if (window.grab().save(QStringLiteral("%1/guide-ferme-%2-1100.png").arg(out, themeName(theme))))
      ++written;
    reopenGuide(root.ui());
  }
  writable(root.workspace()).project().guide.reset();
  root.workspace().notify(WorkspaceChange::Project);
  return written;
}

// The concepts view with a search and its details open.
int writeConceptShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  auto* search = window.viewWidget(ViewId::cours)->findChild<QLineEdit*>(QStringLiteral("NotionSearch"));
  if (search) search->setText(QStringLiteral("gradient"));
  root.ui().setView(ViewId::cours);
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    root.ui().setTheme(theme);
    for (int width : {1480, 1100}) {
      window.resize(width, 920);
      for (bool expert : {false, true}) {
        root.ui().setExpert(expert);
        QTest::qWait(50);
        const QString file = QStringLiteral("%1/cours-recherche%2-%3-%4.png")
                                 .arg(out, expert ? QStringLiteral("-detail") : QString(), themeName(theme))
                                 .arg(width);
        if (window.grab().save(file)) ++written;
      }
    }
  }
  root.ui().setExpert(false);
  if (search) search->clear();
  return written;
}

// The inspection of a regression (the body mass from the rest) and of an autoencoder, each
// trained to the end, at the two widest sizes.
int writeOtherInspectionShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  Workspace& ws = root.workspace();
  const int mass = int(ws.table()->columnIndex(QStringLiteral("masse_g")));
  for (auto [task, name] :
       {std::pair{Task::regression, "regression"}, std::pair{Task::autoencoder, "autoencodeur"}}) {
    setTask(ws, task);
    if (task == Task::regression && mass >= 0) setColumnRole(ws, mass, FieldRole::target);
    encodeAndWait(root);
    if (!trainToTheEnd(root)) {
      qWarning("L’entraînement « %s » n’a pas abouti.", name);
      continue;
    }
    root.ui().setView(ViewId::inspection);
    for (const Theme theme : {Theme::sombre, Theme::clair}) {
      root.ui().setTheme(theme);
      for (int width : {1480, 1100}) {
        window.resize(width, 920);
        QTest::qWait(80);
        waitForInspection(window);
        const QString stem = QStringLiteral("%1/inspection-%2").arg(out, QLatin1String(name));
        if (window.grab().save(QStringLiteral("%1-%2-%3.png").arg(stem, themeName(theme)).arg(width)))
          ++written;
        QScrollArea* scroll = window.pageScroll(ViewId::inspection);
        if (scroll && scroll->widget() &&
            scroll->widget()->grab().save(
                QStringLiteral("%1-page-%2-%3.png").arg(stem, themeName(theme)).arg(width)))
          ++written;
      }
    }
  }
  return written;
}

// The guard's question, when closing and before another import replaces the project.
int writeQuestionShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  root.workspace().markDirty();
  root.workspace().markDirty();
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    root.ui().setTheme(theme);
    struct Question {
      CloseDialog::Leaving leaving;
      const char* name;
      QString target;
    };
    for (const Question& q :
         {Question{CloseDialog::Leaving::Close, "fermeture", {}},
          Question{CloseDialog::Leaving::Import, "remplacement", QStringLiteral("ventes.csv")},
          Question{CloseDialog::Leaving::Open, "ouverture", QStringLiteral("Iris")}}) {
      const auto [leaving, name, target] = q;
      CloseDialog dialog(root.workspace().project().name, 2, &window, leaving, target);
      dialog.show();
      QTest::qWait(50);
      if (dialog.grab().save(QStringLiteral("%1/%2-%3.png").arg(out, QLatin1String(name), themeName(theme))))
        ++written;
    }
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);
  installApplicationFonts();
  QTemporaryDir settings;
  CommandBridge bridge(settings.filePath(QStringLiteral("Kelvora-donnees")));
  App root(bridge, ThemeStore(settings.filePath(QStringLiteral("theme.ini"))));
  root.start();
  MainWindow& window = root.window();
  window.show();
  int written = 0;
  QList<ViewId> views{ViewId::accueil};
  bool guideShots = false;  // "guide": the guide panel of the manchots example on two steps
  if (argc > 2) {
    views.clear();
    for (const QString& name : QString::fromLocal8Bit(argv[2]).split(',')) {
      if (name == QLatin1String("guide")) {
        guideShots = true;
        continue;
      }
      const auto view = parseViewId(name);
      if (!view) {
        qCritical("Vue inconnue : « %s ».", qPrintable(name));
        return 2;
      }
      views << *view;
    }
  }
  if (views.contains(ViewId::accueil)) written += writeHomeShots(root, out);
  if (views.contains(ViewId::donnees)) written += writeEmptyDataShots(root, out);
  loadScreenshotData(root, views);
  written += writeViewShots(root, out, views);
  if (views.contains(ViewId::experiences) && currentEncodedData(root.workspace()))
    written += writeComparisonShots(root, out);
  if (guideShots) written += writeGuideShots(root, out);
  if (views.contains(ViewId::cours)) written += writeConceptShots(root, out);
  // The laboratory through a real training of the same data.
  if (views.contains(ViewId::entrainement)) written += writeTrainingShots(root, out);
  if (views.contains(ViewId::inspection) && root.workspace().table())
    written += writeOtherInspectionShots(root, out);
  // The evaluation of each task, after trainings of guided examples that replace the data.
  if (views.contains(ViewId::evaluation)) written += writeEvaluationShots(root, out);
  written += writeQuestionShots(root, out);
  std::printf("%d screenshots written to %s\n", written, qPrintable(QDir(out).absolutePath()));
  return written > 0 ? 0 : 1;
}
