/*
 * Reads, writes, deletes and renames whole files, through Win32 calls on Windows and POSIX calls
 * elsewhere. Each operation passes its QString through fsPath and reports failure as an error
 * code, an empty code meaning success. Codes from lastError carry the system category, which
 * fileErrorReason uses to pick its table of reasons. Text that is not UTF-8 gets a category of its
 * own, whose message is shown as it stands.
 */
#include "src/file_io.h"

#include <QFile>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

#include "base/large_pages.h"

namespace kelvora {

std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

namespace {

// Being neither generic nor system, this category makes fileErrorReason fall through to message().
// The text is plain ASCII, so the fromLocal8Bit conversion there leaves it intact.
class TextFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "kelvora-text"; }
  std::string message(int) const override { return "le fichier n'est pas un texte UTF-8 valide"; }
};

#ifdef _WIN32
std::error_code lastError() { return {int(::GetLastError()), std::system_category()}; }
#else
// Reads errno, so it must run before any cleanup such as close, which may overwrite it.
std::error_code lastError() { return {errno, std::system_category()}; }
#endif

}  // namespace

std::error_code make_error_code(TextFileError error) {
  // An error code keeps only the address of its category, and categories compare by address, so
  // one instance has to serve the whole run.
  static const TextFileCategory category;
  return {int(error), category};
}

#ifdef _WIN32

std::error_code readWholeFile(const QString& path, std::string& out) {
  out.clear();
  // Sharing read, write and delete lets the file open even while another program holds it for
  // writing.
  HANDLE file = ::CreateFileW(fsPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError();
  std::error_code error;
  LARGE_INTEGER size{};
  // The size is only a hint for the reservation: the loop reads until the end, so a failed query
  // or a growing file does no harm.
  if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) out.reserve(size_t(size.QuadPart));
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      error = lastError();
      break;
    }
    if (got == 0) break;
    out.append(buffer, got);
  }
  ::CloseHandle(file);
  return error;
}

std::error_code writeWholeFile(const QString& path, std::string_view data, bool* created) {
  // Share mode 0 keeps other programs from opening the file until it is closed.
  HANDLE file = ::CreateFileW(fsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created) *created = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return lastError();
  std::error_code error;
  while (!data.empty()) {
    // WriteFile takes a 32-bit count, so data goes out in pieces of at most 1 GiB: 2.5 GiB takes
    // pieces of 1, 1 and 0.5.
    const DWORD chunk = DWORD(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) {
      error = lastError();
      break;
    }
    data.remove_prefix(written);
  }
  if (!::CloseHandle(file) && !error) error = lastError();
  return error;
}

std::error_code removeFile(const QString& path) {
  if (!::DeleteFileW(fsPath(path).c_str())) return lastError();
  return {};
}

std::error_code replaceFile(const QString& from, const QString& to) {
  // Without this flag the move fails when the destination exists.
  if (!::MoveFileExW(fsPath(from).c_str(), fsPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return lastError();
  return {};
}

#else

std::error_code readWholeFile(const QString& path, std::string& out) {
  out.clear();
  // Opened without waiting, so that a FIFO put in a document folder cannot hold a listing;
  // only a regular file is read (a folder, a FIFO or a device "is not a file").
  const int fd = ::open(fsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return lastError();
  std::error_code error;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::error_code(EISDIR, std::generic_category());
  }
  // Non-blocking mode served only the opening; the reads below run in normal mode.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (info.st_size > 0) {
    // Reserved first, so that preferLargePages receives the buffer the appends will fill.
    out.reserve(size_t(info.st_size));
    preferLargePages(out.data(), out.capacity());
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the call before any byte was transferred, so it is simply tried
      // again.
      if (errno == EINTR) continue;
      error = lastError();
      break;
    }
    if (got == 0) break;
    out.append(buffer, size_t(got));
  }
  ::close(fd);
  // A failed read leaves no partial content for the caller to take as the file.
  if (error) out.clear();
  return error;
}

std::error_code writeWholeFile(const QString& path, std::string_view data, bool* created) {
  const int fd = ::open(fsPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Also true when an existing file was truncated, and it stays true if a later write fails.
  if (created) *created = fd >= 0;
  if (fd < 0) return lastError();
  std::error_code error;
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = lastError();
      break;
    }
    // The system may accept fewer bytes than asked; the rest goes out on the next turn.
    data.remove_prefix(size_t(written));
  }
  // A full disk may only show at close on some file systems.
  if (::close(fd) != 0 && !error) error = lastError();
  return error;
}

std::error_code removeFile(const QString& path) {
  if (::unlink(fsPath(path).c_str()) != 0) return lastError();
  return {};
}

std::error_code replaceFile(const QString& from, const QString& to) {
  // POSIX rename replaces an existing file atomically: readers see the old or the new one.
  if (::rename(fsPath(from).c_str(), fsPath(to).c_str()) != 0) return lastError();
  return {};
}

#endif

std::error_code createFolders(const QString& path) {
  std::error_code error;
  // The overload with an error code reports failure without throwing. Its bool result is false for
  // an existing folder too, so only the code is returned.
  std::filesystem::create_directories(fsPath(path), error);
  return error;
}

}  // namespace kelvora
