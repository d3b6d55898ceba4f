// The JSON and JSON Lines readers. Records are streamed into the table's cells, never into a
// document tree (a tree of a 50 MiB file costs about ten times the file). The program's own
// strict parser reads the text first; if it finds any fault, the text is read again
// through nlohmann's SAX parser, whose description of the fault the learner sees (and whose
// acceptance is final, should the two ever disagree).
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/data/json_records.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora::readers {

namespace {

// The text (Latin-1 or UTF-16) handed to the parser as UTF-8 bytes, one character at a time. It also
// follows string tokens (a quote opens, an unescaped quote closes), so that when the parser
// reports a string the reader knows where it stood in the text and whether it had escapes.
struct Utf16Source {
  const DataText* source = nullptr;
  const char16_t* text16 = nullptr;
  const unsigned char* text8 = nullptr;  // set instead of text16 for a Latin-1 text
  qsizetype pos = 0;                     // next unit to load
  qsizetype end = 0;
  qsizetype current = 0;      // the character whose bytes are being handed out
  qsizetype currentByte = 0;  // UTF-8 offset of its first byte from the start of the document
  unsigned char bytes[4] = {};
  int count = 0;
  int index = 0;

  bool inString = false;
  bool escaped = false;
  bool hasEscape = false;
  qsizetype stringStart = 0;
  qsizetype lastStringStart = -1;  // position of the opening quote of the last string token
  qsizetype lastStringEnd = -1;    // position of its closing quote
  bool lastHasEscape = false;

  char16_t at(qsizetype i) const { return text8 ? DataText::unitOf(text8[i]) : text16[i]; }

  void reset(const DataText& t, qsizetype from, qsizetype to) {
    *this = Utf16Source();
    source = &t;
    if (t.isCompact())
      text8 = t.compactData();
    else
      text16 = t.utf16Data();
    pos = from;
    end = to;
    start = from;
    load();
  }

  void load() {
    currentByte += count;
    index = 0;
    if (pos >= end) {
      count = 0;
      current = end;
      return;
    }
    current = pos;
    char32_t c = at(pos++);
    if (c >= 0xD800 && c <= 0xDBFF && pos < end && at(pos) >= 0xDC00 && at(pos) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (at(pos++) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate cannot be written in UTF-8
    }
    if (c < 0x80) {
      bytes[0] = (unsigned char)c;
      count = 1;
      if (inString) {
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = hasEscape = true;
        else if (c == '"') {
          inString = false;
          lastStringStart = stringStart;
          lastStringEnd = current;
          lastHasEscape = hasEscape;
        }
      } else if (c == '"') {
        inString = true;
        escaped = hasEscape = false;
        stringStart = current;
      }
    } else if (c < 0x800) {
      bytes[0] = (unsigned char)(0xC0 | (c >> 6));
      bytes[1] = (unsigned char)(0x80 | (c & 0x3F));
      count = 2;
      escaped = false;
    } else if (c < 0x10000) {
      bytes[0] = (unsigned char)(0xE0 | (c >> 12));
      bytes[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = (unsigned char)(0x80 | (c & 0x3F));
      count = 3;
      escaped = false;
    } else {
      bytes[0] = (unsigned char)(0xF0 | (c >> 18));
      bytes[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = (unsigned char)(0x80 | (c & 0x3F));
      count = 4;
      escaped = false;
    }
  }

  // The text position of the character holding the given UTF-8 offset (the parser counts
  // bytes; the learner's editor counts characters). The parser is never more than a
  // character or two behind the source.
  qsizetype positionOfByte(qsizetype byte) const {
    qsizetype at = current;
    qsizetype atByte = currentByte;
    while (at > start && atByte > byte) {
      const char16_t c = this->at(at - 1);
      if (c >= 0xDC00 && c <= 0xDFFF && at - 1 > start && this->at(at - 2) >= 0xD800 &&
          this->at(at - 2) <= 0xDBFF) {
        at -= 2;
        atByte -= 4;
      } else {
        at -= 1;
        atByte -= c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      }
    }
    return at;
  }
  qsizetype start = 0;
};

class Utf8Iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  Utf8Iterator() = default;  // the end
  explicit Utf8Iterator(Utf16Source* source) : source_(source) {}

  char operator*() const { return char(source_->bytes[source_->index]); }
  Utf8Iterator& operator++() {
    if (++source_->index >= source_->count) source_->load();
    return *this;
  }
  Utf8Iterator operator++(int) {
    Utf8Iterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Utf8Iterator& other) const { return atEnd() == other.atEnd(); }

 private:
  bool atEnd() const { return source_ == nullptr || source_->count == 0; }
  Utf16Source* source_ = nullptr;
};

// Appends UTF-8 text (valid: the parser checked it) as UTF-16.
void appendUtf16(std::u16string& out, const std::string& utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    char32_t c = *p++;
    if (c >= 0xF0) {
      c = ((c & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    } else if (c >= 0xE0) {
      c = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (c >= 0xC0) {
      c = ((c & 0x1F) << 6) | (p[0] & 0x3F);
      p += 1;
    }
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
}

// nlohmann's SAX events passed on to the record builder.
class NlohmannEvents {
 public:
  NlohmannEvents(Utf16Source& source, RecordBuilder& builder) : source_(source), builder_(builder) {}

  bool null() { return builder_.null(), true; }
  bool boolean(bool b) { return builder_.boolean(b), true; }
  bool number_integer(std::int64_t x) { return builder_.number(double(x)), true; }
  bool number_unsigned(std::uint64_t x) { return builder_.number(double(x)), true; }
  bool number_float(double x, const std::string&) { return builder_.number(x), true; }
  bool string(std::string& value) {
    scratch_.clear();
    appendUtf16(scratch_, value);
    const QStringView text(scratch_.data(), qsizetype(scratch_.size()));
    // Without escapes the string stands verbatim between its quotes in the text.
    const qsizetype length = source_.lastStringEnd - source_.lastStringStart - 1;
    // (A compact text's stretch that Latin-1 would misread is taken decoded instead.)
    if (!source_.lastHasEscape && source_.lastStringStart >= 0 && length == text.size() &&
        !(source_.text8 && DataText::holdsHighBytes(source_.text8 + source_.lastStringStart + 1, length)))
      builder_.string(JsonString{source_.source->rawMid(source_.lastStringStart + 1, length),
                                 source_.lastStringStart + 1});
    else
      builder_.string(JsonString{text, -1});
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return builder_.startObject(), true; }
  bool key(std::string& k) {
    scratch_.clear();
    appendUtf16(scratch_, k);
    builder_.key(QStringView(scratch_.data(), qsizetype(scratch_.size())));
    return true;
  }
  bool end_object() { return builder_.endObject(), true; }
  bool start_array(std::size_t) { return builder_.startArray(), true; }
  bool end_array() { return builder_.endArray(), true; }
  bool parse_error(std::size_t bytesRead, const std::string&, const nlohmann::detail::exception& error) {
    fault_ = QString::fromUtf8(error.what());
    faultAt_ = source_.positionOfByte(qsizetype(bytesRead) - 1);
    return false;
  }

  // The parser's description of the fault, without its exception tag and byte position.
  QString fault() const {
    QString d = fault_;
    if (d.startsWith(u'[')) {
      const qsizetype close = d.indexOf(u"] ");
      if (close > 0) d = d.mid(close + 2);
    }
    const qsizetype colon = d.indexOf(u": ");
    if (d.startsWith(u"parse error") && colon > 0) d = d.mid(colon + 2);
    // The parser quotes the faulty token whole, which may be a number of millions of digits.
    constexpr qsizetype kLongestFault = 200;
    if (d.size() > kLongestFault) d = d.left(kLongestFault) + QStringLiteral("…");
    return d;
  }
  qsizetype faultPosition() const { return faultAt_; }  // the faulty character in the text

 private:
  Utf16Source& source_;
  RecordBuilder& builder_;
  std::u16string scratch_;
  QString fault_;
  qsizetype faultAt_ = 0;
};

// Calls fn(line start, line length, 1-based line number) for each non-blank line, split at
// LF or CR LF.
template <typename Fn>
void forEachJsonLine(const DataText& all, qsizetype start, Fn&& fn) {
  qsizetype lineNumber = 0;
  for (qsizetype pos = start; pos < all.size();) {
    qsizetype end = all.indexOf(u'\n', pos);
    if (end < 0) end = all.size();
    qsizetype length = end - pos;
    if (length > 0 && all.at(end - 1) == u'\r') --length;
    ++lineNumber;
    if (trimmedCellText(all.rawMid(pos, length)).size() != 0 && !fn(pos, length, lineNumber)) return;
    pos = end + 1;
  }
}

}  // namespace

Table readJsonWithNlohmann(const DataText& text, qsizetype start, const QString& fileName) {
  auto cells = std::make_shared<TableCells>(text, 0);
  RecordBuilder builder(*cells, false);
  Utf16Source source;
  source.reset(text, start, text.size());
  NlohmannEvents events(source, builder);
  builder.startDocument();
  if (!nlohmann::json::sax_parse(Utf8Iterator(&source), Utf8Iterator(), &events)) {
    const qsizetype at = events.faultPosition();
    qsizetype line = 1, lastBreak = -1;
    for (qsizetype i = start; i < at; ++i)
      if (text.at(i) == u'\n') {
        ++line;
        lastBreak = i - start;
      }
    const qsizetype column = at - (lastBreak + start + 1) + 1;
    throw ImportError(
        QStringLiteral("JSON invalide : %1 (ligne %2, colonne %3)").arg(events.fault()).arg(line).arg(column),
        QStringLiteral("Pour un enregistrement par ligne, utilisez l’extension .jsonl."));
  }
  return finishJson(builder, std::move(cells), fileName);
}

Table readJsonLinesWithNlohmann(const DataText& text, qsizetype start, const QString& fileName) {
  auto cells = std::make_shared<TableCells>(text, 0);
  RecordBuilder builder(*cells, true);
  Utf16Source source;
  NlohmannEvents events(source, builder);
  forEachJsonLine(text, start, [&](qsizetype pos, qsizetype length, qsizetype lineNumber) {
    source.reset(text, pos, pos + length);
    builder.startDocument();
    if (!nlohmann::json::sax_parse(Utf8Iterator(&source), Utf8Iterator(), &events))
      throw ImportError(QStringLiteral("Ligne %1 : JSON invalide (%2, colonne %3).")
                            .arg(lineNumber)
                            .arg(events.fault())
                            .arg(events.faultPosition() - pos + 1));
    return true;
  });
  return finishJsonLines(builder, std::move(cells), fileName);
}

Table finishJson(const RecordBuilder& builder, std::shared_ptr<TableCells> cells, const QString& fileName) {
  if (!builder.hasRecordList())
    throw ImportError(
        QStringLiteral("Structure JSON non reconnue."),
        QStringLiteral(
            "Attendu : une liste d’objets [ {…}, {…} ], ou un objet contenant une seule liste d’objets."));
  if (builder.records() == 0) throw ImportError(QStringLiteral("La liste JSON est vide."));
  return finishRecords(builder, std::move(cells), fileName, QStringLiteral("json"));
}

Table finishJsonLines(const RecordBuilder& builder, std::shared_ptr<TableCells> cells,
                      const QString& fileName) {
  if (builder.records() == 0)
    throw ImportError(QStringLiteral("Le fichier ne contient aucun enregistrement."));
  return finishRecords(builder, std::move(cells), fileName, QStringLiteral("jsonl"));
}

Table readJson(const DataText& text, qsizetype start, const QString& fileName) {
  {
    auto cells = std::make_shared<TableCells>(text, 0);
    RecordBuilder builder(*cells, false);
    if (parseJsonFast(text, start, text.size(), builder))
      return finishJson(builder, std::move(cells), fileName);
  }  // the cells of the fast attempt are given back before the second reading
  return readJsonWithNlohmann(text, start, fileName);
}

Table readJsonLines(const DataText& text, qsizetype start, const QString& fileName) {
  {
    auto cells = std::make_shared<TableCells>(text, 0);
    RecordBuilder builder(*cells, true);
    bool clean = true;
    forEachJsonLine(text, start, [&](qsizetype pos, qsizetype length, qsizetype) {
      clean = parseJsonFast(text, pos, pos + length, builder);
      return clean;
    });
    if (clean) return finishJsonLines(builder, std::move(cells), fileName);
  }
  return readJsonLinesWithNlohmann(text, start, fileName);
}

}  // namespace kelvora::readers
