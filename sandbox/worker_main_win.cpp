// kelvora-sandbox on Windows: the same helper process as worker_main.cpp (one JSON request per
// line on standard input, one reply per line on standard output), with the system's own means:
// a Job Object and a low integrity level for the confinement, a vectored exception handler for
// the faults of a batch, a thread whose stack is reserved at its creation.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "sandbox/batch_runner.h"
#include "sandbox/confinement.h"
#include "sandbox/failure_classification.h"
#include "sandbox/protocol.h"
#include "sandbox/request_protocol.h"

namespace {

// The interpreter checks its 512 KiB stack limit at calls, but some built-ins recurse in C
// without checking (JSON.stringify walking a deeply nested list): its thread has the
// interpreter's limit plus room for the C frames below the last check; past that the system
// raises a stack overflow, answered as the stack error.
constexpr SIZE_T kThreadStackBytes = 4 * kelvora::kSandboxLimits.stackBytes;
// Kept for the exception handler once the stack is the thing that ran out.
constexpr ULONG kHandlerStackBytes = 64 << 10;
// Longer than any request the program sends (64 KiB of code, 8 Mi UTF-16 units of items).
constexpr std::size_t kLongestRequestBytes = std::size_t(40) << 20;

HANDLE input = INVALID_HANDLE_VALUE;
HANDLE output = INVALID_HANDLE_VALUE;

[[noreturn]] void endProcess() {
  // No destructor, no handler of any library: the interpreter's heap may be damaged.
  TerminateProcess(GetCurrentProcess(), 0);
  for (;;) Sleep(INFINITE);
}

// Lines of standard input, each at most kLongestRequestBytes long (bytes as they come: no
// translation of line ends).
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
      if (buffer_.size() > kLongestRequestBytes) {
        tooLong = true;
        buffer_.clear();
        scanned_ = 0;
      }
      char chunk[65536];
      DWORD n = 0;
      if (!ReadFile(input, chunk, sizeof chunk, &n, nullptr) || n == 0) return Status::end;
      buffer_.append(chunk, n);
    }
  }

 private:
  std::string buffer_;
  std::size_t scanned_ = 0;
};

bool writeAll(const std::string& out) {
  std::size_t written = 0;
  while (written < out.size()) {
    DWORD n = 0;
    const DWORD ask = DWORD(std::min<std::size_t>(out.size() - written, 1 << 20));
    if (!WriteFile(output, out.data() + written, ask, &n, nullptr) || n == 0) return false;
    written += n;
  }
  return true;
}

// See worker_main.cpp: whoever takes `running` from the batch number first, the batch, the
// watchdog or the exception handler, replies.
std::atomic<std::int64_t> running{0};
std::atomic<std::int64_t> watchDeadlineNs{0};
std::string timeoutReply;
std::string memoryReply;
std::string stackReply;

constexpr std::int64_t kAbandoned = -1;
constexpr auto kWatchdogGrace = std::chrono::milliseconds(1000);
constexpr DWORD kWatchdogPeriodMs = 50;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

DWORD WINAPI watch(void*) {
  for (;;) {
    Sleep(kWatchdogPeriodMs);
    std::int64_t batch = running.load(std::memory_order_acquire);
    if (batch <= 0 || nowNs() < watchDeadlineNs.load(std::memory_order_relaxed)) continue;
    if (running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
      writeAll(kelvora::sandboxMemoryRefused() ? memoryReply : timeoutReply);
      endProcess();
    }
  }
}

// Answers the batch under way with `reply` and ends the process, or waits for the end that the
// watchdog is already bringing.
[[noreturn]] void answerFault(const std::string& reply) {
  std::int64_t batch = running.load(std::memory_order_acquire);
  if (batch > 0 && running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
    writeAll(reply);
    endProcess();
  }
  for (;;) Sleep(INFINITE);
}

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
  if (!isFault(code) || running.load(std::memory_order_acquire) <= 0) return EXCEPTION_CONTINUE_SEARCH;
  if (kelvora::sandboxMemoryRefused()) answerFault(memoryReply);
  if (code == EXCEPTION_STACK_OVERFLOW) answerFault(stackReply);
  return EXCEPTION_CONTINUE_SEARCH;
}

// abort() after a refused allocation is an out-of-memory fault too.
void onAbort(int) {
  if (running.load(std::memory_order_acquire) > 0 && kelvora::sandboxMemoryRefused()) answerFault(memoryReply);
  endProcess();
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
    reply = kelvora::sandboxReplyLine(
        request.id,
        kelvora::failedBatch("internal", std::string("Erreur interne du bac à sable : ") + e.what()));
  }
  std::int64_t expected = batch;
  if (!running.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
    for (;;) Sleep(INFINITE);  // the watchdog has answered and is ending the process
  }
  return reply;
}

DWORD WINAPI serve(void*) {
  ULONG guarantee = kHandlerStackBytes;
  SetThreadStackGuarantee(&guarantee);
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
    endProcess();
  }
  ResumeThread(server);
  WaitForSingleObject(server, INFINITE);
  endProcess();
}
