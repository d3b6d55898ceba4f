// Where the parts of an installed Kelvora stand relative to the program's own folder
// (<prefix>/bin): the helper processes in <prefix>/libexec/kelvora, the desktop entry in
// <prefix>/share/applications. A build folder or a portable copy keeps everything beside the
// program instead.
#pragma once

#include <QString>

namespace kelvora {

// The helpers' folder of an installed program, relative to the program's folder.
QString helperFolderFromProgram();

// The desktop entry's folder of an installed program, relative to the program's folder.
QString desktopEntryFolderFromProgram();

// The path of the helper program `name` (the system's executable suffix added): beside the
// program when it is there (build folder, portable copy), else in the installed helpers' folder
// when it is there, else the path beside the program, so that a failure to start it names the
// usual place.
QString helperProgramPath(const QString& programDir, const QString& name);

// True for a program that was installed rather than started from its build folder or a copy:
// its folder lies under a system prefix (/usr, /usr/local or /opt), or an installation put the
// program's desktop entry beside it in <prefix>/share/applications. Such a program keeps no
// data beside itself. On Windows: the installer left its uninstaller, desinstaller.exe, beside it.
bool isInstalledProgram(const QString& programDir);

}  // namespace kelvora
