// kelvora-sandbox: the helper process that runs learners' transforms. It reads one JSON
// request per line on its standard input and writes one JSON reply per line on its standard
// output; it opens nothing else. The program kills it when it stops answering, and starts a
// new one for the next call.
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "sandbox/batch_runner.h"
#include "sandbox/failure_classification.h"
#include "sandbox/request_handler.h"
#include "sandbox/protocol.h"

namespace {

// An operating-system cap on the whole process, far above the interpreter's own 32 MiB so
// that the interpreter's limit answers first; it only stops what escapes that limit.
constexpr rlim_t kAddressSpaceBytes = rlim_t(1) << 30;
// The interpreter's 512 KiB stack limit sits far below the stack of the thread it runs on.
constexpr std::size_t kThreadStackBytes = std::size_t(16) << 20;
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
std::string timeoutReply;  // with its newline; written before `running` is set, read by the watchdog after

constexpr std::int64_t kAbandoned = -1;
constexpr auto kWatchdogGrace = std::chrono::milliseconds(1000);
constexpr auto kWatchdogPeriod = std::chrono::milliseconds(50);

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void* watch(void*) {
  const timespec period{0, std::chrono::nanoseconds(kWatchdogPeriod).count()};
  for (;;) {
    nanosleep(&period, nullptr);
    std::int64_t batch = running.load(std::memory_order_acquire);
    if (batch <= 0 || nowNs() < watchDeadlineNs.load(std::memory_order_relaxed)) continue;
    // Succeeds only if that same batch is still running: the deadline read was its own.
    if (running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
      writeAll(timeoutReply);
      _exit(0);
    }
  }
  return nullptr;
}

std::string runWatched(const kelvora::SandboxRequest& request, std::int64_t batch) {
  const kelvora::SandboxFailure timeout = kelvora::classifyInterpreterFailure("interrupted");
  timeoutReply =
      kelvora::sandboxReplyLine(request.id, kelvora::failedBatch(timeout.kind, timeout.message)) + '\n';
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
    for (;;) pause();  // the watchdog has answered and is ending the process
  }
  return reply;
}

void* serve(void*) {
  LineReader reader;
  std::string line;
  std::int64_t batch = 0;
  for (;;) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::end) break;
    std::string reply;
    if (status == LineReader::Status::tooLong) {
      reply = kelvora::sandboxReplyLine(std::nullopt,
                                        kelvora::failedBatch("internal", "Requête trop volumineuse."));
    } else if (std::optional<kelvora::SandboxRequest> request = kelvora::parseSandboxRequest(line)) {
      reply = runWatched(*request, ++batch);
    } else {
      reply = kelvora::unreadableRequestReply();
    }
    reply += '\n';
    if (!writeAll(reply)) break;
  }
  return nullptr;
}

}  // namespace

int main() {
  limitProcess();
  // The interpreter runs on a thread whose stack size is chosen here rather than inherited.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  pthread_t thread;
  pthread_t watchdog;
  if (pthread_create(&watchdog, nullptr, watch, nullptr) != 0 ||
      pthread_create(&thread, &attributes, serve, nullptr) != 0) {
    std::fputs("kelvora-sandbox: impossible de créer le fil d’exécution\n", stderr);
    return 1;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return 0;
}
