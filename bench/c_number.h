// Numbers written and read with a point whatever the C library's locale. Qt's start adopts the
// environment's locale for the C library, and under a French one printf writes "0,5" while
// strtod and sscanf stop at the point of "0.5": the benchmarks' generated tables, their reports
// and the peers' answers go through these instead.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::bench {

// x with `decimals` decimals, rounded like printf's %.*f.
inline std::string fixed(double x, int decimals) {
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string("?");
}

// The shortest text that reads back to x, for a figure of a report.
inline std::string shortest(double x) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, written.ptr);
}

// The double written at the start of `text` (after spaces), or nothing.
inline std::optional<double> readDouble(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc()) return std::nullopt;
  return value;
}

// The words of a line, split at spaces, tabs and line ends.
inline std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r')) ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace kelvora::bench
