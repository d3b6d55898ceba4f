#include "interface/shell/core/json_walk.h"

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "base/large_pages.h"

namespace kelvora {

namespace {

// Room made for the members of the top-level object and of the records directly in it.
constexpr size_t kTopMembers = 32;

// Bytes that stand for themselves inside a string: printable ASCII but the quote and the
// backslash. Everything else needs a closer look.
constexpr std::array<bool, 256> plainTable() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[size_t(c)] = c != '"' && c != '\\';
  return table;
}
constexpr std::array<bool, 256> kPlain = plainTable();

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" at p (p at the 'u'), or -1 when the four digits are not there.
int escapedUnit(const char* p, const char* end) {
  if (end - p < 5) return -1;
  int unit = 0;
  for (int i = 1; i <= 4; ++i) {
    const int digit = hexValue(p[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Length of the UTF-8 sequence starting at p, or 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF are refused, as nlohmann's lexer does).
int sequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  int extra;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (end - p <= extra) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i <= extra; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return extra + 1;
}

void appendUtf8(std::string& out, int unit) {
  if (unit < 0x80) {
    out += char(unit);
  } else if (unit < 0x800) {
    out += char(0xC0 | (unit >> 6));
    out += char(0x80 | (unit & 0x3F));
  } else {
    out += char(0xE0 | (unit >> 12));
    out += char(0x80 | ((unit >> 6) & 0x3F));
    out += char(0x80 | (unit & 0x3F));
  }
}

class Walker {
 public:
  Walker(std::string_view text, JsonHandler& handler, int stringLevels)
      : p_(text.data()), end_(text.data() + text.size()), handler_(handler), stringLevels_(stringLevels) {}

  bool run() {
    // Containers still open: true for an object.
    std::vector<bool> open;
    for (;;) {
      // A value.
      skipSpace();
      if (p_ == end_) return false;
      switch (*p_) {
        case '{':
          ++p_;
          if (!handler_.start_object(std::size_t(-1))) return false;
          skipSpace();
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            if (!handler_.end_object()) return false;
            break;
          }
          open.push_back(true);
          if (!memberKey(int(open.size()))) return false;
          continue;
        case '[':
          ++p_;
          if (!handler_.start_array(std::size_t(-1))) return false;
          skipSpace();
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            if (!handler_.end_array()) return false;
            break;
          }
          open.push_back(false);
          continue;
        case '"': {
          std::string value;
          if (!string(value, int(open.size()) <= stringLevels_) || !handler_.string(value)) return false;
          break;
        }
        case 't':
          if (!literal("true") || !handler_.boolean(true)) return false;
          break;
        case 'f':
          if (!literal("false") || !handler_.boolean(false)) return false;
          break;
        case 'n':
          if (!literal("null") || !handler_.null()) return false;
          break;
        default:
          if (!number()) return false;
          break;
      }
      // After a value: close what ends here, or go on to the next element.
      for (;;) {
        skipSpace();
        if (open.empty()) return p_ == end_;
        if (p_ == end_) return false;
        const char c = *p_++;
        if (c == ',') {
          if (open.back()) {
            skipSpace();
            if (!memberKey(int(open.size()))) return false;
          }
          break;
        }
        if (c == (open.back() ? '}' : ']')) {
          const bool object = open.back();
          open.pop_back();
          if (!(object ? handler_.end_object() : handler_.end_array())) return false;
          continue;
        }
        return false;
      }
    }
  }

 private:
  const char* p_;
  const char* const end_;
  JsonHandler& handler_;
  const int stringLevels_;

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
    p_ += word.size();
    return true;
  }

  // `"key"` then `:`, with the white space around the colon; `level` counts the containers
  // around the member, its own object included.
  bool memberKey(int level) {
    if (p_ == end_ || *p_ != '"') return false;
    std::string key;
    if (!string(key, level <= stringLevels_) || !handler_.key(key)) return false;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  // The string at p_ (its opening quote). A first pass checks it and finds its end; the
  // second copies it whole, or run by run between escapes, when it is kept.
  bool string(std::string& out, bool keep) {
    bool escapes = false;
    const char* const first = p_ + 1;
    const char* const last = stringEnd(&escapes);
    if (!last) return false;
    p_ = last + 1;
    out.clear();
    if (!keep) return true;
    out.reserve(size_t(last - first));
    preferLargePages(out.data(), out.capacity());
    if (!escapes) {
      out.assign(first, last);
      return true;
    }
    unescape(first, last, out);
    return true;
  }

  // The closing quote of the string at p_, or null when the string is not valid JSON; whether it
  // holds escapes.
  const char* stringEnd(bool* escapes) const {
    const auto* p = reinterpret_cast<const unsigned char*>(p_ + 1);
    const auto* const end = reinterpret_cast<const unsigned char*>(end_);
    for (;;) {
      while (p < end && kPlain[*p]) ++p;
      if (p == end) return nullptr;
      const unsigned char c = *p;
      if (c == '"') return reinterpret_cast<const char*>(p);
      if (c == '\\') {
        *escapes = true;
        if (end - p < 2) return nullptr;
        switch (p[1]) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            p += 2;
            break;
          case 'u': {
            // Surrogate pairs are left to nlohmann.
            const int unit = escapedUnit(reinterpret_cast<const char*>(p + 1), end_);
            if (unit < 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return nullptr;
            p += 6;
            break;
          }
          default:
            return nullptr;
        }
        continue;
      }
      if (c < 0x20) return nullptr;
      const int length = sequenceLength(p, end);
      if (length == 0) return nullptr;
      p += length;
    }
  }

  // The text of a string between its quotes with its escapes decoded (appended to out).
  static void unescape(const char* first, const char* last, std::string& out) {
    for (const char* q = first; q < last;) {
      const char* slash = static_cast<const char*>(std::memchr(q, '\\', size_t(last - q)));
      if (!slash) slash = last;
      out.append(q, slash);
      if (slash == last) break;
      const char e = slash[1];
      q = slash + 2;
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          appendUtf8(out, escapedUnit(slash + 1, last));
          q = slash + 6;
          break;
        default:  // '"', '\\', '/'
          out += e;
          break;
      }
    }
  }

  bool digits() {
    const char* from = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ > from;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, typed as nlohmann types it: unsigned without
  // a sign, integer with one, a double with a fraction or an exponent.
  bool number() {
    const char* const start = p_;
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      digits();
    } else {
      return false;
    }
    bool real = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      real = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      real = true;
    }
    if (!real && negative) {
      std::int64_t value = 0;
      const auto [at, error] = std::from_chars(start, p_, value);
      if (error != std::errc() || at != p_) return false;
      return handler_.number_integer(value);
    }
    if (!real) {
      std::uint64_t value = 0;
      const auto [at, error] = std::from_chars(start, p_, value);
      if (error != std::errc() || at != p_) return false;
      return handler_.number_unsigned(value);
    }
    double value = 0;
    const auto [at, error] = std::from_chars(start, p_, value);
    if (error != std::errc() || at != p_) return false;
    const std::string token(start, p_);
    return handler_.number_float(value, token);
  }
};

}  // namespace

bool walkJson(std::string_view text, JsonHandler& handler, int stringLevels) {
  return Walker(text, handler, stringLevels).run();
}

bool JsonTreeBuilder::key(string_t& k) {
  // A few members are looked through; past them, each key's position is kept in a hash map. A
  // repeated key keeps its first place and takes the later value, as the tree's own lookup does.
  constexpr size_t kLookedThrough = 16;
  auto& object = *open_.back()->get_ptr<Json::object_t*>();
  auto& keys = keys_.back();
  if (!keys) {
    if (object.size() < kLookedThrough) {
      member_ = &object[std::move(k)];
      return true;
    }
    keys = std::make_unique<std::unordered_map<std::string, size_t>>();
    keys->reserve(object.size() * 2);
    for (size_t i = 0; i < object.size(); ++i) keys->emplace((object.begin() + ptrdiff_t(i))->first, i);
  }
  const auto [at, inserted] = keys->try_emplace(k, object.size());
  if (!inserted) {
    member_ = &(object.begin() + ptrdiff_t(at->second))->second;
    return true;
  }
  object.emplace_back(std::move(k), Json());
  member_ = &object.back().second;
  return true;
}

Json* JsonTreeBuilder::add(Json value) {
  if (open_.empty()) {
    result_ = std::move(value);
    return &result_;
  }
  Json& container = *open_.back();
  if (container.is_array()) {
    container.push_back(std::move(value));
    return &container.back();
  }
  *member_ = std::move(value);
  return member_;
}

bool JsonTreeBuilder::open(Json::value_t type) {
  if (int(open_.size()) >= maxDepth_) return false;
  Json* container = add(Json(type));
  // An object's members live in a vector of pairs with a constant key, which grows by copying
  // them: a document's top records, one of which holds the whole data text, get room at once.
  if (type == Json::value_t::object && open_.size() < 2)
    container->get_ptr<Json::object_t*>()->reserve(kTopMembers);
  open_.push_back(container);
  keys_.emplace_back();
  return true;
}

bool JsonTreeBuilder::close() {
  open_.pop_back();
  keys_.pop_back();
  return true;
}

}  // namespace kelvora
