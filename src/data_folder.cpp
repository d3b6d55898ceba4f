#include "src/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#endif

#include "interface/shell/core/install_layout.h"
#include "src/file_errors.h"
#include "src/file_io.h"

namespace kelvora {

DataFolderChoice resolveDataFolder(const QString& executableDir,
                                   const std::function<std::optional<QString>()>& profileFolder) {
  if (!executableDir.isEmpty()) {
    const QString candidate =
        QDir::cleanPath(QDir(executableDir).absoluteFilePath(QStringLiteral("Kelvora-donnees")));
    const QString probe = QDir(candidate).filePath(QStringLiteral(".ecriture"));
    // The write is tried only once the folder exists; both calls return an error that tests false
    // on success.
    const bool usable = !createFolders(candidate) && !writeWholeFile(probe, {});
    // The probe goes whatever happened; a failure to delete it changes nothing.
    removeFile(probe);
    if (usable) return {candidate, {}};
  }

  // An empty std::function would throw if called, so it counts as having no per-user folder.
  const std::optional<QString> profile = profileFolder ? profileFolder() : std::nullopt;
  if (!profile || profile->isEmpty()) {
    return {{}, QStringLiteral("le dossier de données de l'utilisateur est introuvable")};
  }
  const QString folder = QDir::cleanPath(QDir(*profile).absolutePath());
  if (const auto error = createFolders(folder)) {
    return {{}, fileErrorMessage(QStringLiteral("Création du dossier"), folder, error)};
  }
  return {folder, {}};
}

std::optional<QString> profileDataFolder() {
#ifdef _WIN32
  // The user's roaming application data: on a school network it follows the learner from one
  // machine to the next.
  PWSTR roaming = nullptr;
  const bool found = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming));
  const QString base = found ? QDir::fromNativeSeparators(QString::fromWCharArray(roaming)) : QString();
  CoTaskMemFree(roaming);
  if (base.isEmpty()) return std::nullopt;
  return QDir(base).filePath(QStringLiteral("Kelvora"));
#else
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return std::nullopt;
  return QDir(base).filePath(QString::fromLatin1(applicationIdentifier));
#endif
}

DataFolderChoice resolveDataFolder() {
  // An installed program never writes beside itself: run as root from /usr/bin it could.
  const QString programDir = QCoreApplication::applicationDirPath();
  // An empty folder makes the other overload skip the place beside the executable altogether.
  return resolveDataFolder(isInstalledProgram(programDir) ? QString() : programDir, profileDataFolder);
}

}  // namespace kelvora
