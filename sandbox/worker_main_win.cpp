// kelvora-sandbox on Windows: the same helper process as worker_main.cpp (one JSON request per
// line on standard input, one reply per line on standard output), with the system's own means:
// a Job Object and a low integrity level for the confinement, a vectored exception handler for
// the faults of a batch, a thread whose stack is reserved at its creation. What it does with
// requests is worker_loop.h's.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "sandbox/batch_runner.h"
#include "sandbox/confinement.h"
#include "sandbox/protocol.h"
#include "sandbox/worker_loop.h"

namespace {

// The interpreter checks its 512 KiB stack limit at calls, but some built-ins recurse in C
// without checking (JSON.stringify walking a deeply nested list): its thread has the
// interpreter's limit plus room for the C frames below the last check; past that the system
// raises a stack overflow, answered as the stack error.
constexpr SIZE_T kThreadStackBytes = 4 * kelvora::kSandboxLimits.stackBytes;
// Kept for the exception handler once the stack is the thing that ran out.
constexpr ULONG kHandlerStackBytes = 64 << 10;

HANDLE input = INVALID_HANDLE_VALUE;
HANDLE output = INVALID_HANDLE_VALUE;

}  // namespace

namespace kelvora {

std::size_t readInput(char* buffer, std::size_t size) {
  DWORD n = 0;
  const DWORD ask = DWORD(std::min<std::size_t>(size, 1 << 20));
  return ReadFile(input, buffer, ask, &n, nullptr) ? std::size_t(n) : 0;
}

bool writeOutput(const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    DWORD n = 0;
    const DWORD ask = DWORD(std::min<std::size_t>(size - written, 1 << 20));
    if (!WriteFile(output, data + written, ask, &n, nullptr) || n == 0) return false;
    written += n;
  }
  return true;
}

void endProcess() {
  TerminateProcess(GetCurrentProcess(), 0);
  for (;;) Sleep(INFINITE);
}

}  // namespace kelvora

namespace {

DWORD WINAPI watch(void*) { kelvora::watchBatches(); }

bool isFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: case EXCEPTION_STACK_OVERFLOW: case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR: case EXCEPTION_INT_DIVIDE_BY_ZERO: case EXCEPTION_PRIV_INSTRUCTION:
    case STATUS_HEAP_CORRUPTION: case STATUS_STACK_BUFFER_OVERRUN:
      return true;
    default:
      return false;
  }
}

// A fault in the batch under way. After a refused allocation it is one of the interpreter's
// out-of-memory faults, and a stack overflow is a recursion that went past the checks: both
// are answered as the errors they are, and the process ends. Anything else goes on to end the
// process as a crash.
LONG CALLBACK onFault(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (!isFault(code) || !kelvora::batchUnderWay()) return EXCEPTION_CONTINUE_SEARCH;
  if (kelvora::sandboxMemoryRefused()) kelvora::answerFault(kelvora::BatchFault::memory);
  if (code == EXCEPTION_STACK_OVERFLOW) kelvora::answerFault(kelvora::BatchFault::stack);
  return EXCEPTION_CONTINUE_SEARCH;
}

// abort() after a refused allocation is an out-of-memory fault too.
void onAbort(int) {
  if (kelvora::batchUnderWay() && kelvora::sandboxMemoryRefused())
    kelvora::answerFault(kelvora::BatchFault::memory);
  kelvora::endProcess();
}

DWORD WINAPI serve(void*) {
  ULONG guarantee = kHandlerStackBytes;
  SetThreadStackGuarantee(&guarantee);
  kelvora::serveRequests();
  return 0;
}

}  // namespace

int main() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (const std::string failed = kelvora::leaveProcessBare(); !failed.empty()) {
    std::fprintf(stderr, "kelvora-sandbox: %s\n", failed.c_str());
    return 1;
  }
  // Both threads start before the confinement: a job of one process forbids nothing about
  // threads, but the worker makes no new one after it.
  AddVectoredExceptionHandler(1, onFault);
  std::signal(SIGABRT, onAbort);
  HANDLE watchdog = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);
  HANDLE server = CreateThread(nullptr, kThreadStackBytes, serve, nullptr, CREATE_SUSPENDED |
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!watchdog || !server) {
    std::fputs("kelvora-sandbox: impossible de créer le fil d’exécution\n", stderr);
    return 1;
  }
  if (const std::string failed = kelvora::confineSystemCalls(); !failed.empty()) {
    std::fprintf(stderr, "kelvora-sandbox: confinement impossible (%s)\n", failed.c_str());
    kelvora::endProcess();
  }
  ResumeThread(server);
  WaitForSingleObject(server, INFINITE);
  kelvora::endProcess();
}
