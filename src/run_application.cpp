#include "src/run_application.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/qt_translations.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "src/command_bridge.h"
#include "src/data_folder.h"
#include "src/document_commands.h"
#include "src/start_arguments.h"
#include "src/startup_probe.h"

namespace kelvora {

namespace {

void writeErrorLine(const QString& line) {
  const QByteArray text = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

int startFailure(const QString& reason) {
  writeErrorLine(QStringLiteral("Kelvora n'a pas pu démarrer : ") + reason);
  return 1;
}

// Qt aborts when it cannot reach a display; say it in one line instead.
bool displayAvailable() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int runApplication(int argc, char** argv) {
#ifndef _WIN32
  if (!displayAvailable())
    return startFailure(QStringLiteral("aucun affichage graphique disponible (ni X11 ni Wayland)."));
#endif
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("kelvora.fr"));
  QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
  QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
  QGuiApplication::setDesktopFileName(QStringLiteral("fr.kelvora.laboratoire"));
  installApplicationFonts();
  installQtTranslations(&app);
  installStartupProbe(app);

  // The data folder is fixed once, before the interface can issue any command.
  const DataFolderChoice dataFolder = resolveDataFolder();
  if (!dataFolder.ok()) return startFailure(dataFolder.error);
  CommandBridge bridge(dataFolder.path);
  // What an interrupted save left behind takes room and is of use to no one.
  removeStaleTemporaries(dataFolder.path);

  // Files given by a terminal or the desktop: the lines about ignored ones come first, the
  // import or the project once the window is up.
  const StartArguments arguments = readStartArguments(QCoreApplication::arguments().mid(1));
  for (const QString& notice : arguments.notices) writeErrorLine(notice);

  App root(bridge);
  root.start();
  root.window().show();
  root.window().activateWindow();
  if (!arguments.importPath.isEmpty()) importFile(root.workspace(), root.ui(), arguments.importPath);
  if (!arguments.projectPath.isEmpty()) root.projects().importProjectFile(arguments.projectPath);
  return app.exec();
}

}  // namespace kelvora
