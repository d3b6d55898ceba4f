// What kelvora-sandbox does once started, the same on every system: read one request per line
// on standard input, run each batch under a watchdog, answer each with one line on standard
// output. Each system's worker (worker_main.cpp, worker_main_win.cpp) confines the process,
// starts the two threads (the watchdog's, the interpreter's on a stack of its own), turns the
// faults of a batch into answerFault, and gives the three hooks at the end of this header.
#pragma once

#include <cstddef>

namespace kelvora {

// The interpreter's thread: serves requests until the input ends, a reply cannot be written,
// or a batch met the memory limit (the interpreter's out-of-memory paths are not trusted to
// leave a sound heap behind, so the process ends after answering).
void serveRequests();

// The watchdog's thread. The interpreter's interrupt stops scripts only between bytecode
// instructions; a catastrophic regular expression or a built-in walking 2^32 indices never
// gets there. The watchdog answers such a batch with the ordinary time-out reply one second
// after the time limit and ends the process (the program starts a new one), well before the
// program's own kill.
[[noreturn]] void watchBatches();

// Whether a batch is under way and nobody has answered for it yet.
bool batchUnderWay();

// A fault in the batch under way: a refused allocation (one of the interpreter's
// out-of-memory faults), or a recursion that went past the interpreter's checks. Answers the
// batch with that error and ends the process, or, when the watchdog has answered first, waits
// for the end it brings.
enum class BatchFault { memory, stack };
[[noreturn]] void answerFault(BatchFault fault);

// The hooks each system's worker gives. readInput: up to `size` bytes of standard input into
// `buffer`, 0 at its end or on a failure. writeOutput: `size` bytes, whole, on standard output;
// false on a failure. endProcess: ends the process at once, with no destructor and no
// library's handler (the interpreter's heap may be damaged).
std::size_t readInput(char* buffer, std::size_t size);
bool writeOutput(const char* data, std::size_t size);
[[noreturn]] void endProcess();

}  // namespace kelvora
