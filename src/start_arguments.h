// What the window program does with the files it is given on its command line (by a terminal
// or by the desktop, through the desktop entry). One file is opened once the window is up: a
// data file is imported, a project file (.kelvora) is opened as a project; models are not opened
// at start; anything else is said on the standard error stream and otherwise ignored.
#pragma once

#include <QString>
#include <QStringList>

namespace kelvora {

struct StartArguments {
  // The data file to import, as an absolute path; empty when none was given.
  QString importPath;
  // The project file to open, as an absolute path; empty when none was given.
  QString projectPath;
  // One French line per ignored argument, without its line end.
  QStringList notices;
};

// `arguments` excludes the program's name and the options Qt has already taken. The first
// argument that is neither an option nor a model file is the one opened; its format is checked
// by the import or the project reader, which report a wrong one in the window.
StartArguments readStartArguments(const QStringList& arguments);

}  // namespace kelvora
