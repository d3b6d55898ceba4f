#include "interface/shell/core/json_text.h"

#include <cmath>
#include <vector>

#include "interface/shell/core/number_text.h"

namespace kelvora {

void appendJsonString(std::string& out, std::string_view utf8) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (unsigned char c : utf8) {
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
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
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
std::string writeJson(const Json& value) {
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::string out;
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
  return out;
}

QString writeJsonText(const Json& value) { return QString::fromStdString(writeJson(value)); }

}  // namespace kelvora
