// Small helpers shared by the backend tests: files on disk and commands run to completion.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "src/command_bridge.h"
#include "src/command_error.h"

namespace kelvora::test {

void writeFile(const QString& path, std::string_view bytes);
std::string readFile(const QString& path);
bool exists(const QString& path);
// Names in the folder, sorted.
QStringList folderNames(const QString& folder);

// A minimal valid document of the kind's format with the given extra members (JSON text
// without braces, may be empty).
std::string projectText(std::string_view members = {});
std::string modelText(std::string_view members = {});

// The message of the CommandError that f throws, or "(pas d'erreur)".
template <class F>
QString errorOf(F&& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.message();
  }
  return QStringLiteral("(pas d'erreur)");
}

// Calls the command and runs an event loop until it answers.
CommandOutcome callAndWait(CommandBridge& bridge, const QString& name, const Json& args);

}  // namespace kelvora::test
