#include "interface/data/json_records.h"

#include <random>

#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"

namespace kelvora::readers {

namespace {

// A string in compact JSON text the way a browser writes it: escapes only for quotes,
// backslashes and control characters.
void appendJsonString(QString& out, QAnyStringView text) {
  static const char16_t hex[] = u"0123456789abcdef";
  out += u'"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = unitAt(text, i);
    switch (c) {
      case u'"':
        out += u"\\\"";
        break;
      case u'\\':
        out += u"\\\\";
        break;
      case u'\b':
        out += u"\\b";
        break;
      case u'\f':
        out += u"\\f";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      case u'\t':
        out += u"\\t";
        break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          out += QChar(hex[c >> 4]);
          out += QChar(hex[c & 15]);
        } else {
          out += QChar(c);
        }
    }
  }
  out += u'"';
}

constexpr uint64_t kModulus = (uint64_t(1) << 61) - 1;

uint64_t mulMod(uint64_t x, uint64_t y) {
  const unsigned __int128 p = (unsigned __int128)x * y;
  uint64_t r = uint64_t(p & kModulus) + uint64_t(p >> 61);
  if (r >= kModulus) r -= kModulus;
  return r;
}

uint64_t step(uint64_t h, uint64_t base, char16_t c) {
  uint64_t r = mulMod(h, base) + c + 1;
  if (r >= kModulus) r -= kModulus;
  return r;
}

uint64_t unstep(uint64_t h, uint64_t inverse, char16_t c) {
  const uint64_t d = c + 1;
  return mulMod(h >= d ? h - d : h + kModulus - d, inverse);
}

// x^(p-2) mod p: the inverse of x modulo the prime p.
uint64_t inverseOf(uint64_t x) {
  uint64_t result = 1, power = x, e = kModulus - 2;
  for (; e > 0; e >>= 1) {
    if (e & 1) result = mulMod(result, power);
    power = mulMod(power, power);
  }
  return result;
}

// A base of each hash, drawn once per process: a text cannot be made to collide on purpose.
uint64_t drawBase() {
  std::random_device device;
  const uint64_t x = (uint64_t(device()) << 32) ^ device();
  return (1 << 20) + x % (kModulus - (2 << 20));
}

}  // namespace

RecordBuilder::RecordBuilder(TableCells& cells, bool jsonLines) : cells_(cells), jsonLines_(jsonLines) {
  static const uint64_t a = drawBase(), b = drawBase();
  baseA_ = a;
  baseB_ = b;
  static const uint64_t inverseA = inverseOf(a), inverseB = inverseOf(b);
  inverseA_ = inverseA;
  inverseB_ = inverseB;
}

RecordBuilder::NameHash RecordBuilder::unextend(NameHash h, char16_t c) const {
  return {unstep(h.a, inverseA_, c), unstep(h.b, inverseB_, c)};
}

RecordBuilder::NameHash RecordBuilder::extend(NameHash h, char16_t c) const {
  return {step(h.a, baseA_, c), step(h.b, baseB_, c)};
}

RecordBuilder::NameHash RecordBuilder::extend(NameHash h, QStringView text) const {
  for (const QChar c : text) h = extend(h, c.unicode());
  return h;
}

void RecordBuilder::startDocument() {
  frames_.clear();
  path_.clear();
  prefixLength_ = 0;
  prefixHash_ = pendingHash_ = NameHash();
  skipping_ = 0;
  capturing_ = false;
}

void RecordBuilder::null() {
  if (capturing_) return captureScalar(u"null");
  if (skipping_) return;
  if (inRecord())
    setMissing(pendingColumn());
  else
    scalarOutsideRecord();
}

void RecordBuilder::boolean(bool b) {
  if (capturing_) return captureScalar(b ? u"true" : u"false");
  if (skipping_) return;
  if (!inRecord()) return scalarOutsideRecord();
  const qsizetype c = pendingColumn();
  if (storing_) cells_.setBoolean(c, b);
}

void RecordBuilder::number(double x) {
  if (capturing_) {
    // A list of numbers keeps only its numbers: its text is written only if it turns out not
    // to be a vector.
    if (captureDepth_ == 1 && captureAllNumbers_) {
      captureNeedComma_.back() = true;
      captureNumbers_.push_back(x);
      return;
    }
    captureSeparator();
    captureText_ += canonicalNumber(x);
    if (captureDepth_ == 1) captureNumbers_.push_back(x);
    return;
  }
  if (skipping_) return;
  if (!inRecord()) return scalarOutsideRecord();
  const qsizetype c = pendingColumn();
  if (storing_) cells_.setNumber(c, x);
}

void RecordBuilder::string(const JsonString& s) {
  if (capturing_) {
    notAllNumbers();
    captureSeparator();
    appendJsonString(captureText_, s.text);
    return;
  }
  if (skipping_) return;
  if (!inRecord()) return scalarOutsideRecord();
  const qsizetype c = pendingColumn();
  if (!storing_) return;
  if (s.sourceOffset >= 0)
    cells_.setSourceText(c, s.sourceOffset, s.text.size());
  else
    cells_.setText(c, s.text);
}

void RecordBuilder::startObject() {
  if (capturing_) return captureOpen(u'{');
  if (skipping_) {
    ++skipping_;
    return;
  }
  if (inRecord()) {
    // The object's name is kept once, in the path of its members: a frame per level holds
    // only lengths and hashes, so that nesting costs memory in proportion to the text.
    frames_.push_back({Frame::object, false, prefixLength_});
    path_.push_back(u'.');
    prefixLength_ = path_.size();
    prefixHash_ = extend(pendingHash_, u'.');
    return;
  }
  if (frames_.empty() && !jsonLines_) {
    root_ = Root::object;
    frames_.push_back({Frame::topObject, false, 0});
    return;
  }
  if (frames_.empty() || frames_.back().kind == Frame::recordList) return beginRecord();
  skipping_ = 1;  // an object member of the top-level object: not a list
}

void RecordBuilder::key(QStringView k) {
  if (capturing_) {
    captureSeparator();
    appendJsonString(captureText_, k);
    captureText_ += u':';
    captureAfterKey_ = true;
    return;
  }
  if (skipping_ || !inRecord()) return;
  frames_.back().hadMember = true;
  path_.resize(prefixLength_);
  path_.append(reinterpret_cast<const char16_t*>(k.utf16()), size_t(k.size()));
  pendingHash_ = extend(prefixHash_, k);
}

void RecordBuilder::endObject() {
  if (capturing_) return captureClose(u'}');
  if (skipping_) {
    --skipping_;
    return;
  }
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.kind == Frame::record) {
    // An empty record is a missing cell under the name "".
    path_.clear();
    if (!frame.hadMember) setMissing(columnFor(0, NameHash()));
    prefixLength_ = 0;
    prefixHash_ = NameHash();
  } else if (frame.kind == Frame::object) {
    // The object's name: its members' prefix less the dot. An empty object is a missing cell
    // under that name.
    const size_t nameLength = prefixLength_ - 1;
    const NameHash nameHash = unextend(prefixHash_, u'.');
    path_.resize(nameLength);
    if (!frame.hadMember) setMissing(columnFor(nameLength, nameHash));
    // Back to the enclosing prefix, over the object's own key.
    NameHash h = nameHash;
    for (size_t i = nameLength; i > frame.prefixLength; --i) h = unextend(h, path_[i - 1]);
    prefixLength_ = frame.prefixLength;
    prefixHash_ = h;
  }
}

void RecordBuilder::startArray() {
  if (capturing_) return captureOpen(u'[');
  if (skipping_) {
    ++skipping_;
    return;
  }
  if (inRecord()) {
    capturing_ = true;
    captureDepth_ = 1;
    captureColumn_ = pendingColumn();  // no column can appear inside the list
    captureText_ = QStringLiteral("[");
    captureNumbers_.clear();
    captureAllNumbers_ = true;
    captureAfterKey_ = false;
    captureNeedComma_.assign(1, false);
    return;
  }
  if (!jsonLines_ && frames_.empty()) {
    root_ = Root::list;
    frames_.push_back({Frame::recordList, false, 0});
    return;
  }
  if (!jsonLines_ && frames_.back().kind == Frame::topObject) {
    if (++listMembers_ == 1)
      frames_.push_back({Frame::recordList, false, 0});
    else
      skipping_ = 1;  // a second list: the structure is refused at the end
    return;
  }
  notAnObject();  // a list where a record should be
  skipping_ = 1;
}

void RecordBuilder::endArray() {
  if (capturing_) return captureClose(u']');
  if (skipping_) {
    --skipping_;
    return;
  }
  // Captured and skipped lists have returned above, so the top frame is the one startArray pushed.
  frames_.pop_back();  // the list of records
}

// A scalar at the top: a document that is not a list (JSON), a record that is not an object
// (in a list of records, or a line of JSON Lines); a top-level object's scalar members are
// simply not lists.
void RecordBuilder::scalarOutsideRecord() {
  if (jsonLines_ || (!frames_.empty() && frames_.back().kind == Frame::recordList))
    notAnObject();
  else if (frames_.empty())
    root_ = Root::scalar;
}

// The bad element counts as a record, which makes its number 1-based: in [{"a":1}, 5] the fault is
// at record 2.
void RecordBuilder::notAnObject() {
  ++records_;
  if (firstNotAnObject_ < 0) firstNotAnObject_ = records_;
  storing_ = false;  // the read fails: nothing more is worth storing
}

void RecordBuilder::beginRecord() {
  ++records_;
  storing_ = storing_ && withinLimits(records_, columnCount_);
  if (storing_) cells_.beginRow();
  frames_.push_back({Frame::record, false, 0});
  path_.clear();
  prefixLength_ = 0;
  prefixHash_ = NameHash();
}

qsizetype RecordBuilder::columnFor(size_t length, NameHash hash) {
  auto [it, inserted] = columnIndex_.try_emplace(hash, columnCount_);
  if (inserted) {
    ++columnCount_;
    lastRecord_.push_back(0);
    // Past the limit the read will fail: names are only counted.
    if (columns_.size() < kImportLimits.columns + 1)
      columns_.append(QString::fromUtf16(path_.data(), qsizetype(length)));
    if (storing_ && withinLimits(records_, columnCount_))
      cells_.addColumn();
    else
      storing_ = false;
  }
  const qsizetype c = it->second;
  if (lastRecord_[size_t(c)] != records_) {
    lastRecord_[size_t(c)] = records_;
    ++presentCells_;
  }
  return c;
}

void RecordBuilder::setMissing(qsizetype column) {
  if (storing_) cells_.setMissing(column);
}

// Writes the comma due before an element or key, with one flag per open bracket. A value right
// after its key takes none: {"a":1,"b":2} gets its single comma from the key "b".
void RecordBuilder::captureSeparator() {
  if (captureAfterKey_) {
    captureAfterKey_ = false;
    return;
  }
  if (captureNeedComma_.back()) captureText_ += u',';
  captureNeedComma_.back() = true;
}

// An element of the captured list that is not a number: the numbers before it are written out.
void RecordBuilder::notAllNumbers() {
  if (captureDepth_ != 1 || !captureAllNumbers_) return;
  captureAllNumbers_ = false;
  captureText_ = QStringLiteral("[");
  for (size_t i = 0; i < captureNumbers_.size(); ++i) {
    if (i > 0) captureText_ += u',';
    captureText_ += canonicalNumber(captureNumbers_[i]);
  }
}

void RecordBuilder::captureScalar(QStringView literal) {
  notAllNumbers();
  captureSeparator();
  captureText_ += literal;
}

void RecordBuilder::captureOpen(char16_t bracket) {
  notAllNumbers();
  captureSeparator();
  captureText_ += QChar(bracket);
  ++captureDepth_;
  captureNeedComma_.push_back(false);
}

// The end of a list or object inside a captured list; at the end of the captured list itself,
// a vector when all its elements were numbers, else its compact JSON text and a warning.
void RecordBuilder::captureClose(char16_t bracket) {
  captureText_ += QChar(bracket);
  captureNeedComma_.pop_back();
  if (--captureDepth_ > 0) return;
  capturing_ = false;
  const qsizetype c = captureColumn_;
  if (captureAllNumbers_) {
    if (storing_) cells_.setVector(c, captureNumbers_);
    if (captureNumbers_.capacity() > (size_t(1) << 16)) captureNumbers_ = {};  // a huge one is not kept
    return;
  }
  if (storing_) cells_.setText(c, captureText_);
  // The path still holds the list's name: keys inside the list do not touch it.
  if (flatteningWarnings_.size() < kImportLimits.warnings && warnedColumns_.insert(c).second)
    flatteningWarnings_.append(
        QStringLiteral("Champ « %1 » : liste non numérique conservée comme texte JSON.")
            .arg(QStringView(path_.data(), qsizetype(path_.size()))));
}

Table finishRecords(const RecordBuilder& builder, std::shared_ptr<TableCells> cells, const QString& fileName,
                    const QString& format) {
  if (builder.firstNotAnObject() > 0)
    throw ImportError(
        QStringLiteral("L’enregistrement %1 n’est pas un objet JSON.").arg(builder.firstNotAnObject()),
        QStringLiteral("Chaque enregistrement doit être un objet { \"champ\": valeur, … }."));
  QStringList warnings = builder.flatteningWarnings();
  const qsizetype absent = builder.absentCells();
  if (absent > 0)
    warnings.append(
        QStringLiteral("%1 champ(s) absent(s) de certains enregistrements : lus comme valeurs manquantes.")
            .arg(absent));
  checkTable(builder.records(), builder.columnCount());
  cells->finish();
  return Table(fileName, format, builder.columns(), std::move(cells), std::move(warnings));
}

}  // namespace kelvora::readers
