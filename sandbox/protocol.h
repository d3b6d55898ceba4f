// The limits of the script sandbox, shared by the worker process and the client that
// drives it, and the one way both sides measure a text against them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora {

struct SandboxLimits {
  std::size_t memoryBytes = 33554432;  // interpreter memory per batch (32 MiB)
  std::size_t stackBytes = 524288;     // interpreter stack (512 KiB)
  int cpuMs = 3000;                    // time per batch, from the interpreter's creation
  std::size_t codeBytes = 65536;       // largest code, in UTF-8 bytes
  std::size_t inputBytes = 8388608;    // largest JSON text of a batch's items, UTF-16 units
  std::size_t outputBytes = 8388608;   // largest JSON text of a batch's results, UTF-16 units
  std::size_t outputLength = 4096;     // largest list returned for one item
  std::size_t logs = 50;               // most log lines kept per batch
};

inline constexpr SandboxLimits kSandboxLimits{};

// Items per request: large enough to amortise a fresh interpreter, small enough to stay
// under the time and size limits for ordinary tables.
inline constexpr std::size_t kSandboxBatchSize = 500;

// The client kills a worker that has not answered a request after this long.
inline constexpr int kSandboxKillMs = kSandboxLimits.cpuMs + 4000;

// Length in UTF-16 code units of UTF-8 text: one unit per sequence, two for the four-byte
// sequences (characters outside the Basic Multilingual Plane).
inline std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte or ASCII starts a sequence
    if (c >= 0xF0) ++units;           // four-byte sequence: a surrogate pair
  }
  return units;
}

// Longest error text of an item or a batch, in UTF-16 code units: a script may throw a
// message of any length, and the learner reads a sentence, not a file.
inline constexpr std::size_t kErrorTextUnits = 500;

// The first `units` UTF-16 code units of UTF-8 text, as utf16Length counts them, cut only
// where a sequence starts (so never inside a character), followed by "…" when something was
// cut.
inline std::string cutText(std::string_view utf8, std::size_t units = kErrorTextUnits) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // inside the sequence already counted
    const std::size_t width = c >= 0xF0 ? 2 : 1;
    if (kept + width > units) return std::string(utf8.substr(0, i)) + "…";
    kept += width;
  }
  return std::string(utf8);
}

}  // namespace kelvora
