// The JSON and JSON Lines readers. The text is streamed through nlohmann's SAX parser (no
// document tree: a tree of a 50 MiB file costs about ten times the file), and every record is
// flattened straight into the table's cells. Strings without escapes are stored as slices
// of the text, so only escaped strings and non-numeric lists cost a copy.
#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/shell/errors.h"
#include "interface/shell/number_text.h"
#include "interface/shell/text.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kelvora::readers {

namespace {

// The UTF-16 text handed to the parser as UTF-8 bytes, one character at a time. It also
// follows string tokens (a quote opens, an unescaped quote closes), so that when the parser
// reports a string the reader knows where it stood in the text and whether it had escapes.
struct Utf16Source {
  const char16_t* text = nullptr;
  qsizetype pos = 0;      // next unit to load
  qsizetype end = 0;
  qsizetype current = 0;  // the character whose bytes are being handed out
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

  void reset(const char16_t* t, qsizetype from, qsizetype to) {
    *this = Utf16Source();
    text = t;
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
    char32_t c = text[pos++];
    if (c >= 0xD800 && c <= 0xDBFF && pos < end && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[pos++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate cannot be written in UTF-8
    }
    if (c < 0x80) {
      bytes[0] = (unsigned char)c;
      count = 1;
      if (inString) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = hasEscape = true;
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
      const char16_t c = text[at - 1];
      if (c >= 0xDC00 && c <= 0xDFFF && at - 1 > start && text[at - 2] >= 0xD800 && text[at - 2] <= 0xDBFF) {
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
template <typename Append>
void forEachUtf16(const std::string& utf8, Append&& append) {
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
      append(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      append(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      append(char16_t(c));
    }
  }
}

qsizetype utf16Length(const std::string& utf8) {
  qsizetype n = 0;
  for (unsigned char b : utf8) n += ((b & 0xC0) != 0x80) + (b >= 0xF0);
  return n;
}

// Compact JSON text the way a browser writes it: no spaces, shortest numbers, escapes only
// for quotes, backslashes and control characters.
void appendJsonString(QString& out, const std::string& utf8) {
  static const char16_t hex[] = u"0123456789abcdef";
  out += u'"';
  forEachUtf16(utf8, [&](char16_t c) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\b': out += u"\\b"; break;
      case u'\f': out += u"\\f"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          out += QChar(hex[c >> 4]);
          out += QChar(hex[c & 15]);
        } else {
          out += QChar(c);
        }
    }
  });
  out += u'"';
}

// Receives the parser's events and flattens records into the table.
class RecordHandler {
 public:
  RecordHandler(Utf16Source& source, TableCells& cells, bool jsonLines)
      : source_(source), cells_(cells), jsonLines_(jsonLines) {}

  // --- the parser's interface ---
  bool null() {
    if (consumed()) return true;
    if (inRecord()) setMissing();
    else scalarOutsideRecord();
    return true;
  }
  bool boolean(bool b) {
    if (capturing_) return captureScalar(b ? u"true" : u"false", nullptr);
    if (skipping_) return true;
    if (inRecord()) {
      if (const qsizetype c = columnFor(pendingName_); storing()) cells_.setBoolean(c, b);
    } else {
      scalarOutsideRecord();
    }
    return true;
  }
  bool number_integer(std::int64_t x) { return number(double(x)); }
  bool number_unsigned(std::uint64_t x) { return number(double(x)); }
  bool number_float(double x, const std::string&) { return number(x); }
  bool string(std::string& value) {
    if (capturing_) {
      captureSeparator();
      appendJsonString(captureText_, value);
      if (captureDepth_ == 1) captureAllNumbers_ = false;
      return true;
    }
    if (skipping_) return true;
    if (!inRecord()) {
      scalarOutsideRecord();
      return true;
    }
    const qsizetype c = columnFor(pendingName_);
    if (!storing()) return true;
    const qsizetype length = source_.lastStringEnd - source_.lastStringStart - 1;
    if (!source_.lastHasEscape && source_.lastStringStart >= 0 && length == utf16Length(value)) {
      cells_.setSourceText(c, source_.lastStringStart + 1, length);
    } else {
      const qsizetype start = cells_.arenaSize();
      forEachUtf16(value, [&](char16_t u) { cells_.appendToArena(u); });
      cells_.setArenaText(c, start);
    }
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) {
    if (capturing_) return captureOpen(u'{');
    if (skipping_) return ++skipping_, true;
    if (inRecord()) {
      frames_.push_back({Frame::object, prefix_.size(), pendingName_, false});
      prefix_ = pendingName_ + '.';
      return true;
    }
    if (frames_.empty() && !jsonLines_) {
      root_ = Root::object;
      frames_.push_back({Frame::topObject, 0, {}, false});
      return true;
    }
    if (frames_.empty() || frames_.back().kind == Frame::recordList) {
      beginRecord();
      return true;
    }
    skipping_ = 1;  // an object member of the top-level object: not a list
    return true;
  }
  bool key(std::string& k) {
    if (capturing_) {
      captureSeparator();
      appendJsonString(captureText_, k);
      captureText_ += u':';
      captureAfterKey_ = true;
      return true;
    }
    if (skipping_) return true;
    if (inRecord()) {
      frames_.back().hadMember = true;
      pendingName_.assign(prefix_).append(k);
    }
    return true;
  }
  bool end_object() {
    if (capturing_) return captureClose(u'}');
    if (skipping_) return --skipping_, true;
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.kind == Frame::object || frame.kind == Frame::record) {
      // An empty object is a missing cell under its own name (an empty record: the name "").
      if (!frame.hadMember) {
        pendingName_ = frame.name;
        setMissing();
      }
      prefix_.resize(frame.prefixLength);
    }
    return true;
  }
  bool start_array(std::size_t) {
    if (capturing_) return captureOpen(u'[');
    if (skipping_) return ++skipping_, true;
    if (inRecord()) {
      capturing_ = true;
      captureDepth_ = 1;
      captureName_ = pendingName_;
      captureText_ = QStringLiteral("[");
      captureNumbers_.clear();
      captureAllNumbers_ = true;
      captureAfterKey_ = false;
      captureNeedComma_.assign(1, false);
      return true;
    }
    if (!jsonLines_ && frames_.empty()) {
      root_ = Root::list;
      frames_.push_back({Frame::recordList, 0, {}, false});
      return true;
    }
    if (!jsonLines_ && frames_.back().kind == Frame::topObject) {
      if (++listMembers_ == 1) frames_.push_back({Frame::recordList, 0, {}, false});
      else skipping_ = 1;  // a second list: the structure is refused at the end
      return true;
    }
    notAnObject();  // a list where a record should be
    skipping_ = 1;
    return true;
  }
  bool end_array() {
    if (capturing_) return captureClose(u']');
    if (skipping_) return --skipping_, true;
    frames_.pop_back();  // the list of records
    return true;
  }
  bool parse_error(std::size_t bytesRead, const std::string&, const nlohmann::detail::exception& error) {
    syntaxError_ = QString::fromUtf8(error.what());
    syntaxErrorAt_ = source_.positionOfByte(qsizetype(bytesRead) - 1);
    return false;
  }

  // --- results ---
  QString syntaxError() const { return syntaxError_; }
  qsizetype syntaxErrorPosition() const { return syntaxErrorAt_; }  // the faulty character
  qsizetype records() const { return records_; }
  qsizetype firstNotAnObject() const { return firstNotAnObject_; }
  // A list, or an object with exactly one member whose value is a list.
  bool hasRecordList() const { return root_ == Root::list || (root_ == Root::object && listMembers_ == 1); }
  QStringList columns() const { return columns_; }
  QStringList flatteningWarnings() const { return flatteningWarnings_; }
  qsizetype absentCells() const { return records_ * columns_.size() - presentCells_; }
  void startDocument() {
    frames_.clear();
    skipping_ = 0;
    capturing_ = false;
  }

 private:
  struct Frame {
    enum Kind { recordList, topObject, record, object } kind;
    size_t prefixLength;  // length of prefix_ to restore when the object ends
    std::string name;     // the object's own flattened name
    bool hadMember;
  };

  bool consumed() {
    if (capturing_) return captureScalar(u"null", nullptr), true;
    return skipping_ > 0;
  }
  bool inRecord() const {
    return !frames_.empty() && (frames_.back().kind == Frame::record || frames_.back().kind == Frame::object);
  }
  bool storing() const { return storing_; }

  bool number(double x) {
    if (capturing_) return captureScalar({}, &x);
    if (skipping_) return true;
    if (inRecord()) {
      if (const qsizetype c = columnFor(pendingName_); storing()) cells_.setNumber(c, x);
    } else {
      scalarOutsideRecord();
    }
    return true;
  }

  // A scalar at the top: a document that is not a list (JSON), a record that is not an
  // object (in a list of records or on a line of JSON Lines); a top-level object's scalar
  // members are just not lists.
  void scalarOutsideRecord() {
    if (jsonLines_ || (!frames_.empty() && frames_.back().kind == Frame::recordList)) notAnObject();
    else if (frames_.empty()) root_ = Root::scalar;
  }

  void notAnObject() {
    ++records_;
    if (firstNotAnObject_ < 0) firstNotAnObject_ = records_;
    storing_ = false;  // the read fails: nothing more is worth storing
  }

  void beginRecord() {
    ++records_;
    storing_ = storing_ && withinLimits(records_, columns_.size());
    if (storing_) cells_.beginRow();
    frames_.push_back({Frame::record, 0, {}, false});
    prefix_.clear();
  }

  qsizetype columnFor(const std::string& name) {
    auto [it, inserted] = columnIndex_.try_emplace(name, columns_.size());
    if (inserted) {
      columns_.append(QString::fromStdString(name));
      lastRecord_.push_back(0);
      if (storing_ && withinLimits(records_, columns_.size())) cells_.addColumn();
      else storing_ = false;
    }
    const qsizetype c = it->second;
    if (lastRecord_[size_t(c)] != records_) {
      lastRecord_[size_t(c)] = records_;
      ++presentCells_;
    }
    return c;
  }

  void setMissing() {
    if (const qsizetype c = columnFor(pendingName_); storing()) cells_.setMissing(c);
  }

  // --- a list inside a record: a vector when all its elements are numbers, else its JSON text ---
  void captureSeparator() {
    if (captureAfterKey_) {
      captureAfterKey_ = false;
      return;
    }
    if (captureNeedComma_.back()) captureText_ += u',';
    captureNeedComma_.back() = true;
  }
  bool captureScalar(QStringView literal, const double* x) {
    captureSeparator();
    if (x) {
      captureText_ += canonicalNumber(*x);
      if (captureDepth_ == 1) captureNumbers_.push_back(*x);
    } else {
      captureText_ += literal;
      if (captureDepth_ == 1) captureAllNumbers_ = false;
    }
    return true;
  }
  bool captureOpen(char16_t bracket) {
    captureSeparator();
    captureText_ += QChar(bracket);
    if (captureDepth_ == 1) captureAllNumbers_ = false;
    ++captureDepth_;
    captureNeedComma_.push_back(false);
    return true;
  }
  bool captureClose(char16_t bracket) {
    captureText_ += QChar(bracket);
    captureNeedComma_.pop_back();
    if (--captureDepth_ > 0) return true;
    capturing_ = false;
    const qsizetype c = columnFor(captureName_);
    if (captureAllNumbers_) {
      if (storing()) cells_.setVector(c, captureNumbers_);
      return true;
    }
    if (storing()) cells_.setText(c, captureText_);
    if (flatteningWarnings_.size() < kImportLimits.warnings && warnedNames_.insert(captureName_).second)
      flatteningWarnings_.append(
          QStringLiteral("Champ « %1 » : liste non numérique conservée comme texte JSON.")
              .arg(QString::fromStdString(captureName_)));
    return true;
  }

  Utf16Source& source_;
  TableCells& cells_;
  const bool jsonLines_;
  bool storing_ = true;

  std::vector<Frame> frames_;
  std::string prefix_;       // flattened name of the current object followed by a dot ("" at a record's top)
  std::string pendingName_;  // flattened name of the value about to come
  int skipping_ = 0;         // depth of a value being skipped

  bool capturing_ = false;
  int captureDepth_ = 0;
  std::string captureName_;
  QString captureText_;
  std::vector<double> captureNumbers_;
  bool captureAllNumbers_ = true;
  bool captureAfterKey_ = false;
  std::vector<bool> captureNeedComma_;

  std::unordered_map<std::string, qsizetype> columnIndex_;
  QStringList columns_;
  std::vector<qsizetype> lastRecord_;  // per column: the last record that had it
  qsizetype presentCells_ = 0;
  qsizetype records_ = 0;
  qsizetype firstNotAnObject_ = -1;
  enum class Root { none, list, object, scalar } root_ = Root::none;
  int listMembers_ = 0;  // members of a top-level object whose value is a list
  QString syntaxError_;
  qsizetype syntaxErrorAt_ = 0;
  std::unordered_set<std::string> warnedNames_;
  QStringList flatteningWarnings_;
};

// The parser's description of the fault, without its exception tag and byte position.
QString faultDescription(const QString& what) {
  QString d = what;
  if (d.startsWith(u'[')) {
    const qsizetype close = d.indexOf(u"] ");
    if (close > 0) d = d.mid(close + 2);
  }
  const qsizetype colon = d.indexOf(u": ");
  if (d.startsWith(u"parse error") && colon > 0) d = d.mid(colon + 2);
  return d;
}

Table finishRecords(RecordHandler& handler, std::shared_ptr<TableCells> cells, const QString& fileName,
                    const QString& format) {
  if (handler.firstNotAnObject() > 0)
    throw ImportError(QStringLiteral("L’enregistrement %1 n’est pas un objet JSON.").arg(handler.firstNotAnObject()),
                      QStringLiteral("Chaque enregistrement doit être un objet { \"champ\": valeur, … }."));
  QStringList warnings = handler.flatteningWarnings();
  const qsizetype absent = handler.absentCells();
  if (absent > 0)
    warnings.append(
        QStringLiteral("%1 champ(s) absent(s) de certains enregistrements : lus comme valeurs manquantes.").arg(absent));
  checkTable(handler.records(), handler.columns().size());
  cells->finish();
  return Table(fileName, format, handler.columns(), std::move(cells), std::move(warnings));
}

}  // namespace

Table readJson(const QString& text, qsizetype start, const QString& fileName) {
  auto cells = std::make_shared<TableCells>(text, 0);
  Utf16Source source;
  const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
  source.reset(data, start, text.size());
  RecordHandler handler(source, *cells, false);
  handler.startDocument();
  if (!nlohmann::json::sax_parse(Utf8Iterator(&source), Utf8Iterator(), &handler)) {
    const qsizetype at = handler.syntaxErrorPosition();
    const QStringView before = QStringView(text).mid(start, at - start);
    const qsizetype line = before.count(u'\n') + 1;
    const qsizetype column = at - (before.lastIndexOf(u'\n') + start + 1) + 1;
    throw ImportError(QStringLiteral("JSON invalide : %1 (ligne %2, colonne %3)")
                          .arg(faultDescription(handler.syntaxError()))
                          .arg(line)
                          .arg(column),
                      QStringLiteral("Pour un enregistrement par ligne, utilisez l’extension .jsonl."));
  }
  if (!handler.hasRecordList())
    throw ImportError(
        QStringLiteral("Structure JSON non reconnue."),
        QStringLiteral("Attendu : une liste d’objets [ {…}, {…} ], ou un objet contenant une seule liste d’objets."));
  if (handler.records() == 0) throw ImportError(QStringLiteral("La liste JSON est vide."));
  return finishRecords(handler, std::move(cells), fileName, QStringLiteral("json"));
}

Table readJsonLines(const QString& text, qsizetype start, const QString& fileName) {
  auto cells = std::make_shared<TableCells>(text, 0);
  const QStringView all(text);
  const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
  Utf16Source source;
  RecordHandler handler(source, *cells, true);
  qsizetype lineNumber = 0;
  qsizetype documents = 0;
  for (qsizetype pos = start; pos < all.size();) {
    qsizetype end = all.indexOf(u'\n', pos);
    if (end < 0) end = all.size();
    qsizetype length = end - pos;
    if (length > 0 && all[end - 1] == u'\r') --length;
    ++lineNumber;
    const QStringView line = all.mid(pos, length);
    if (!trimmedView(line).isEmpty()) {
      ++documents;
      source.reset(data, pos, pos + length);
      handler.startDocument();
      if (!nlohmann::json::sax_parse(Utf8Iterator(&source), Utf8Iterator(), &handler)) {
        const qsizetype column = handler.syntaxErrorPosition() - pos + 1;
        throw ImportError(QStringLiteral("Ligne %1 : JSON invalide (%2, colonne %3).")
                              .arg(lineNumber)
                              .arg(faultDescription(handler.syntaxError()))
                              .arg(column));
      }
    }
    pos = end + 1;
  }
  if (documents == 0) throw ImportError(QStringLiteral("Le fichier ne contient aucun enregistrement."));
  return finishRecords(handler, std::move(cells), fileName, QStringLiteral("jsonl"));
}

}  // namespace kelvora::readers
