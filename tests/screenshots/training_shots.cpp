/*
 * Puts one engine through a training and photographs the window at chosen moments: part-way,
 * finished, stopped on a backward phase, then again with dropout. Engine calls return before their
 * effect shows, so the code asks for something, runs an event loop until a snapshot reports it,
 * and only then grabs. The scenes share one workspace and one engine and build on each other: the
 * second resumes the run that the first paused. The dropout scene edits the model and the training
 * settings, and puts both back at the end.
 */
#include "tests/screenshots/training_shots.h"

#include <QEventLoop>
#include <QFile>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <functional>

#include "engine/thread/engine_client.h"
#include "interface/lab/views/image_export.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/training_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

// Runs the event loop until the latest snapshot satisfies `done` (at most 60 s).
bool waitForSnapshot(Workspace& workspace, const std::function<bool(const EngineSnapshot&)>& done) {
  // The state may already be reached, and then no further change need come to wake the loop.
  if (workspace.currentSnapshot() && done(*workspace.currentSnapshot())) return true;
  QEventLoop loop;
  const auto connection = QObject::connect(&workspace, &Workspace::changed, [&](WorkspaceChanges what) {
    if ((what & WorkspaceChange::Snapshot) && workspace.currentSnapshot() &&
        done(*workspace.currentSnapshot()))
      loop.quit();
  });
  // The loop is the timer's context object, so a wait that ends early takes its pending timeout
  // with it.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  // The handler refers to `loop` and `done`, which die with this call.
  QObject::disconnect(connection);
  // Asks the question again, since the loop may have ended on the timeout: false means the state
  // was not reached.
  return workspace.currentSnapshot() && done(*workspace.currentSnapshot());
}

// Runs the event loop until the next snapshot arrives (at most 10 s).
void waitForNextSnapshot(Workspace& workspace) {
  // Gives no sign of a timeout, so callers look at the current snapshot themselves.
  QEventLoop loop;
  const auto connection = QObject::connect(&workspace, &Workspace::changed, [&](WorkspaceChanges what) {
    if (what & WorkspaceChange::Snapshot) loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
}

// Saves each view in two themes and two widths, so one view gives up to 4 pictures and two views
// up to 8. Only successful saves are counted. The window is left in the last combination: the
// light theme, 1100 wide, on the last view.
int grabBoth(App& root, const QString& out, const QString& moment, const QList<ViewId>& views) {
  int written = 0;
  MainWindow& window = root.window();
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    root.ui().setTheme(theme);
    for (int width : {1480, 1100}) {
      window.resize(width, 920);
      for (ViewId view : views) {
        root.ui().setView(view);
        // Lets the event loop handle the new theme, size and view before the grab.
        QTest::qWait(60);
        const QString file = QStringLiteral("%1/%2-%3-%4-%5.png")
                                 .arg(out, viewIdName(view), moment, themeName(theme))
                                 .arg(width);
        if (window.grab().save(file)) ++written;
      }
    }
  }
  return written;
}

}  // namespace

// Adds up to 28 pictures: 4 during, 8 and 2 figures after, 4 step by step, 8 and 2 whole pages
// with dropout. A scene whose awaited state does not come is skipped and the next one still runs.
int writeTrainingShots(App& root, const QString& out) {
  Workspace& workspace = root.workspace();
  if (!workspace.model()) proposeArchitecture(workspace);
  if (!setupEngine(workspace, root.engine())) return 0;
  int written = 0;

  // During: slowed down so that the pictures catch it half-way, then paused while they are taken.
  applyDisplaySettings(workspace, root.engine(), 100, 40);
  runEngine(workspace, root.engine());
  // At least 3 rather than exactly 3, so a snapshot that has already gone past it still counts.
  if (waitForSnapshot(workspace, [](const EngineSnapshot& s) { return s.epoch >= 3; })) {
    pauseEngine(root.engine());
    // The pause is a request: grabbing before the run stops would let the figures move from one
    // theme or width to the next.
    waitForSnapshot(workspace, [](const EngineSnapshot& s) { return s.status != EngineStatus::running; });
    written += grabBoth(root, out, QStringLiteral("pendant"), {ViewId::entrainement});
  }

  // After: the rest at full speed.
  applyDisplaySettings(workspace, root.engine(), 100, 0);
  // The engine is not set up again here, so the paused run goes on.
  runEngine(workspace, root.engine());
  if (waitForSnapshot(workspace, [](const EngineSnapshot& s) { return s.status == EngineStatus::done; })) {
    written += grabBoth(root, out, QStringLiteral("apres"), {ViewId::architecture, ViewId::entrainement});
    // A figure as "Exporter l’image" writes it.
    root.ui().setView(ViewId::entrainement);
    // Found by object name; without such a card both figure files are left out.
    if (QWidget* card = root.window().findChild<QWidget*>(QStringLiteral("EpochLossChartCard"))) {
      QFile svg(QStringLiteral("%1/figure-perte-par-epoque.svg").arg(out));
      // `write` gives the number of bytes or -1, so an empty or failed export is not counted.
      if (svg.open(QIODevice::WriteOnly) &&
          svg.write(widgetSvg(card, QStringLiteral("Perte par époque"))) > 0)
        ++written;
      if (widgetImage(card, 2).save(QStringLiteral("%1/figure-perte-par-epoque.png").arg(out))) ++written;
    }
  }

  // Step by step, from a fresh network, up to the first backward phase.
  setupEngine(workspace, root.engine());
  // Bounded, so that the loop ends even if no backward phase turns up in 12 steps.
  for (int step = 0; step < 12; ++step) {
    stepEngine(workspace, root.engine(), StepKind::phase);
    waitForNextSnapshot(workspace);
    const auto& snapshot = workspace.currentSnapshot();
    // The phase counts only once the engine is paused on it, so the pictures show a settled state.
    if (snapshot && snapshot->status == EngineStatus::paused && snapshot->phase.kind == PhaseKind::backward) {
      written += grabBoth(root, out, QStringLiteral("pas-a-pas"), {ViewId::entrainement});
      break;
    }
  }

  // With a dropout layer after the first hidden layer and early stopping: the architecture's
  // dropout card, the settings, and in step-by-step mode the neurons switched off.
  if (workspace.model() && workspace.model()->layers.size() >= 2) {
    // Copies, because the edits below change the workspace's own model and settings.
    const ModelSpec before = *workspace.model();
    const TrainingSettings settings = workspace.training();
    insertDropoutLayer(workspace, 1);
    setDropoutRate(workspace, 1, 0.5);
    TrainingSettings early = workspace.training();
    early.patience = 3;
    editTraining(workspace, early);
    // Set up again after the edits, so that the steps run on the model with dropout.
    setupEngine(workspace, root.engine());
    for (int step = 0; step < 12; ++step) {
      stepEngine(workspace, root.engine(), StepKind::phase);
      waitForNextSnapshot(workspace);
      const auto& snapshot = workspace.currentSnapshot();
      if (snapshot && snapshot->status == EngineStatus::paused &&
          snapshot->phase.kind == PhaseKind::backward) {
        written +=
            grabBoth(root, out, QStringLiteral("dropout"), {ViewId::architecture, ViewId::entrainement});
        for (ViewId view : {ViewId::architecture, ViewId::entrainement}) {
          root.ui().setView(view);
          QTest::qWait(60);
          // Grabs the scrolled widget itself, which takes in the parts of the page outside the
          // window. The theme and width are those `grabBoth` ended on, hence one file for each
          // view.
          if (QScrollArea* scroll = root.window().pageScroll(view);
              scroll && scroll->widget() &&
              scroll->widget()->grab().save(
                  QStringLiteral("%1/%2-dropout-page.png").arg(out, viewIdName(view))))
            ++written;
        }
        break;
      }
    }
    // Done whether or not a picture was taken, so the caller gets its model and settings back.
    workspace.edit(WorkspaceChange::Model, [&] { writable(workspace).model() = before; });
    editTraining(workspace, settings);
  }
  return written;
}

}  // namespace kelvora
