// A strict JSON parser (RFC 8259: no comments, no trailing commas, no leading zeros) working
// on the text's own units (Latin-1 bytes or UTF-16), so that strings without escapes cost nothing but a
// slice. It only decides "valid or not": on any fault the reader asks nlohmann's parser, which then gives the
// description and position of the fault that the learner sees.
#include <cmath>
#include <string>

#include "interface/data/cell_value.h"
#include "interface/data/json_records.h"

namespace kelvora::readers {

namespace {

// A stretch of the text as a view in its own form.
QAnyStringView slice(const unsigned char* begin, const unsigned char* end) {
  return QLatin1StringView(reinterpret_cast<const char*>(begin), end - begin);
}
QAnyStringView slice(const char16_t* begin, const char16_t* end) { return QStringView(begin, end); }

// The character of a unit (a compact text's byte, or a UTF-16 unit).
char16_t widen(unsigned char byte) { return DataText::unitOf(byte); }
char16_t widen(char16_t unit) { return unit; }

// Whether a stretch can be handed out as a view (a compact text's bytes 0x80 to 0x9F would be
// misread as Latin-1).
bool viewable(const unsigned char* begin, const unsigned char* end) {
  return !DataText::holdsHighBytes(begin, end - begin);
}
bool viewable(const char16_t*, const char16_t*) { return true; }

template <typename Unit>
class FastJsonParser {
 public:
  FastJsonParser(const Unit* text, qsizetype begin, qsizetype end, RecordBuilder& builder)
      : text_(text), p_(text + begin), end_(text + end), builder_(builder) {}

  bool parse() {
    State state = State::value;
    for (;;) {
      skipWhiteSpace();
      switch (state) {
        case State::value:
          if (!value(&state)) return false;
          continue;
        case State::arrayFirst:
          if (p_ < end_ && *p_ == u']') {
            ++p_;
            builder_.endArray();
            stack_.pop_back();
            state = State::afterValue;
          } else {
            state = State::value;
          }
          continue;
        case State::objectFirst:
          if (p_ < end_ && *p_ == u'}') {
            ++p_;
            builder_.endObject();
            stack_.pop_back();
            state = State::afterValue;
            continue;
          }
          [[fallthrough]];
        case State::objectKey:
          if (!memberKey()) return false;
          state = State::value;
          continue;
        case State::afterValue:
          if (stack_.empty()) return p_ == end_;
          if (!afterValue(&state)) return false;
          continue;
      }
    }
  }

 private:
  enum class State { value, afterValue, objectFirst, objectKey, arrayFirst };

  // The value at p_: a container opens (its first member or element comes next), a scalar goes
  // to the builder.
  bool value(State* state) {
    if (p_ == end_) return false;
    switch (*p_) {
      case u'{':
        ++p_;
        builder_.startObject();
        stack_.push_back(u'{');
        *state = State::objectFirst;
        return true;
      case u'[':
        ++p_;
        builder_.startArray();
        stack_.push_back(u'[');
        *state = State::arrayFirst;
        return true;
      default:
        *state = State::afterValue;
        return scalar();
    }
  }

  bool scalar() {
    switch (*p_) {
      case u'"': {
        JsonString s;
        if (!parseString(&s)) return false;
        builder_.string(s);
        return true;
      }
      case u't':
        if (!literal(u"true")) return false;
        builder_.boolean(true);
        return true;
      case u'f':
        if (!literal(u"false")) return false;
        builder_.boolean(false);
        return true;
      case u'n':
        if (!literal(u"null")) return false;
        builder_.null();
        return true;
      default: {
        double x;
        if (!parseNumber(&x)) return false;
        builder_.number(x);
        return true;
      }
    }
  }

  // A member's key and its colon.
  bool memberKey() {
    JsonString k;
    if (p_ == end_ || *p_ != u'"' || !parseString(&k)) return false;
    builder_.key(utf16Text(k.text, keyBuffer_));
    skipWhiteSpace();
    if (p_ == end_ || *p_ != u':') return false;
    ++p_;
    return true;
  }

  // After a value inside a container: a comma before the next member or element, or the close.
  bool afterValue(State* state) {
    if (p_ == end_) return false;
    const bool inObject = stack_.back() == u'{';
    if (*p_ == u',') {
      ++p_;
      *state = inObject ? State::objectKey : State::value;
      if (inObject) skipWhiteSpace();
      return true;
    }
    if (*p_ != (inObject ? u'}' : u']')) return false;
    ++p_;
    if (inObject)
      builder_.endObject();
    else
      builder_.endArray();
    stack_.pop_back();
    return true;
  }

  void skipWhiteSpace() {
    while (p_ < end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t')) ++p_;
  }

  bool literal(std::u16string_view word) {
    if (end_ - p_ < qsizetype(word.size())) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (char16_t(p_[i]) != word[i]) return false;
    p_ += word.size();
    return true;
  }

  static int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  bool readHex4(char16_t* out) {
    if (end_ - p_ < 4) return false;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(p_[i]);
      if (h < 0) return false;
      v = v * 16 + h;
    }
    p_ += 4;
    *out = char16_t(v);
    return true;
  }

  // p_ on the opening quote. A string without escapes is a slice of the text; with escapes it
  // is decoded into the scratch buffer.
  bool parseString(JsonString* out) {
    const Unit* const start = ++p_;
    while (p_ < end_ && *p_ != u'"' && *p_ != u'\\' && *p_ >= 0x20) ++p_;
    if (p_ == end_ || *p_ < 0x20) return false;
    if (*p_ == u'"' && viewable(start, p_)) {
      *out = JsonString{slice(start, p_), start - text_};
      ++p_;
      return true;
    }
    scratch_.clear();
    for (const Unit* q = start; q < p_; ++q) scratch_.push_back(widen(*q));
    while (p_ < end_) {
      const char16_t c = widen(*p_++);
      if (c == u'"') {
        *out = JsonString{QStringView(scratch_.data(), qsizetype(scratch_.size())), -1};
        return true;
      }
      if (c < 0x20) return false;
      if (c != u'\\') {
        scratch_.push_back(c);
        continue;
      }
      if (p_ == end_) return false;
      switch (*p_++) {
        case u'"':
          scratch_.push_back(u'"');
          break;
        case u'\\':
          scratch_.push_back(u'\\');
          break;
        case u'/':
          scratch_.push_back(u'/');
          break;
        case u'b':
          scratch_.push_back(u'\b');
          break;
        case u'f':
          scratch_.push_back(u'\f');
          break;
        case u'n':
          scratch_.push_back(u'\n');
          break;
        case u'r':
          scratch_.push_back(u'\r');
          break;
        case u't':
          scratch_.push_back(u'\t');
          break;
        case u'u': {
          char16_t unit;
          if (!readHex4(&unit)) return false;
          // Surrogates must come as a proper pair of escapes.
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            char16_t low;
            if (end_ - p_ < 2 || p_[0] != u'\\' || p_[1] != u'u') return false;
            p_ += 2;
            if (!readHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            scratch_.push_back(unit);
            unit = low;
          }
          scratch_.push_back(unit);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, correctly rounded.
  bool parseNumber(double* out) {
    const Unit* const start = p_;
    auto digits = [&] {
      const Unit* from = p_;
      while (p_ < end_ && *p_ >= u'0' && *p_ <= u'9') ++p_;
      return p_ - from;
    };
    if (p_ < end_ && *p_ == u'-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == u'0')
      ++p_;
    else if (digits() == 0)
      return false;
    if (p_ < end_ && *p_ == u'.') {
      ++p_;
      if (digits() == 0) return false;
    }
    if (p_ < end_ && (*p_ == u'e' || *p_ == u'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == u'+' || *p_ == u'-')) ++p_;
      if (digits() == 0) return false;
    }
    // The cell reader's number grammar holds this one, and it rounds correctly.
    const ReadNumber r = readNumberCellText(slice(start, p_));
    // A number beyond the doubles is a fault of the file, as nlohmann's parser says.
    if (r.reading != NumberReading::number || !std::isfinite(r.value)) return false;
    *out = r.value;
    return true;
  }

  const Unit* const text_;
  const Unit* p_;
  const Unit* const end_;
  RecordBuilder& builder_;
  std::u16string stack_;  // '{' or '[' per open container
  std::u16string scratch_;
  Utf16Buffer keyBuffer_;
};

}  // namespace

bool parseJsonFast(const DataText& text, qsizetype begin, qsizetype end, RecordBuilder& builder) {
  builder.startDocument();
  if (text.isCompact()) return FastJsonParser<unsigned char>(text.compactData(), begin, end, builder).parse();
  return FastJsonParser<char16_t>(text.utf16Data(), begin, end, builder).parse();
}

}  // namespace kelvora::readers
