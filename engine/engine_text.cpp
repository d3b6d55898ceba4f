/*
 * Formats doubles as French text independently of the locale: plainNumber writes the digits with
 * std::to_chars, and groupedNumber inserts separators into that text.
 */
#include "engine/engine_text.h"

#include <charconv>
#include <cmath>

namespace kelvora {

std::string plainNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+∞" : "-∞";
  char buffer[64];
  std::to_chars_result result{};
  // Whole values below 1e15 use fixed form, because the shortest form of 100000 would be 1e+05.
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  else
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text == "-0") text = "0";
  for (auto& c : text)
    if (c == '.') c = ',';
  return text;
}

std::string groupedNumber(double value) {
  const std::string text = plainNumber(value);
  size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // A text with an exponent, such as 1,5e+20, is left ungrouped.
  if (text.find('e') != std::string::npos) return text;
  std::string grouped = text.substr(0, start);
  for (size_t i = start; i < end; ++i) {
    grouped += text[i];
    // Digits still to come: in 1234567 a separator follows the 1 and the 4.
    const size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) grouped += "\u202F";
  }
  grouped += text.substr(end);
  return grouped;
}

}  // namespace kelvora
