/*
 * Prepares the surroundings of a benchmark that drives the real window: first a description of a
 * virtual screen, handed to Qt through the environment, then the program started on temporary
 * storage.
 */
#include "bench/window_program.h"

#include <QFile>

#include "interface/shell/views/main_window.h"
#include "interface/shell/workspace/theme_store.h"

namespace kelvora::bench {

void giveOffscreenScreen(const QTemporaryDir& folder, int width, int height) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && platform != "offscreen") return;
  const QString config = folder.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (file.open(QIODevice::WriteOnly))
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": %1, "
                              "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
  // Closing flushes the description before Qt reads it at application start.
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
}

// Members are built in declaration order, so the folder exists before the bridge and settings take
// paths in it, and is removed last.
WindowProgram::WindowProgram()
    : bridge_(folder_.filePath(QStringLiteral("Kelvora-donnees"))),
      root_(bridge_, ThemeStore(folder_.filePath(QStringLiteral("theme.ini")))) {
  root_.start();
  window().resize(1480, 920);
  window().show();
}

}  // namespace kelvora::bench
