// Opening a data file chosen by the learner, with the French failures both text readers give.
#pragma once

#include <QFile>
#include <QFileInfo>

#include "interface/shell/core/errors.h"
#include "interface/shell/core/user_file.h"

namespace kelvora {

// Opens `file` at `path` for reading, or fails with the KelvoraError the learner is shown.
inline void openDataFile(QFile& file, const QString& path) {
  const QString fileName = QFileInfo(path).fileName();
  switch (openUserFile(file, path)) {
    case UserFileOpening::notAFile:
      throw KelvoraError(notAFileMessage(fileName));
    case UserFileOpening::failed:
      throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
    case UserFileOpening::opened:
      break;
  }
}

}  // namespace kelvora
