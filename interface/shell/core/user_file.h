// Files the user chooses or drops, opened for reading only when they are regular files: a
// folder, a FIFO or a device (a link to /dev/zero) is refused before anything is read, a FIFO
// never blocks the opening, and no read goes further than the caller's limit plus one byte,
// whatever the file's size said.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelvora {

enum class UserFileOpening { opened, notAFile, failed };

// Opens `path` read-only into `file` when it names a regular file (links followed).
UserFileOpening openUserFile(QFile& file, const QString& path);

// "« {fichier} » n’est pas un fichier.": a folder, a FIFO or a device.
QString notAFileMessage(const QString& fileName);

// The whole of a regular file, at most `limit` bytes. Fails with a French KelvoraError: the
// file cannot be read, it is not a file, or it holds more than `limit` bytes (`tooLarge`).
QByteArray readUserFile(const QString& path, qint64 limit, const QString& tooLarge);

}  // namespace kelvora
