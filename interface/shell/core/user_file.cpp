#include "interface/shell/core/user_file.h"

#include <QFileInfo>
#include <algorithm>

#include "interface/shell/core/errors.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvora {

UserFileOpening openUserFile(QFile& file, const QString& path) {
#ifdef _WIN32
  // No FIFO to block on here: folders and devices are told apart by the file's attributes.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) return UserFileOpening::notAFile;
  file.setFileName(path);
  return file.open(QIODevice::ReadOnly) ? UserFileOpening::opened : UserFileOpening::failed;
#else
  // Opened without waiting (a FIFO with no writer would hold open() forever), then examined
  // through the descriptor itself, so that nothing can be swapped in between.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return UserFileOpening::failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool notAFile = S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) ||
                          S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode);
    ::close(fd);
    return notAFile ? UserFileOpening::notAFile : UserFileOpening::failed;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return UserFileOpening::failed;
  }
  return UserFileOpening::opened;
#endif
}

QString notAFileMessage(const QString& fileName) {
  return QStringLiteral("« %1 » n’est pas un fichier.").arg(fileName);
}

QByteArray readUserFile(const QString& path, qint64 limit, const QString& tooLarge) {
  const QString fileName = QFileInfo(path).fileName();
  QFile file;
  switch (openUserFile(file, path)) {
    case UserFileOpening::notAFile:
      throw KelvoraError(notAFileMessage(fileName));
    case UserFileOpening::failed:
      throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
    case UserFileOpening::opened:
      break;
  }
  // The size said is only a first guess: the file may grow while it is read.
  const qint64 guess = std::clamp<qint64>(file.size(), 0, limit) + 1;
  QByteArray bytes;
  bytes.reserve(qsizetype(guess));
  constexpr qint64 kChunk = qint64(1) << 20;
  while (qint64(bytes.size()) <= limit) {
    const qint64 want = std::min<qint64>(kChunk, limit + 1 - bytes.size());
    const qsizetype at = bytes.size();
    bytes.resize(at + qsizetype(want));
    const qint64 got = file.read(bytes.data() + at, want);
    if (got < 0) throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
    bytes.resize(at + qsizetype(got));
    if (got == 0) break;
  }
  if (qint64(bytes.size()) > limit) throw KelvoraError(tooLarge);
  return bytes;
}

}  // namespace kelvora
