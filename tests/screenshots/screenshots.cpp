// Renders the window to PNG files so that anyone can look at what a learner sees:
//   kelvora-screenshots <output folder>
// Each view, in both themes, at 1480 and 1100 pixels wide.
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/encoding/encoding_proposal.h"
#include "interface/encoding/new_transform.h"
#include "interface/encoding/views/encoding_view.h"
#include "interface/shell/app/app.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/views/main_window.h"
#include "src/command_bridge.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QScrollArea>
#include <QScrollBar>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace kelvora;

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
  // A real file in the workspace, for the views that show data.
  {
    QFile file(QStringLiteral(KELVORA_SCREENSHOT_DATA));
    if (file.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(file.readAll());
      Workspace& ws = root.workspace();
      auto table = std::make_shared<Table>(parseDataFile(text, QStringLiteral("manchots.csv")));
      ws.dataset = std::make_shared<DatasetRecord>(makeDatasetRecord(text, QStringLiteral("manchots.csv"), table->format));
      ws.profiles = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
      ws.table = table;
      ws.project.name = QStringLiteral("manchots");
      ws.encoding = proposeEncoding(*ws.table, *ws.profiles);
      // One transform of the learner's, for the editor's tab.
      CustomTransform transform = newCustomTransform(0);
      transform.name = QStringLiteral("Longueur du nom de l’île");
      transform.tests = {newTransformTest(transform, QStringLiteral("\"Dream\""), QStringLiteral("{}"),
                                          QStringLiteral("[5, 1]"))};
      ws.transforms.push_back(transform);
      ws.notify(WorkspaceChange::All);
      // The proposed plan applied, so that the encoding view shows its result.
      QEventLoop loop;
      QFutureWatcher<bool> watcher;
      QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
      watcher.setFuture(applyEncoding(ws, &root.sandbox()));
      if (!watcher.isFinished()) loop.exec();
    }
  }
  int written = 0;
  QList<ViewId> views{ViewId::accueil};
  if (argc > 2) {
    views.clear();
    for (const QString& name : QString::fromLocal8Bit(argv[2]).split(',')) {
      const auto view = parseViewId(name);
      if (!view) {
        qCritical("Vue inconnue : « %s ».", qPrintable(name));
        return 2;
      }
      views << *view;
    }
  }
  for (const QString& theme : {QStringLiteral("sombre"), QStringLiteral("clair")}) {
    root.ui().setTheme(theme);
    for (int width : {1480, 1100}) {
      window.resize(width, 920);
      for (const ViewId view : views) {
        // The encoding view is shown on each of its two tabs.
        auto* encoding = qobject_cast<EncodingView*>(window.viewWidget(view));
        const QStringList tabs = encoding ? QStringList{"etapes", "js"} : QStringList{QString()};
        for (const QString& tab : tabs) {
          if (encoding) encoding->showTab(tab);
          root.ui().setView(view);
          QTest::qWait(50);
          const QString name = tab.isEmpty() || tab == QLatin1String("etapes") ? viewIdName(view)
                                                                               : viewIdName(view) + "-" + tab;
          const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(out, name, theme).arg(width);
          if (window.grab().save(file)) ++written;
        }
        if (encoding) {
          // And scrolled down to the result of the encoding.
          encoding->showTab(QStringLiteral("etapes"));
          QScrollArea* scroll = window.pageScroll(view);
          QTest::qWait(20);
          if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
          QTest::qWait(50);
          const QString file =
              QStringLiteral("%1/%2-resultat-%3-%4.png").arg(out, viewIdName(view), theme).arg(width);
          if (window.grab().save(file)) ++written;
          if (scroll) scroll->verticalScrollBar()->setValue(0);
        }
      }
    }
  }
  std::printf("%d screenshots written to %s\n", written, qPrintable(QDir(out).absolutePath()));
  return written > 0 ? 0 : 1;
}
