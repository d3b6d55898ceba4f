// What the worker gives up once it has started: it keeps standard input, output and error, a
// few system calls (read its input, write its output, memory, futex, clock, signals it raises
// at itself, taking up a call cut short by a stop, exit) and nothing else. A script that
// escaped the interpreter would find no file, no network, no program to start and no
// environment to read.
#pragma once

#include <string>

namespace kelvora {

// Closes every file descriptor above 2, empties the environment and moves to "/". Returns
// an empty text, or what failed.
std::string leaveProcessBare();

// Sets no-new-privileges and installs the system-call allow-list on every thread of the
// process; any other call kills the process. Returns an empty text, or what failed (the
// caller must then not go on).
std::string confineSystemCalls();

}  // namespace kelvora
