#include "sandbox/worker_loop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "sandbox/batch_runner.h"
#include "sandbox/failure_classification.h"
#include "sandbox/protocol.h"
#include "sandbox/request_protocol.h"

namespace kelvora {

namespace {

// Longer than any request the program sends (64 KiB of code, 8 Mi UTF-16 units of items).
constexpr std::size_t kLongestRequestBytes = std::size_t(40) << 20;

constexpr std::int64_t kAbandoned = -1;
constexpr auto kWatchdogGrace = std::chrono::milliseconds(1000);
constexpr auto kWatchdogPeriod = std::chrono::milliseconds(50);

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
      if (buffer_.size() > kLongestRequestBytes) {  // drop what came so far, keep reading to the end of line
        tooLong = true;
        buffer_.clear();
        scanned_ = 0;
      }
      char chunk[65536];
      const std::size_t n = readInput(chunk, sizeof chunk);
      if (n == 0) return Status::end;
      buffer_.append(chunk, n);
    }
  }

 private:
  std::string buffer_;
  std::size_t scanned_ = 0;
};

bool writeLine(const std::string& line) { return writeOutput(line.data(), line.size()); }

// `running` holds the number of the batch under way (0 when none); whoever takes it from
// there first, the batch, the watchdog or the fault handler, replies.
std::atomic<std::int64_t> running{0};
std::atomic<std::int64_t> watchDeadlineNs{0};
// Replies of the batch under way, with their newline; written before `running` is set, read
// by the watchdog and the fault handler after.
std::string timeoutReply;
std::string memoryReply;
std::string stackReply;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The watchdog or a fault handler has answered and is ending the process.
[[noreturn]] void awaitTheEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::string failureLine(std::int64_t id, std::string_view interpreterText) {
  const SandboxFailure failure = classifyInterpreterFailure(interpreterText);
  return sandboxReplyLine(id, failedBatch(failure.kind, failure.message)) + '\n';
}

std::string runWatched(const SandboxRequest& request, std::int64_t batch) {
  timeoutReply = failureLine(request.id, "interrupted");
  memoryReply = failureLine(request.id, "out of memory");
  stackReply = failureLine(request.id, "stack overflow");
  const auto limit = std::chrono::milliseconds(kSandboxLimits.cpuMs) + kWatchdogGrace;
  watchDeadlineNs.store(nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count(),
                        std::memory_order_relaxed);
  running.store(batch, std::memory_order_release);
  std::string reply;
  try {
    reply = sandboxReplyLine(request.id, runSandboxBatch(request.code, request.items));
  } catch (const std::exception& e) {
    const SandboxFailure failure = unexpectedFailure(e);
    reply = sandboxReplyLine(request.id, failedBatch(failure.kind, failure.message));
  }
  std::int64_t expected = batch;
  if (!running.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) awaitTheEnd();
  return reply;
}

}  // namespace

void serveRequests() {
  LineReader reader;
  std::string line;
  std::int64_t batch = 0;
  for (;;) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::end) break;
    std::string reply;
    bool ending = false;
    if (const auto request = takeSandboxRequest(line, status == LineReader::Status::tooLong, reply)) {
      reply = runWatched(*request, ++batch);
      ending = sandboxMemoryRefused();
    }
    reply += '\n';
    if (!writeLine(reply) || ending) break;
  }
}

void watchBatches() {
  for (;;) {
    std::this_thread::sleep_for(kWatchdogPeriod);
    std::int64_t batch = running.load(std::memory_order_acquire);
    if (batch <= 0 || nowNs() < watchDeadlineNs.load(std::memory_order_relaxed)) continue;
    // Succeeds only if that same batch is still running: the deadline read was its own.
    if (running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
      writeLine(sandboxMemoryRefused() ? memoryReply : timeoutReply);
      endProcess();
    }
  }
}

bool batchUnderWay() { return running.load(std::memory_order_acquire) > 0; }

void answerFault(BatchFault fault) {
  std::int64_t batch = running.load(std::memory_order_acquire);
  if (batch > 0 && running.compare_exchange_strong(batch, kAbandoned, std::memory_order_acq_rel)) {
    writeLine(fault == BatchFault::memory ? memoryReply : stackReply);
    endProcess();
  }
  awaitTheEnd();
}

}  // namespace kelvora
