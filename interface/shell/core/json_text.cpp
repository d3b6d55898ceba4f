#include "interface/shell/core/json_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "interface/shell/core/number_text.h"
#include "interface/shell/core/sha256.h"

namespace kelvora {

namespace {

// Bytes written as they are inside a JSON string: all but the quote, the backslash and the
// control characters.
constexpr std::array<bool, 256> verbatimTable() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x100; ++c) table[size_t(c)] = c != '"' && c != '\\';
  return table;
}
constexpr std::array<bool, 256> kVerbatim = verbatimTable();

void appendEscapedBody(std::string& out, std::string_view utf8) {
  static const char* hex = "0123456789abcdef";
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  while (p < end) {
    // Runs of plain bytes are copied in one piece: a dataset's text is mostly such runs.
    const char* run = p;
    while (p < end && kVerbatim[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  appendEscapedBody(out, utf8);
  out += '"';
}

void appendJsonString(std::string& out, QStringView text) {
  // Converted a slice at a time, so that a long text never exists twice in full; a slice never
  // ends between the two halves of a surrogate pair.
  constexpr qsizetype slice = 1 << 16;
  out += '"';
  for (qsizetype at = 0; at < text.size();) {
    qsizetype n = std::min(slice, text.size() - at);
    if (at + n < text.size() && text[at + n - 1].isHighSurrogate()) --n;
    const QByteArray bytes = text.mid(at, n).toUtf8();
    appendEscapedBody(out, std::string_view(bytes.constData(), size_t(bytes.size())));
    at += n;
  }
  out += '"';
}

size_t jsonStringLength(QStringView text) {
  size_t length = 2;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      length += 2;
    else if (c < 0x20)
      length += 6;
    else if (c < 0x80)
      length += 1;
    else if (c < 0x800)
      length += 2;
    else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
             QChar::isLowSurrogate(text[i + 1].unicode())) {
      length += 4;
      ++i;
    } else
      length += 3;
  }
  return length;
}

void appendJsonStringSingleByte(std::string& out, QByteArrayView bytes, const char16_t (&high)[32]) {
  // A slice at a time, converted to UTF-8 and escaped.
  constexpr qsizetype slice = 1 << 16;
  std::string utf8;
  out += '"';
  for (qsizetype at = 0; at < bytes.size(); at += slice) {
    utf8.clear();
    appendSingleByteAsUtf8(utf8, bytes.sliced(at, std::min(slice, bytes.size() - at)), high);
    appendEscapedBody(out, utf8);
  }
  out += '"';
}

size_t jsonStringLengthSingleByte(QByteArrayView bytes, const char16_t (&high)[32]) {
  size_t length = 2;
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    const char16_t c = (b & 0xE0) == 0x80 ? high[b - 0x80] : char16_t(b);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      length += 2;
    else if (c < 0x20)
      length += 6;
    else
      length += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  }
  return length;
}

namespace {

void writeScalar(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      break;
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? canonicalNumberUtf8(d) : "null";
      break;
    }
    case Json::value_t::string:
      appendJsonString(out, v.get_ref<const std::string&>());
      break;
    default:  // null, discarded, binary
      out += "null";
      break;
  }
}

}  // namespace

// Lists and records are walked with a stack of our own rather than by recursion: a value
// typed by a learner may be nested far deeper than the thread's stack would allow.
void appendJson(std::string& out, const Json& value) {
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Open> open;
  const Json* pending = &value;
  for (;;) {
    if (pending) {
      if (pending->is_structured()) {
        out += pending->is_array() ? '[' : '{';
        open.push_back({pending, pending->cbegin()});
      } else {
        writeScalar(out, *pending);
      }
      pending = nullptr;
    }
    if (open.empty()) break;
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_array() ? ']' : '}';
      open.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    if (top.container->is_object()) {
      appendJsonString(out, top.next.key());
      out += ':';
    }
    pending = &*top.next;
    ++top.next;
  }
}

std::string writeJson(const Json& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

QString writeJsonText(const Json& value) { return QString::fromStdString(writeJson(value)); }

}  // namespace kelvora
