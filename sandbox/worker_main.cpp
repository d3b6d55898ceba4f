// kelvora-sandbox: the helper process that runs learners' transforms. It reads one JSON
// request per line on its standard input and writes one JSON reply per line on its standard
// output; once started it confines itself to that (see confinement.h). The program kills it
// when it stops answering, and starts a new one for the next call. After a batch that met the
// memory limit it answers and ends: the interpreter's out-of-memory paths are not trusted to
// leave a sound heap behind. What it does with requests is worker_loop.h's; this file is how
// it stands on Linux: its limits, its threads, the faults of a batch, its confinement.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "sandbox/batch_runner.h"
#include "sandbox/confinement.h"
#include "sandbox/protocol.h"
#include "sandbox/worker_loop.h"

namespace {

// An operating-system cap on the whole process, far above the interpreter's own 32 MiB so
// that the interpreter's limit answers first; it only stops what escapes that limit.
constexpr rlim_t kAddressSpaceBytes = rlim_t(1) << 30;
// The interpreter checks its 512 KiB stack limit at calls, but some built-ins recurse in C
// without checking (JSON.stringify walking a deeply nested list). The thread it runs on has
// the interpreter's limit plus room for the C frames below the last check, and a guard
// region under it: a recursion that reaches the guard is answered as the stack error. A
// small stack also means that such a recursion reaches the guard within the time limit
// (JSON.stringify's cycle check costs the square of the depth), on any machine.
constexpr std::size_t kThreadStackBytes = 4 * kelvora::kSandboxLimits.stackBytes;
constexpr std::size_t kStackGuardBytes = std::size_t(256) << 10;
// The crash handler's own stack, used when the thread's stack is the thing that ran out.
constexpr std::size_t kSignalStackBytes = std::size_t(64) << 10;

void limitProcess() {
  rlimit memory{kAddressSpaceBytes, kAddressSpaceBytes};
  setrlimit(RLIMIT_AS, &memory);
  rlimit core{0, 0};  // a crash leaves nothing on disk
  setrlimit(RLIMIT_CORE, &core);
}

}  // namespace

namespace kelvora {

std::size_t readInput(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::size_t(n) : 0;
  }
}

bool writeOutput(const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(STDOUT_FILENO, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += std::size_t(n);
  }
  return true;
}

void endProcess() { _exit(0); }

}  // namespace kelvora

namespace {

// Threads that have begun running. A thread's first steps in the C library (registering
// itself with the kernel) are system calls that the confinement forbids, so the main thread
// confines the process only once both have arrived.
std::atomic<int> threadsArrived{0};

void arrive() {
  threadsArrived.fetch_add(1, std::memory_order_release);
  threadsArrived.notify_all();
}

void* watch(void*) {
  arrive();
  kelvora::watchBatches();
}

// The stack the interpreter runs on: its lowest bytes are the guard.
char* stackGuard = nullptr;

bool inStackGuard(const void* address) {
  const char* a = static_cast<const char*>(address);
  return stackGuard && a >= stackGuard && a < stackGuard + kStackGuardBytes;
}

// A fatal signal in the batch under way. After a refused allocation it is one of the
// interpreter's out-of-memory faults, and a fault in the stack guard is a recursion that went
// past the checks: both are answered as the errors they are, and the process ends. Anything
// else is left to end the process as a crash (the handler was reset on entry).
void onFatalSignal(int signal, siginfo_t* info, void*) {
  if (!kelvora::batchUnderWay()) return;
  if (kelvora::sandboxMemoryRefused()) kelvora::answerFault(kelvora::BatchFault::memory);
  if ((signal == SIGSEGV || signal == SIGBUS) && inStackGuard(info->si_addr))
    kelvora::answerFault(kelvora::BatchFault::stack);
}

void installFatalSignalHandler() {
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

// Set by the main thread once the process is confined; the serving thread reads nothing
// before.
std::atomic<bool> confined{false};

void* serve(void*) {
  static char signalStack[kSignalStackBytes];
  const stack_t alternate{signalStack, 0, sizeof signalStack};
  sigaltstack(&alternate, nullptr);
  arrive();
  confined.wait(false, std::memory_order_acquire);
  kelvora::serveRequests();
  return nullptr;
}

// The interpreter's thread, on a stack of kThreadStackBytes above a guard of kStackGuardBytes.
bool startServing(pthread_t& thread) {
  void* memory = mmap(nullptr, kStackGuardBytes + kThreadStackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stackGuard = static_cast<char*>(memory);
  if (mprotect(stackGuard, kStackGuardBytes, PROT_NONE) != 0) return false;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stackGuard + kStackGuardBytes, kThreadStackBytes);
  const bool started = pthread_create(&thread, &attributes, serve, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

int main() {
  limitProcess();
  // One malloc arena for the whole process. A thread's own arena, when it shrinks, makes the
  // C library read /proc/sys/vm/overcommit_memory the first time, an open that the
  // confinement forbids; the main arena never does.
  mallopt(M_ARENA_MAX, 1);
  if (const std::string failed = kelvora::leaveProcessBare(); !failed.empty()) {
    std::fprintf(stderr, "kelvora-sandbox: %s\n", failed.c_str());
    return 1;
  }
  installFatalSignalHandler();
  pthread_t thread;
  pthread_t watchdog;
  if (pthread_create(&watchdog, nullptr, watch, nullptr) != 0 || !startServing(thread)) {
    std::fputs("kelvora-sandbox: impossible de créer le fil d’exécution\n", stderr);
    return 1;
  }
  for (int arrived = 0; (arrived = threadsArrived.load(std::memory_order_acquire)) < 2;)
    threadsArrived.wait(arrived, std::memory_order_acquire);
  // Both threads run: from here on, no new thread, file or program.
  if (const std::string failed = kelvora::confineSystemCalls(); !failed.empty()) {
    std::fprintf(stderr, "kelvora-sandbox: confinement impossible (%s)\n", failed.c_str());
    _exit(1);
  }
  confined.store(true, std::memory_order_release);
  confined.notify_all();
  pthread_join(thread, nullptr);
  // The interpreter's heap may be damaged after a memory failure: nothing is freed on the way
  // out.
  _exit(0);
}
