// The backend commands that are not about documents: data_location, open_data_folder and
// export_file. Failures are CommandErrors carrying the French text shown to the user.
#pragma once

#include <QString>
#include <string_view>

namespace kelvora {

// data_location: the data folder's path in the system's display form. Touches nothing on disk.
QString dataLocation(const QString& dataFolder);

// open_data_folder: starts the file manager with the folder as its single argument, without a
// shell and without waiting for it. Throws "Ouverture du dossier impossible : " and the
// system's text when the program cannot be started.
#ifdef _WIN32
void openDataFolder(const QString& dataFolder, const QString& fileManager = QStringLiteral("explorer"));
#else
void openDataFolder(const QString& dataFolder, const QString& fileManager = QStringLiteral("xdg-open"));
#endif

// The extension an export of this wished name gets ("txt" for a name without a dot), or an
// empty text when the type is not permitted.
QString exportExtension(const QString& name);

// export_file: writes `content` (UTF-8 text, or the bytes of a PNG image, never converted) in place as {slug
// of the stem}.{extension} in the data folder's "exports" folder, replacing a file of the same name. Returns
// the written file's path in the system's display form.
QString exportFile(const QString& dataFolder, const QString& name, std::string_view content);

}  // namespace kelvora
