/*
 * Trains guided examples one after another inside the running application and saves PNG pictures
 * of the evaluation view after each. A round fills the workspace, encodes the table, trains the
 * engine, clicks through the prediction panel and grabs the window in two themes and two widths.
 * Waiting is done by pumping the event loop, so the interface keeps handling events while results
 * are awaited. Workspace, engine and interface state are shared by the rounds, so each one starts
 * from what the last left behind.
 */
#include "tests/screenshots/evaluation_shots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "engine/thread/engine_client.h"
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/lab/views/evaluation_view.h"
#include "interface/lab/views/file_predict_panel.h"
#include "interface/lab/views/predict_panel.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

// Handles pending events for up to 20 ms per pass until the condition holds or the limit passes.
// The condition is read once more at the end, so the result is false only if it still fails then.
bool waitUntil(const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A guided example loaded, encoded with its plan and trained to the end with its settings, as
// a learner reaches the evaluation stage.
bool trainExample(App& root, const QString& id) {
  const ExampleEntry* example = findExample(id);
  if (!example) return false;
  const ExampleFileRead read = readExampleFile(example->file);
  if (!read.ok()) return false;
  Workspace& ws = root.workspace();
  auto table = std::make_shared<Table>(parseDataFile(read.text, example->file));
  // The fields are filled one by one and announced by a single notification below, once data, plan
  // and settings belong to the same example.
  writable(ws).dataset() =
      std::make_shared<DatasetRecord>(makeDatasetRecord(read.text, example->file, table->format));
  writable(ws).profiles() = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
  writable(ws).table() = table;
  writable(ws).project().name = example->title;
  writable(ws).project().guide =
      example->id;  // its guide, as from the card: the latent map's colour follows it
  writable(ws).encoding() = example->encoding;
  writable(ws).transforms() = example->transforms;
  writable(ws).split() = example->split;
  writable(ws).training() = example->training;
  writable(ws).model() = example->model;
  ws.notify(WorkspaceChange::All);
  QFuture<bool> encoded = applyEncoding(ws, &root.sandbox());
  // The wait comes first because result() on an unfinished future would block this thread and stop
  // the event loop.
  if (!waitUntil([&] { return encoded.isFinished(); }) || !encoded.result()) return false;
  // The previous training's last snapshot stays current until the new setup answers.
  const std::shared_ptr<const EngineSnapshot> before = ws.currentSnapshot();
  if (!setupEngine(ws, root.engine())) return false;
  runEngine(ws, root.engine());
  return waitUntil([&] {
    // In the second round the current snapshot may still be the first example's, already done.
    // Comparing pointers rejects it, and holding the old one in "before" keeps its address from
    // being reused.
    const auto& s = ws.currentSnapshot();
    return s && s != before && s->status == EngineStatus::done && s->epoch >= ws.training().epochs;
  });
}

}  // namespace

// Each trained example gives up to 8 pictures (2 themes, 2 widths, window and page), so 24 at
// most. Failed saves are not counted, and an example that fails to train is skipped.
int writeEvaluationShots(App& root, const QString& out) {
  MainWindow& window = root.window();
  int written = 0;
  for (auto [id, task] : {std::pair{"fruits", "classification"}, std::pair{"logements", "regression"},
                          std::pair{"chiffres-latents", "autoencodeur"}}) {
    root.ui().setView(ViewId::entrainement);
    if (!trainExample(root, QString::fromLatin1(id))) {
      qWarning("Exemple « %s » non entraîné.", id);
      continue;
    }
    root.ui().setView(ViewId::evaluation);
    auto* view = qobject_cast<EvaluationView*>(window.viewWidget(ViewId::evaluation));
    waitUntil([&] { return root.workspace().evaluations().test != nullptr; });
    if (view) {
      if (auto* tryButton = view->findChild<QPushButton*>("TryButton")) tryButton->click();
      auto* panel = view->findChild<PredictPanel*>();
      waitUntil([&] { return panel && panel->model(); }, 10000);
      if (auto* predictButton = panel ? panel->findChild<QPushButton*>("PredictButton") : nullptr) {
        predictButton->click();
        waitUntil([&] { return !panel->busy(); }, 10000);
      }
      // The example's own file predicted whole, as "Prédire un fichier…" does.
      auto* file = panel ? panel->findChild<FilePredictPanel*>() : nullptr;
      // Deleted with its contents at the end of this block, hence the wait on the file panel
      // before leaving it.
      QTemporaryDir folder;
      if (file && root.workspace().dataset()) {
        const QString path = folder.filePath(root.workspace().dataset()->name);
        QFile data(path);
        if (data.open(QIODevice::WriteOnly)) {
          data.write(root.workspace().dataset()->content.toString().toUtf8());
          // Closing flushes the buffered bytes, so the whole file is on disk before it is
          // predicted.
          data.close();
          file->predictFile(path);
          waitUntil([&] { return !file->busy(); }, 20000);
        }
      }
    }
    QTest::qWait(300);  // the decision map and the latent space arrive from the engine
    for (const Theme theme : {Theme::sombre, Theme::clair}) {
      root.ui().setTheme(theme);
      for (int width : {1480, 1100}) {
        window.resize(width, 920);
        QTest::qWait(80);
        const QString name = QStringLiteral("evaluation-%1").arg(QLatin1String(task));
        // The first arg call fills %1 to %3 together, then the width takes %4, the lowest marker
        // left.
        if (window.grab().save(QStringLiteral("%1/%2-%3-%4.png").arg(out, name, themeName(theme)).arg(width)))
          ++written;
        // Grabbing the scroll area's inner widget takes in the parts outside the viewport too.
        if (QScrollArea* scroll = window.pageScroll(ViewId::evaluation); scroll && scroll->widget())
          if (scroll->widget()->grab().save(
                  QStringLiteral("%1/%2-page-%3-%4.png").arg(out, name, themeName(theme)).arg(width)))
            ++written;
      }
    }
  }
  return written;
}

}  // namespace kelvora
