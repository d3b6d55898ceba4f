// kelvora-bench hostile-window FILE...
// The real main window, offscreen: each file is imported as a learner would (importFile), then
// every view is shown in turn, and each file is opened again as a project file and as
// a model file. A 1 ms timer on the interface thread records the longest gap between its
// firings, what a learner feels as a frozen window. One line per file:
//   <file>: longest interface gap <ms> ms, import <ok|refused>, last toast "<text>"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "bench/window_program.h"
#include "bench/bench_registry.h"
#include "bench/gap_timer.h"
#include "interface/shell/app/app.h"
#include "interface/shell/core/text.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/model_document_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "src/command_bridge.h"

namespace kelvora::bench {
namespace {

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Waits for an action's end, at most a minute.
template <typename Start>
bool waitFor(Start&& start) {
  std::optional<bool> result;
  QEventLoop loop;
  start([&](bool ok) {
    result = ok;
    loop.quit();
  });
  if (!result) {
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return result.value_or(false);
}

int runHostileWindowBench(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  installApplicationFonts();
  WindowProgram program;
  App& root = program.root();
  settle(300);
  const auto lastToast = [&] {
    return root.ui().toasts().isEmpty() ? QString() : root.ui().toasts().back().text;
  };
  double worst = 0;
  for (int i = 1; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    GapTimer gaps;
    gaps.start();
    const bool imported = waitFor([&](auto done) { importFile(root.workspace(), root.ui(), path, done); });
    for (ViewId view :
         {ViewId::donnees, ViewId::encodage, ViewId::architecture, ViewId::entrainement, ViewId::inspection,
          ViewId::evaluation, ViewId::experiences, ViewId::accueil, ViewId::donnees}) {
      root.ui().setView(view);
      settle(200);
    }
    const QString importToast = lastToast();
    // Any text still long enough to cost its measure: named, so that it can be cut.
    for (const QWidget* w : root.window().findChildren<QWidget*>()) {
      qsizetype longest = w->toolTip().size();
      if (const auto* label = qobject_cast<const QLabel*>(w))
        longest = std::max(longest, label->text().size());
      if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        longest = std::max(longest, button->text().size());
      if (const auto* combo = qobject_cast<const QComboBox*>(w))
        for (int k = 0; k < combo->count(); ++k) longest = std::max(longest, combo->itemText(k).size());
      if (longest > 4 * kShownTextUnits)
        std::printf("  long text (%lld) in %s \"%s\" under %s\n", (long long)longest,
                    w->metaObject()->className(), qPrintable(w->objectName()),
                    w->parentWidget() ? w->parentWidget()->metaObject()->className() : "");
    }
    waitFor([&](auto done) { root.projects().importProjectFile(path, done); });
    settle(100);
    const QString projectToast = lastToast();
    waitFor([&](auto done) { root.models().openModelFile(path, done); });
    settle(100);
    gaps.stop();
    worst = std::max(worst, gaps.longestMs());
    std::printf("%s: longest interface gap %.0f ms, import %s, toasts \"%s\" / \"%s\" / \"%s\"\n",
                qPrintable(QFileInfo(path).fileName()), gaps.longestMs(), imported ? "ok" : "refused",
                qPrintable(importToast.left(120)), qPrintable(projectToast.left(120)),
                qPrintable(lastToast().left(120)));
    std::fflush(stdout);
  }
  std::printf("hostile-window: longest interface gap %.0f ms\n", worst);
  return 0;
}

const BenchRegistrar registrar("hostile-window", &runHostileWindowBench);

}  // namespace
}  // namespace kelvora::bench
