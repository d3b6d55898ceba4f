#include "interface/shell/core/install_layout.h"

#include <QDir>
#include <QFileInfo>

// The build passes the folders it installs to; these are the defaults of a standard prefix.
#ifndef KELVORA_HELPERS_FROM_BIN
#define KELVORA_HELPERS_FROM_BIN "../libexec/kelvora"
#endif
#ifndef KELVORA_APPLICATIONS_FROM_BIN
#define KELVORA_APPLICATIONS_FROM_BIN "../share/applications"
#endif

namespace kelvora {

namespace {

const char* const desktopEntryName = "fr.kelvora.laboratoire.desktop";

QString executableName(const QString& name) {
#ifdef Q_OS_WIN
  return name + QStringLiteral(".exe");
#else
  return name;
#endif
}

bool isWithin(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

QString helperFolderFromProgram() { return QStringLiteral(KELVORA_HELPERS_FROM_BIN); }

QString desktopEntryFolderFromProgram() { return QStringLiteral(KELVORA_APPLICATIONS_FROM_BIN); }

QString helperProgramPath(const QString& programDir, const QString& name) {
  const QDir dir(programDir);
  const QString beside = QDir::cleanPath(dir.filePath(executableName(name)));
  if (QFileInfo(beside).isFile()) return beside;
  const QString installed =
      QDir::cleanPath(dir.filePath(helperFolderFromProgram() + QLatin1Char('/') + executableName(name)));
  if (QFileInfo(installed).isFile()) return installed;
  return beside;
}

bool isInstalledProgram(const QString& programDir) {
  if (programDir.isEmpty()) return false;
#ifdef Q_OS_WIN
  // The installer leaves its uninstaller beside the program; a portable copy has none.
  return QFileInfo(QDir(programDir).filePath(QStringLiteral("desinstaller.exe"))).isFile();
#endif
  // /usr/local lies within /usr. Only the system's own prefixes are named: a copy kept in a home
  // folder or on a removable medium keeps its data beside itself.
  const QString path = QDir::cleanPath(QDir(programDir).absolutePath());
  for (const char* prefix : {"/usr", "/opt"}) {
    if (isWithin(path, QString::fromLatin1(prefix))) return true;
  }
  const QString entry = QDir(programDir)
                            .filePath(desktopEntryFolderFromProgram() + QLatin1Char('/') +
                                      QString::fromLatin1(desktopEntryName));
  return QFileInfo(entry).isFile();
}

}  // namespace kelvora
