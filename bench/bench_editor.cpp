// kelvora-bench editor [--columns N] [--keys N] [--probe] [--encoded]
// Types into the code editor of the encoding view's "Transformations JavaScript" tab, in the
// whole window, with a table of N columns (default 500, 200 rows) loaded and its proposed
// plan, one custom transform used by the first column. Each key is timed from its press to
// the end of the work it caused (the events it posted included). Prints as its last line
//   editor: <ms> ms per key (median), <ms> ms worst
// after a line with the same figures in processor time of the interface thread, which other
// programs on the machine do not inflate.
// --encoded applies the encoding before typing, as a learner who tries a change does.
// --probe names each key over 16 ms, and every event after which the interface stood still
// for more than 4 ms during it.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/window_program.h"
#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/encoding/encoding_proposal.h"
#include "interface/encoding/new_transform.h"
#include "interface/encoding/views/code_editor.h"
#include "interface/encoding/views/encoding_view.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "src/command_bridge.h"

namespace kelvora::bench {
namespace {

// Processor time of the calling thread, in milliseconds.
double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Names the event after which the interface stood still: the one that took the time.
class EventProbe : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const qint64 now = clock_.nsecsElapsed();
    if (now - last_ > 4000000)
      lines_ << QStringLiteral("  %1 ms after %2 type %3 (%4)")
                    .arg((now - last_) / 1e6, 0, 'f', 1)
                    .arg(QString::fromLatin1(lastClass_))
                    .arg(lastType_)
                    .arg(QString::fromUtf8(lastName_));
    last_ = now;
    lastClass_ = receiver->metaObject()->className();
    lastName_ = receiver->objectName().toUtf8();
    lastType_ = int(event->type());
    return false;
  }
  // Starts a key: what came before is forgotten.
  void restart() {
    if (!clock_.isValid()) clock_.start();
    last_ = clock_.nsecsElapsed();
    lines_.clear();
  }
  const QStringList& lines() const { return lines_; }

 private:
  QElapsedTimer clock_;
  qint64 last_ = 0;
  QByteArray lastClass_, lastName_;
  int lastType_ = 0;
  QStringList lines_;
};

QString wideCsv(int columns, int rows) {
  QString text;
  for (int c = 0; c < columns; ++c) text += (c ? "," : "") + QStringLiteral("mesure_%1").arg(c);
  text += '\n';
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) text += (c ? "," : "") + QString::number((r * 7 + c * 13) % 101);
    text += '\n';
  }
  return text;
}

struct EditorOptions {
  int columns = 500, keys = 60;
  bool probing = false, encoded = false;
};

EditorOptions editorOptions(int argc, char** argv) {
  EditorOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--probe") == 0) options.probing = true;
    if (std::strcmp(argv[i], "--encoded") == 0) options.encoded = true;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--columns") == 0)
      options.columns = std::max(2, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--keys") == 0)
      options.keys = std::max(1, std::atoi(argv[++i]));
  }
  return options;
}

// The wide table and its proposed plan, one custom transform used by the first column.
void loadWideTable(Workspace& ws, int columns) {
  const QString text = wideCsv(columns, 200);
  auto table = std::make_shared<Table>(parseDataFile(text, QStringLiteral("large.csv")));
  writable(ws).dataset() =
      std::make_shared<DatasetRecord>(makeDatasetRecord(text, QStringLiteral("large.csv"), table->format));
  writable(ws).profiles() = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
  writable(ws).table() = table;
  writable(ws).encoding() = proposeEncoding(*ws.table(), *ws.profiles());
  CustomTransform transform = newCustomTransform(0);
  writable(ws).transforms().push_back(transform);
  StepSpec custom;
  custom.type = StepType::custom;
  custom.transformId = transform.id;
  writable(ws).encoding().fields[0].steps.push_back(custom);
  ws.notify(WorkspaceChange::All);
}

// Applies the encoding and waits for its result; false when there is none.
bool applyAndWait(Workspace& ws, App& root) {
  QFutureWatcher<bool> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(applyEncoding(ws, &root.sandbox()));
  if (!watcher.isFinished()) loop.exec();
  if (!ws.encode().result || !ws.encode().result->data) {
    std::fprintf(stderr, "encoding failed\n");
    return false;
  }
  return true;
}

// The code editor of the "js" tab, shown, focused, its caret at the end; null when missing.
CodeEditor* openCodeEditor(App& root, MainWindow& window) {
  root.ui().setView(ViewId::encodage);
  auto* view = qobject_cast<EncodingView*>(window.viewWidget(ViewId::encodage));
  if (!view) {
    std::fprintf(stderr, "no encoding view\n");
    return nullptr;
  }
  view->showTab(QStringLiteral("js"));
  QApplication::processEvents();
  auto* editor = window.findChild<CodeEditor*>();
  if (!editor || !editor->isVisible()) {
    std::fprintf(stderr, "no visible code editor\n");
    return nullptr;
  }
  QsciScintilla* sci = editor->scintilla();
  sci->setFocus();
  sci->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
  QApplication::processEvents();
  return editor;
}

// Wall and processor milliseconds of each key.
struct KeyTimes {
  std::vector<double> times, processor;
};

KeyTimes typeKeys(QsciScintilla* sci, int keys, EventProbe& probe, bool probing) {
  const QString typed = QStringLiteral("\n  const total = value * 2 + row.mesure_1; // somme\n");
  KeyTimes result;
  std::vector<double>& times = result.times;
  std::vector<double>& processor = result.processor;
  QElapsedTimer timer;
  for (int k = 0; k < keys; ++k) {
    const QChar ch = typed[k % typed.size()];
    const int key = ch == '\n' ? Qt::Key_Return : ch.toUpper().unicode();
    const QString keyText = ch == '\n' ? QStringLiteral("\r") : QString(ch);
    probe.restart();
    const double cpuStart = threadMs();
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(sci, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(sci, &release);
    QApplication::processEvents();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    processor.push_back(threadMs() - cpuStart);
    if (probing && times.back() > 16) {
      std::printf("key %d '%s': %s ms (processor %s ms)\n", k,
                  ch == '\n' ? "\\n" : QString(ch).toUtf8().constData(), fixed(times.back(), 1).c_str(),
                  fixed(processor.back(), 1).c_str());
      for (const QString& line : probe.lines()) std::printf("%s\n", line.toUtf8().constData());
    }
  }
  return result;
}

void printFigures(const KeyTimes& keyTimes, const EditorOptions& options, long long characters) {
  std::vector<double> sorted = keyTimes.processor;
  std::sort(sorted.begin(), sorted.end());
  std::printf("processor: %s ms per key (median), %s ms worst\n", fixed(sorted[sorted.size() / 2], 1).c_str(),
              fixed(sorted.back(), 1).c_str());
  sorted = keyTimes.times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%d columns, %d keys, document %lld characters\n", options.columns, options.keys, characters);
  std::printf("editor: %s ms per key (median), %s ms worst\n", fixed(sorted[sorted.size() / 2], 1).c_str(),
              fixed(sorted.back(), 1).c_str());
}

int runEditorBench(int argc, char** argv) {
  const EditorOptions options = editorOptions(argc, argv);
  QTemporaryDir screens;
  giveOffscreenScreen(screens, 1920, 1200);  // the completion list needs a screen under the caret
  int qtArgc = 1;
  char name[] = "kelvora-bench";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  installApplicationFonts();
  WindowProgram program;
  App& root = program.root();
  MainWindow& window = program.window();

  loadWideTable(root.workspace(), options.columns);
  if (options.encoded && !applyAndWait(root.workspace(), root)) return 1;
  CodeEditor* editor = openCodeEditor(root, window);
  if (!editor) return 1;

  EventProbe probe;
  if (options.probing) app.installEventFilter(&probe);
  const KeyTimes keyTimes = typeKeys(editor->scintilla(), options.keys, probe, options.probing);
  printFigures(keyTimes, options, static_cast<long long>(editor->text().size()));
  return 0;
}

const BenchRegistrar reg("editor", &runEditorBench);

}  // namespace
}  // namespace kelvora::bench
