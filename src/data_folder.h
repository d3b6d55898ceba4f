// The data folder, chosen once at start: "Kelvora-donnees" beside the executable when that place
// is writable and the program is not an installed one, else the per-user application-data folder
// named after the application identifier.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kelvora {

// The reverse-domain identifier that names the per-user fallback folder.
inline constexpr const char* applicationIdentifier = "fr.kelvora.laboratoire";

// Either the chosen folder (absolute) or the reason why neither place can be used.
struct DataFolderChoice {
  QString path;
  QString error;
  bool ok() const { return !path.isEmpty(); }
};

// The choice, from the executable's folder (empty when unknown) and a source of the per-user
// folder (none when the system cannot give one). The folder beside the executable is created
// with its parents, then tested by writing an empty ".ecriture" file that is always deleted; it
// is used only when both the creation and the write succeeded. The per-user folder is created
// with its parents; when that fails too, `error` holds the reason.
DataFolderChoice resolveDataFolder(const QString& executableDir,
                                   const std::function<std::optional<QString>()>& profileFolder);

// The per-user application-data folder joined with the application identifier; none when the
// system has no such location.
std::optional<QString> profileDataFolder();

// The choice for the running program: the application's own folder and profileDataFolder(),
// except for an installed program (isInstalledProgram), which always takes the per-user folder.
// Needs a QCoreApplication.
DataFolderChoice resolveDataFolder();

}  // namespace kelvora
