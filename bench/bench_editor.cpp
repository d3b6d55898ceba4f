// kelvora-bench editor [--columns N] [--keys N]
// Types into the code editor of the encoding view's "Transformations JavaScript" tab, in the
// whole window, with a table of N columns (default 500, 200 rows) loaded and its proposed
// plan, one custom transform used by the first column. Each key is timed from its press to
// the end of the work it caused (the events it posted included). Prints as its last line
//   editor: <ms> ms per key (median), <ms> ms worst
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_registry.h"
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
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "src/command_bridge.h"

namespace kelvora::bench {
namespace {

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

int runEditorBench(int argc, char** argv) {
  int columns = 500, keys = 60;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--columns") == 0)
      columns = std::max(2, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--keys") == 0)
      keys = std::max(1, std::atoi(argv[++i]));
  }
  // Off screen by default, on a screen as large as the window: the completion list places
  // itself on the screen under the caret, and needs one there.
  QTemporaryDir screens;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = screens.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
      file.write(R"({"screens":[{"name":"bench","x":0,"y":0,"width":1920,"height":1200,)"
                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
  }
  int qtArgc = 1;
  char name[] = "kelvora-bench";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  installApplicationFonts();
  QTemporaryDir settings;
  CommandBridge bridge(settings.filePath(QStringLiteral("Kelvora-donnees")));
  App root(bridge, ThemeStore(settings.filePath(QStringLiteral("theme.ini"))));
  root.start();
  MainWindow& window = root.window();
  window.resize(1480, 920);
  window.show();

  Workspace& ws = root.workspace();
  const QString text = wideCsv(columns, 200);
  auto table = std::make_shared<Table>(parseDataFile(text, QStringLiteral("large.csv")));
  ws.dataset =
      std::make_shared<DatasetRecord>(makeDatasetRecord(text, QStringLiteral("large.csv"), table->format));
  ws.profiles = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
  ws.table = table;
  ws.encoding = proposeEncoding(*ws.table, *ws.profiles);
  CustomTransform transform = newCustomTransform(0);
  ws.transforms.push_back(transform);
  StepSpec custom;
  custom.type = StepType::custom;
  custom.transformId = transform.id;
  ws.encoding.fields[0].steps.push_back(custom);
  ws.notify(WorkspaceChange::All);
  root.ui().setView(ViewId::encodage);
  auto* view = qobject_cast<EncodingView*>(window.viewWidget(ViewId::encodage));
  if (!view) {
    std::fprintf(stderr, "no encoding view\n");
    return 1;
  }
  view->showTab(QStringLiteral("js"));
  QApplication::processEvents();
  auto* editor = window.findChild<CodeEditor*>();
  if (!editor || !editor->isVisible()) {
    std::fprintf(stderr, "no visible code editor\n");
    return 1;
  }
  QsciScintilla* sci = editor->scintilla();
  sci->setFocus();
  sci->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
  QApplication::processEvents();

  const QString typed = QStringLiteral("\n  const total = value * 2 + row.mesure_1; // somme\n");
  std::vector<double> times;
  QElapsedTimer timer;
  for (int k = 0; k < keys; ++k) {
    const QChar ch = typed[k % typed.size()];
    const int key = ch == '\n' ? Qt::Key_Return : ch.toUpper().unicode();
    const QString keyText = ch == '\n' ? QStringLiteral("\r") : QString(ch);
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(sci, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(sci, &release);
    QApplication::processEvents();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%d columns, %d keys, document %lld characters\n", columns, keys,
              static_cast<long long>(editor->text().size()));
  std::printf("editor: %.1f ms per key (median), %.1f ms worst\n", sorted[sorted.size() / 2], sorted.back());
  return 0;
}

const BenchRegistrar reg("editor", &runEditorBench);

}  // namespace
}  // namespace kelvora::bench
