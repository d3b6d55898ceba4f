#include "src/file_errors.h"

#include <QDir>
#include <cerrno>

namespace kelvora {

namespace {

const char* const notFound = "fichier introuvable";
const char* const accessDenied = "accès refusé (dossier en lecture seule ou fichier ouvert ailleurs)";
const char* const invalidName = "nom ou chemin de fichier invalide (trop long ?)";
const char* const diskFull = "disque plein";
const char* const notAFile = "n’est pas un fichier";

// The reasons of the table, by errno value; null for the others.
const char* errnoReason(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return notFound;
    case EACCES:
    case EPERM:
#ifdef EROFS
    case EROFS:
#endif
      return accessDenied;
    case ENAMETOOLONG:
    case EILSEQ:
      return invalidName;
    case ENOSPC:
#if defined(EDQUOT) && EDQUOT != ENOSPC
    case EDQUOT:
#endif
      return diskFull;
    case EISDIR:
      return notAFile;
    default:
      return nullptr;
  }
}

#ifdef _WIN32
// The same reasons by Windows system error code.
const char* windowsReason(int code) {
  switch (code) {
    case 2:   // file not found
    case 3:   // path not found
    case 15:  // invalid drive
    case 53:  // bad network path
    case 67:  // bad network name
      return notFound;
    case 5:      // access denied
    case 10013:  // socket access denied
      return accessDenied;
    case 123:  // invalid name
    case 161:  // bad path name
    case 206:  // file name too long
      return invalidName;
    case 39:   // handle disk full
    case 112:  // disk full
      return diskFull;
    default:
      return nullptr;
  }
}
#endif

}  // namespace

QString fileErrorReason(std::error_code error) {
  const char* reason = nullptr;
  if (error.category() == std::generic_category()) {
    reason = errnoReason(error.value());
  } else if (error.category() == std::system_category()) {
#ifdef _WIN32
    reason = windowsReason(error.value());
#else
    reason = errnoReason(error.value());
#endif
  }
  if (reason) return QString::fromUtf8(reason);
  return QString::fromLocal8Bit(error.message());
}

QString fileErrorMessage(const QString& operation, const QString& path, std::error_code error) {
  return operation + QStringLiteral(" « ") + QDir::toNativeSeparators(path) + QStringLiteral(" » : ") +
         fileErrorReason(error);
}

}  // namespace kelvora
