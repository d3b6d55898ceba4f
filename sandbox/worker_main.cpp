// kelvora-sandbox: the helper process that runs learners' transforms. It reads one JSON
// request per line on its standard input and writes one JSON reply per line on its standard
// output; once started it confines itself to that (see confinement.h). The program kills it
// when it stops answering, and starts a new one for the next call. After a batch that met the
// memory limit it answers and ends: the interpreter's out-of-memory paths are not trusted to
// leave a sound heap behind.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "sandbox/batch_runner.h"
#include "sandbox/confinement.h"
#include "sandbox/failure_classification.h"
#include "sandbox/protocol.h"
#include "sandbox/request_protocol.h"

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
// Longer than any request the program sends (64 KiB of code, 8 Mi UTF-16 units of items).
constexpr std::size_t kLongestRequestBytes = std::size_t(40) << 20;

void limitProcess() {
  rlimit memory{kAddressSpaceBytes, kAddressSpaceBytes};
  setrlimit(RLIMIT_AS, &memory);
  rlimit core{0, 0};  // a crash leaves nothing on disk
  setrlimit(RLIMIT_CORE, &core);
}

// Lines of standard input, each at most kLongestRequestBytes long.
class LineReader {
 public:
  enum class Status { line, tooLong, end };

  Status next(std::string& line) {
    line.clear();
    bool tooLong = false;
    for (;;) {
      const std::size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        if (!tooLong) line.assign(buffer_, 0, newline);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        return tooLong ? Status::tooLong : Status::line;
      }
      scanned_ = buffer_.size();
      if (buffer_.size() > kLongestRequestBytes) {  // drop what came so far, keep reading to the end of line
        tooLong = true;
        buffer_.clear();
        scanned_ = 0;
      }
      char chunk[65536];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Status::end;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  std::string buffer_;
  std::size_t scanned_ = 0;
};

// Writes `out`, a reply with its newline, in full.
bool writeAll(const std::string& out) {
  std::size_t written = 0;
  while (written < out.size()) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + written, out.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The interpreter's interrupt stops scripts only between bytecode instructions; a
// catastrophic regular expression or a built-in walking 2^32 indices never gets there. The
// watchdog answers such a batch with the ordinary time-out reply one second after the time
// limit and ends the process (the program starts a new one), well before the program's own
// kill. `running` holds the number of the batch under way (0 when none); whoever takes it
// from there first, the batch or the watchdog, replies.
std::atomic<std::int64_t> running{0};
std::atomic<std::int64_t> watchDeadlineNs{0};
// Replies of the batch under way, with their newline; written before `running` is set, read
// by the watchdog and the crash handler after.
std::string timeoutReply;
std::string memoryReply;
std::string stackReply;

constexpr std::int64_t kAbandoned = -1;
constexpr auto kWatchdogGrace = std::chrono::milliseconds(1000);
constexpr auto kWatchdogPeriod = std::chrono::milliseconds(50);

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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
  const timespec period{0, std::chrono::nanoseconds(kWatchdogPeriod).count()};
  for (;;) {
    nanosleep(&period, nullptr);
    std::int64_t batch = running.load(std::memory_order_acquire);
    if (batch <= 0 || nowNs() < watchDeadlineNs.load(std::memory_order_relaxed)) continue;
    // Succeeds only if that same batch is still running: the deadline read was its own.
    if (running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
      writeAll(kelvora::sandboxMemoryRefused() ? memoryReply : timeoutReply);
      _exit(0);
    }
  }
  return nullptr;
}

// The stack the interpreter runs on: its lowest bytes are the guard.
char* stackGuard = nullptr;

bool inStackGuard(const void* address) {
  const char* a = static_cast<const char*>(address);
  return stackGuard && a >= stackGuard && a < stackGuard + kStackGuardBytes;
}

// A fatal signal in the batch under way. After a refused allocation it is one of the
// interpreter's out-of-memory faults, and a fault in the stack guard is a recursion that
// went past the checks: both are answered as the errors they are, and the process ends.
// Anything else is left to end the process as a crash (the handler was reset on entry).
void onFatalSignal(int signal, siginfo_t* info, void*) {
  std::int64_t batch = running.load(std::memory_order_acquire);
  if (batch <= 0) return;
  const std::string* reply = nullptr;
  if (kelvora::sandboxMemoryRefused())
    reply = &memoryReply;
  else if ((signal == SIGSEGV || signal == SIGBUS) && inStackGuard(info->si_addr))
    reply = &stackReply;
  if (!reply) return;
  if (running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
    writeAll(*reply);
    _exit(0);
  }
  for (;;) pause();  // the watchdog has answered and is ending the process
}

void installFatalSignalHandler() {
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

std::string failureLine(std::int64_t id, std::string_view interpreterText) {
  const kelvora::SandboxFailure failure = kelvora::classifyInterpreterFailure(interpreterText);
  return kelvora::sandboxReplyLine(id, kelvora::failedBatch(failure.kind, failure.message)) + '\n';
}

std::string runWatched(const kelvora::SandboxRequest& request, std::int64_t batch) {
  timeoutReply = failureLine(request.id, "interrupted");
  memoryReply = failureLine(request.id, "out of memory");
  stackReply = failureLine(request.id, "stack overflow");
  const auto limit = std::chrono::milliseconds(kelvora::kSandboxLimits.cpuMs) + kWatchdogGrace;
  watchDeadlineNs.store(nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count(),
                        std::memory_order_relaxed);
  running.store(batch, std::memory_order_release);
  std::string reply;
  try {
    reply = kelvora::sandboxReplyLine(request.id, kelvora::runSandboxBatch(request.code, request.items));
  } catch (const std::exception& e) {
    const kelvora::SandboxFailure failure = kelvora::unexpectedFailure(e);
    reply = kelvora::sandboxReplyLine(request.id, kelvora::failedBatch(failure.kind, failure.message));
  }
  std::int64_t expected = batch;
  if (!running.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
    for (;;) pause();  // the watchdog has answered and is ending the process
  }
  return reply;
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

  LineReader reader;
  std::string line;
  std::int64_t batch = 0;
  for (;;) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::end) break;
    std::string reply;
    bool ending = false;
    if (const auto request =
            kelvora::takeSandboxRequest(line, status == LineReader::Status::tooLong, reply)) {
      reply = runWatched(*request, ++batch);
      ending = kelvora::sandboxMemoryRefused();
    }
    reply += '\n';
    if (!writeAll(reply) || ending) break;
  }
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
