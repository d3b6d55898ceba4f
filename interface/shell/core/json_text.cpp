#include "interface/shell/core/json_text.h"

#include "interface/shell/core/number_text.h"

#include <cmath>

namespace kelvora {

void appendJsonString(std::string& out, std::string_view utf8) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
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

void write(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      break;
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
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        write(out, it.value());
      }
      out += '}';
      break;
    }
    case Json::value_t::binary:
      out += "null";
      break;
  }
}

}  // namespace

std::string writeJson(const Json& value) {
  std::string out;
  write(out, value);
  return out;
}

QString writeJsonText(const Json& value) { return QString::fromStdString(writeJson(value)); }

}  // namespace kelvora
