// kelvora-bench window [--repeat N] [--rows N] [--probe] [--screen WxH]
// The real main window, offscreen, while the interface does its three long jobs; a 1 ms timer
// on the interface thread records the longest gap between its firings: what a learner would
// feel as a frozen window.
// 1. The training view while case b of the training benchmark (67-55-28-10, Adam, batch 32,
//    150 epochs) trains at full speed through the engine thread with a refresh of 100 ms.
//    "direct" is the same training on the bench's own thread, without the protocol or drawing.
//    Each repetition also prints the interface thread's processor time per snapshot, which a
//    loaded machine does not inflate as it does wall times.
// 2. The encoding view while the encode bench's plan is applied to its table (default 200 000
//    rows of 20 fields) by the "Appliquer" button, until the result has been shown for half a
//    second.
// 3. The data view while a CSV file of the same number of rows (12 columns, 27 MB at 200 000)
//    is imported by importFile, until the table has been shown for half a second.
// Last line:
//   window: <n> examples/s through the engine thread (direct <n>, ratio <r>), longest interface
//   gap <ms> ms, snapshots <n>/s; encoding <ms> ms, import <ms> ms
// (each gap the worst of its repetitions).
// The window is asked for its default 1480x920. On the offscreen platform (the default) the bench
// gives it a screen of --screen (default 1600x1000, where that size fits): Qt's own offscreen
// screen is 800x800, where the window shrinks to the screen and the guide floats over the
// content, as on a small laptop; --screen 800x800 measures that case.
// --probe names every event after which the interface stood still for more than 50 ms (the bar);
// the events that ran back to back between two ticks of the gap timer when together they took
// more than 50 ms, or 25 ms of processor time, each with its processor time; and for each
// repetition its costliest event and its longest and costliest stretch between two ticks.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "bench/encode_case.h"
#include "bench/event_probe.h"
#include "bench/window_program.h"
#include "bench/gap_timer.h"
#include "bench/train_cases.h"
#include "engine/rng.h"
#include "engine/thread/engine_client.h"
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/encoding/encode_result.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "src/command_bridge.h"

namespace kelvora::bench {
namespace {

struct WindowRun {
  double interfaceMsPerSnapshot = 0;  // processor time of the interface thread
  double examplesPerSecond = 0;
  double longestGapMs = 0;
  double snapshotsPerSecond = 0;
  bool finished = false;
};

// Installs the case as the workspace's current encoding, model and settings, as an encoding of
// the learner's would.
void installCase(Workspace& workspace, const TrainCase& c) {
  auto result = std::make_shared<EncodeResult>();
  result->data = c.data;
  FittedEncoding fitted;
  fitted.task = c.data.task;
  for (const auto& name : c.data.classes) fitted.classes << QString::fromStdString(name);
  for (int i = 0; i < c.data.inputSize; ++i) fitted.inputNames << QStringLiteral("x%1").arg(i + 1);
  for (int o = 0; o < c.data.outputSize; ++o) fitted.outputNames << QStringLiteral("y%1").arg(o + 1);
  result->fitted = std::move(fitted);
  for (int32_t r = 0; r < c.data.count; ++r) result->sourceRows.push_back(r);
  writable(workspace).encode().result = std::move(result);
  writable(workspace).encode().signature = encodingSignature(workspace);
  writable(workspace).model() = c.spec;
  writable(workspace).training() = c.config;
  workspace.notify(WorkspaceChange::All);
}

WindowRun trainInWindow(App& root, const TrainCase& c, EventProbe* probe) {
  Workspace& workspace = root.workspace();
  installCase(workspace, c);
  applyDisplaySettings(workspace, root.engine(), 100, 0);

  WindowRun run;
  QEventLoop loop;
  int snapshots = 0;
  // Until the engine answers, the workspace holds the previous training's last snapshot.
  const std::shared_ptr<const EngineSnapshot> previous = workspace.currentSnapshot();
  qint64 firstRunning = -1, lastRunning = -1;
  GapTimer gaps;
  if (probe) probe->watchChainsBetweenTicksOf(gaps.ticker());
  const auto connection = QObject::connect(&workspace, &Workspace::changed, [&](WorkspaceChanges what) {
    if (!(what & WorkspaceChange::Snapshot) || !workspace.currentSnapshot()) return;
    const EngineStatus status = workspace.currentSnapshot()->status;
    // The rate counts the snapshots of the running training only: the ones that answer the
    // setup and run commands and the last one are sent at once, outside the refresh rhythm.
    if (status == EngineStatus::running) {
      const qint64 now = gaps.nsecsElapsed();
      if (firstRunning < 0) firstRunning = now;
      lastRunning = now;
      ++snapshots;
    }
    const bool fromThisTraining = workspace.currentSnapshot() != previous;
    if (fromThisTraining && (status == EngineStatus::done || status == EngineStatus::error)) loop.quit();
  });
  QTimer::singleShot(600000, &loop, &QEventLoop::quit);  // a training that never ends is a failure

  const double interfaceStart = threadSeconds();
  gaps.start();
  // The training starts from the event loop, as a click on "Lancer" does, once the gap timer
  // ticks: the time the setup takes on the interface thread counts as a gap. A fresh network
  // each time: the same workspace would leave the engine finished.
  QTimer::singleShot(5, &loop, [&] {
    setupEngine(workspace, root.engine());
    runEngine(workspace, root.engine());
  });
  loop.exec();
  const double seconds = double(gaps.nsecsElapsed()) / 1e9;
  const double interfaceSeconds = threadSeconds() - interfaceStart;
  gaps.stop();
  QObject::disconnect(connection);

  const auto& snapshot = workspace.currentSnapshot();
  run.finished = snapshot && snapshot->status == EngineStatus::done;
  run.examplesPerSecond = double(c.data.split.train.size()) * c.config.epochs / seconds;
  run.longestGapMs = gaps.longestMs();
  run.snapshotsPerSecond = snapshots > 1 && lastRunning > firstRunning
                               ? (snapshots - 1) / (double(lastRunning - firstRunning) / 1e9)
                               : 0;
  run.interfaceMsPerSnapshot = snapshots > 0 ? interfaceSeconds * 1000 / snapshots : 0;
  if (snapshot && snapshot->error) std::fprintf(stderr, "window: %s\n", snapshot->error->c_str());
  return run;
}

// Waits until `done` has held for half a second (what it makes redraw is part of the cost),
// with the gap timer running from `start` on; the longest gap, or a negative number when
// `done` never came within ten minutes.
template <class Start, class Done>
double gapWhile(Workspace& workspace, EventProbe* probe, Start start, Done done) {
  QEventLoop loop;
  GapTimer gaps;
  if (probe) probe->watchChainsBetweenTicksOf(gaps.ticker());
  bool reached = false;
  const auto connection = QObject::connect(&workspace, &Workspace::changed, [&](WorkspaceChanges what) {
    if (!reached && done(what)) {
      reached = true;
      QTimer::singleShot(500, &loop, &QEventLoop::quit);
    }
  });
  QTimer::singleShot(600000, &loop, &QEventLoop::quit);
  gaps.start();
  // From the event loop, as a click would, once the gap timer ticks.
  QTimer::singleShot(5, &loop, start);
  loop.exec();
  gaps.stop();
  QObject::disconnect(connection);
  return reached ? gaps.longestMs() : -1;
}

void settle(int ms) {
  QEventLoop wait;
  QTimer::singleShot(ms, &wait, &QEventLoop::quit);
  wait.exec();
}

// The encode bench's plan applied by the encoding view's button.
double applyEncodingInWindow(App& root, const Table& table, EventProbe* probe) {
  Workspace& ws = root.workspace();
  writable(ws).dataset() =
      std::make_shared<DatasetRecord>(makeDatasetRecord(table.name, table.name, table.format));
  writable(ws).profiles() = std::make_shared<std::vector<ColumnProfile>>(profileTable(table));
  writable(ws).table() = std::make_shared<Table>(table);
  writable(ws).encoding() = encodeBenchPlan(table);
  ws.notify(WorkspaceChange::All);
  root.ui().setView(ViewId::encodage);
  settle(300);
  auto* apply = root.window().findChild<QPushButton*>(QStringLiteral("ApplyEncoding"));
  if (!apply) return -1;
  const double gap = gapWhile(
      ws, probe, [apply] { apply->click(); },
      [&ws](WorkspaceChanges what) { return (what & WorkspaceChange::Encode) && !ws.encode().busy; });
  return ws.encode().result && ws.encode().result->data ? gap : -1;
}

// A CSV file of `rows` rows: eight numbers (two with decimal commas), three categories, a class.
QString writeImportFile(const QString& folder, int rows) {
  const QString path = folder + QStringLiteral("/mesures.csv");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  QByteArray text = "a;b;c;d;e;f;g;h;ville;couleur;taille;classe\n";
  const char* const towns[] = {"Lyon", "Brest", "Nancy", "Pau", "Lille"};
  const char* const colours[] = {"rouge", "vert", "bleu"};
  const char* const sizes[] = {"S", "M", "L", "XL"};
  Rng rng(7);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < 8; ++k) {
      QByteArray number = QByteArray::number(rng.normal() * 10 + k, 'f', 3);
      if (k < 2) number.replace('.', ',');
      text += number + ';';
    }
    text += QByteArray(towns[r % 5]) + ';' + colours[(r / 5) % 3] + ';' + sizes[(r / 15) % 4] + ';' +
            (r % 3 == 0 ? "oui" : "non") + '\n';
    if (text.size() > (8 << 20)) {
      file.write(text);
      text.clear();
    }
  }
  file.write(text);
  return file.error() == QFileDevice::NoError ? path : QString();
}

// The file imported as the data view's button would, shown on the data view.
double importInWindow(App& root, const QString& path, EventProbe* probe) {
  Workspace& ws = root.workspace();
  root.ui().setView(ViewId::donnees);
  settle(300);
  const quint64 before = ws.revision(WorkspaceChange::Dataset);
  const double gap =
      gapWhile(ws, probe, [&] { importFile(ws, root.ui(), path); },
               [&](WorkspaceChanges what) {
                 return ((what & WorkspaceChange::Dataset) && ws.revision(WorkspaceChange::Dataset) != before) ||
                        (what & WorkspaceChange::ImportError);
               });
  return ws.table() && ws.importError().isEmpty() ? gap : -1;
}

struct WindowOptions {
  int repeat = 3;
  int rows = 200000;
  bool probing = false;
  int screenWidth = 1600, screenHeight = 1000;
};

// False when an option cannot be read.
bool readOptions(int argc, char** argv, WindowOptions& o) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc &&
        std::sscanf(argv[++i], "%dx%d", &o.screenWidth, &o.screenHeight) != 2) {
      std::fprintf(stderr, "window: --screen takes WIDTHxHEIGHT\n");
      return false;
    }
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) o.repeat = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) o.rows = std::max(100, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--probe") == 0) o.probing = true;
  }
  return true;
}

// The offscreen platform reads its screens from a JSON file named in the platform's options.
// The trainings in the window, each printed; the fastest one, with the longest gap of all,
// or nothing when one did not finish.
std::optional<WindowRun> trainRepeatedly(App& root, const TrainCase& c, int repeat, EventProbe* probe) {
  WindowRun best;
  double longestGap = 0;
  for (int r = 0; r < repeat; ++r) {
    const WindowRun once = trainInWindow(root, c, probe);
    if (probe) probe->reportCostliest();
    if (!once.finished) {
      std::fprintf(stderr, "window: the training did not finish\n");
      return std::nullopt;
    }
    std::printf(
        "through the engine thread: %s examples/s, longest gap %s ms, %s snapshots/s, interface "
        "thread %s ms of processor time per snapshot\n",
        fixed(once.examplesPerSecond, 0).c_str(), fixed(once.longestGapMs, 1).c_str(),
        fixed(once.snapshotsPerSecond, 1).c_str(), fixed(once.interfaceMsPerSnapshot, 1).c_str());
    longestGap = std::max(longestGap, once.longestGapMs);
    if (once.examplesPerSecond > best.examplesPerSecond) best = once;
  }
  best.longestGapMs = longestGap;
  return best;
}

// The encoding and the import, each repeated like the training: the worst gap of each, or
// nothing when one failed.
std::optional<std::pair<double, double>> encodeAndImportRepeatedly(App& root, const QString& folder,
                                                                   int rows, int repeat, EventProbe* probe) {
  const Table table = encodeBenchTable(rows);
  const QString csv = writeImportFile(folder, rows);
  double encodingGap = 0, importGap = 0;
  for (int r = 0; r < repeat; ++r) {
    const double encoding = applyEncodingInWindow(root, table, probe);
    if (probe) probe->reportCostliest();
    const double import = csv.isEmpty() ? -1 : importInWindow(root, csv, probe);
    if (probe) probe->reportCostliest();
    if (encoding < 0 || import < 0) {
      std::fprintf(stderr, "window: %s failed\n", encoding < 0 ? "the encoding" : "the import");
      return std::nullopt;
    }
    std::printf("applying an encoding of %d rows: longest gap %s ms; importing %d rows: longest gap %s ms\n", rows,
                fixed(encoding, 1).c_str(), rows, fixed(import, 1).c_str());
    encodingGap = std::max(encodingGap, encoding);
    importGap = std::max(importGap, import);
  }
  return std::pair{encodingGap, importGap};
}

int runWindowBench(int argc, char** argv) {
  WindowOptions o;
  if (!readOptions(argc, argv, o)) return 1;
  QTemporaryDir screenFolder;
  giveOffscreenScreen(screenFolder, o.screenWidth, o.screenHeight);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  installApplicationFonts();
  EventProbe probe;
  if (o.probing) application.installEventFilter(&probe);
  EventProbe* const probing = o.probing ? &probe : nullptr;

  std::vector<TrainCase> cases = makeCases();
  // Case b lasts a fraction of a second: ten times its epochs give the window a steady state
  // of several seconds, where the rate of snapshots and the cost of drawing can be measured.
  TrainCase& c = cases[1];
  c.config.epochs *= 10;

  OurRun direct;
  for (int r = 0; r < o.repeat; ++r) {
    const OurRun once = trainOurs(c);
    if (once.examplesPerSecond > direct.examplesPerSecond) direct = once;
  }
  std::printf("direct: %s examples/s\n", fixed(direct.examplesPerSecond, 0).c_str());

  WindowProgram program;
  App& root = program.root();
  MainWindow& window = program.window();
  root.ui().setView(ViewId::entrainement);
  // The window is on screen and drawn before the learner can do anything in it: its first
  // frame (the first layout and painting of everything) is no part of starting a training.
  settle(300);
  std::printf("window %dx%d\n", window.width(), window.height());

  if (probing) probe.reportCostliest();  // the window's start, before the first training
  const std::optional<WindowRun> best = trainRepeatedly(root, c, o.repeat, probing);
  if (!best) return 1;
  QTemporaryDir files;  // the CSV the import reads
  const auto gaps = encodeAndImportRepeatedly(root, files.path(), o.rows, o.repeat, probing);
  if (!gaps) return 1;
  std::printf(
      "window: %s examples/s through the engine thread (direct %s, ratio %s), longest interface gap "
      "%s ms, snapshots %s/s; encoding %s ms, import %s ms\n",
      fixed(best->examplesPerSecond, 0).c_str(), fixed(direct.examplesPerSecond, 0).c_str(),
      fixed(best->examplesPerSecond / direct.examplesPerSecond, 2).c_str(),
      fixed(best->longestGapMs, 1).c_str(), fixed(best->snapshotsPerSecond, 1).c_str(),
      fixed(gaps->first, 1).c_str(), fixed(gaps->second, 1).c_str());
  return 0;
}

const BenchRegistrar registrar("window", &runWindowBench);

}  // namespace
}  // namespace kelvora::bench
