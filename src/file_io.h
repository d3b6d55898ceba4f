// The few file-system operations the backend needs, each reporting the system's own error code
// so that the shown reason is the right one (fileErrorMessage turns the code into text).
// Paths are the program's QStrings; nothing here throws.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvora {

// The path as the system takes it (the file-name encoding on Unix, UTF-16 on Windows).
std::filesystem::path fsPath(const QString& path);

// The whole content of a file, byte for byte.
std::error_code readWholeFile(const QString& path, std::string& out);
// Creates or truncates the file, then writes all of `data` and closes it. `created` tells
// whether the file was opened, so that a caller can remove what a failed write left.
std::error_code writeWholeFile(const QString& path, std::string_view data, bool* created = nullptr);
// Deletes one file; a missing file is an error (not found), and so is a folder.
std::error_code removeFile(const QString& path);
// Renames `from` to `to`, replacing an existing file at `to` in one step.
std::error_code replaceFile(const QString& from, const QString& to);
// Creates the folder and any missing parents; an existing folder is fine.
std::error_code createFolders(const QString& path);

// Errors that are not the system's: a file whose bytes are not UTF-8 text.
enum class TextFileError { NotUtf8 = 1 };
std::error_code make_error_code(TextFileError error);

}  // namespace kelvora

template <>
struct std::is_error_code_enum<kelvora::TextFileError> : std::true_type {};
