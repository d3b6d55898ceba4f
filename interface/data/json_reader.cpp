// The JSON and JSON Lines readers. Records are streamed into the table's cells, never into a
// document tree (a tree of a 50 MiB file costs about ten times the file). The program's own
// strict parser reads the text first; if it finds any fault, the text is read again
// through nlohmann's SAX parser, whose description of the fault the learner sees (and whose
// acceptance is final, should the two ever disagree).
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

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

// nlohmann's description of a fault, said in French: its parts (where, what was read, what
// was expected) are known texts; a part it does not know is kept as it is. The token it quotes
// may be the whole file (a number of ten million digits): it is cut to a few lines.
QString frenchToken(QString token) {
  static const std::pair<const char16_t*, const char16_t*> names[] = {
      {u"'[', '{', or a literal", u"« [ », « { » ou une valeur"},
      {u"end of input", u"la fin du texte"},
      {u"true literal", u"true"},
      {u"false literal", u"false"},
      {u"null literal", u"null"},
      {u"string literal", u"un texte"},
      {u"number literal", u"un nombre"},
      {u"'['", u"« [ »"},
      {u"'{'", u"« { »"},
      {u"']'", u"« ] »"},
      {u"'}'", u"« } »"},
      {u"':'", u"« : »"},
      {u"','", u"« , »"},
  };
  for (const auto& [english, french] : names)
    if (token == QStringView(english)) return QString::fromUtf16(french);
  return token;
}

QString frenchLexerFault(const QString& fault) {
  static const std::pair<const char16_t*, const char16_t*> texts[] = {
      {u"invalid string: ill-formed UTF-8 byte", u"texte invalide : octet UTF-8 mal formé"},
      {u"invalid string: missing closing quote", u"texte invalide : guillemet fermant manquant"},
      {u"invalid string: '\\u' must be followed by 4 hex digits",
       u"texte invalide : « \\u » doit être suivi de 4 chiffres hexadécimaux"},
      {u"invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF",
       u"texte invalide : un code U+D800..U+DBFF doit être suivi d’un code U+DC00..U+DFFF"},
      {u"invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF",
       u"texte invalide : un code U+DC00..U+DFFF doit suivre un code U+D800..U+DBFF"},
      {u"invalid string: forbidden character after backslash",
       u"texte invalide : caractère interdit après une barre oblique inverse"},
      {u"invalid number; expected digit after '-'", u"nombre invalide : chiffre attendu après « - »"},
      {u"invalid number; expected digit after '.'", u"nombre invalide : chiffre attendu après « . »"},
      {u"invalid number; expected '+', '-', or digit after exponent",
       u"nombre invalide : « + », « - » ou un chiffre attendu après l’exposant"},
      {u"invalid number; expected digit after exponent sign",
       u"nombre invalide : chiffre attendu après le signe de l’exposant"},
      {u"invalid literal", u"valeur inconnue"},
      {u"invalid BOM; must be 0xEF 0xBB 0xBF if given", u"marque d’ordre des octets invalide"},
  };
  for (const auto& [english, french] : texts)
    if (fault == QStringView(english)) return QString::fromUtf16(french);
  // "invalid string: control character U+000A (LF) must be escaped to \u000A or \n"
  static const QLatin1StringView control("invalid string: control character ");
  if (fault.startsWith(control)) {
    const qsizetype must = fault.indexOf(u" must be escaped to ");
    if (must > 0)
      return QStringLiteral("texte invalide : le caractère de contrôle %1 doit être écrit %2")
          .arg(fault.mid(control.size(), must - control.size()),
               fault.mid(must + 20).replace(QStringLiteral(" or "), QStringLiteral(" ou ")));
  }
  return fault;
}

QString frenchFault(const QString& english) {
  static const std::pair<const char16_t*, const char16_t*> contexts[] = {
      {u"syntax error while parsing value - ", u"erreur de syntaxe dans une valeur : "},
      {u"syntax error while parsing object key - ", u"erreur de syntaxe dans une clé d’objet : "},
      {u"syntax error while parsing object separator - ", u"erreur de syntaxe après une clé d’objet : "},
      {u"syntax error while parsing object - ", u"erreur de syntaxe dans un objet : "},
      {u"syntax error while parsing array - ", u"erreur de syntaxe dans une liste : "},
      {u"syntax error - ", u"erreur de syntaxe : "},
  };
  QString out;
  QString rest = english;
  for (const auto& [prefix, french] : contexts) {
    if (rest.startsWith(QStringView(prefix))) {
      out = QString::fromUtf16(french);
      rest = rest.mid(QStringView(prefix).size());
      break;
    }
  }
  static const QLatin1StringView unexpected("unexpected ");
  static const QLatin1StringView lastRead("; last read: '");
  static const QLatin1StringView overflow("number overflow parsing '");
  // What was expected comes last, after what was found (and after the quoted token, since a
  // number's own fault says "expected" too).
  const qsizetype readAt = rest.indexOf(lastRead);
  QString expected;
  const qsizetype expectedAt = readAt >= 0 ? rest.lastIndexOf(QStringLiteral("'; expected "))
                                           : rest.lastIndexOf(QStringLiteral("; expected "));
  if (expectedAt >= 0 && (readAt < 0 || expectedAt >= readAt + lastRead.size())) {
    const qsizetype cut = readAt >= 0 ? expectedAt + 1 : expectedAt;
    expected = frenchToken(rest.mid(cut + 11));
    rest.truncate(cut);
  }
  if (rest.startsWith(unexpected)) {
    out += QStringLiteral("trouvé %1").arg(frenchToken(rest.mid(unexpected.size())));
  } else if (readAt >= 0 && rest.endsWith(u'\'')) {
    out += frenchLexerFault(rest.left(readAt)) + QStringLiteral(" ; dernier élément lu : « ") +
           shownText(QStringView(rest).mid(readAt + lastRead.size()).chopped(1), 80) + QStringLiteral(" »");
  } else if (rest.startsWith(overflow) && rest.endsWith(u'\'')) {
    out += QStringLiteral("nombre hors des limites « ") +
           shownText(QStringView(rest).mid(overflow.size()).chopped(1), 80) + QStringLiteral(" »");
  } else {
    out += frenchLexerFault(rest);
  }
  if (!expected.isEmpty()) out += QStringLiteral(" ; attendu : ") + expected;
  return shownText(out, 200);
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
    return frenchFault(d);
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
