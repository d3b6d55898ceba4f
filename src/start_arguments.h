// What the window program does with the files it is given on its command line (by a terminal
// or by the desktop, through the desktop entry). A data file is imported once the window is up;
// projects and models are not opened by this version; anything else is said on the standard
// error stream and otherwise ignored.
#pragma once

#include <QString>
#include <QStringList>

namespace kelvora {

struct StartArguments {
  // The data file to import, as an absolute path; empty when none was given.
  QString importPath;
  // One French line per ignored argument, without its line end.
  QStringList notices;
};

// `arguments` excludes the program's name and the options Qt has already taken. The first
// argument that is neither an option nor a project or model file is the one imported; its
// format is checked by the import itself, which reports a wrong one in the window.
StartArguments readStartArguments(const QStringList& arguments);

}  // namespace kelvora
