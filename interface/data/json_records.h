// Records of a JSON or JSON Lines file flattened into table cells, from the events of a
// streaming parser (no document tree is ever built).
#pragma once

#include <QAnyStringView>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interface/data/table.h"

namespace kelvora::readers {

// A JSON string as a parser hands it over: its decoded text, and where it stands in the
// parsed text when it appears there verbatim (no escapes), so that the cell can be a slice.
// The text is in the parsed text's own form (Latin-1 or UTF-16) or UTF-16.
struct JsonString {
  QAnyStringView text;
  qsizetype sourceOffset = -1;
};

class RecordBuilder {
 public:
  // JSON: the document is a list of records, or an object with one list member holding
  // them. JSON Lines: every document is a record.
  RecordBuilder(TableCells& cells, bool jsonLines);

  void startDocument();
  void null();
  void boolean(bool b);
  void number(double x);
  void string(const JsonString& s);
  void startObject();
  void key(QStringView k);
  void endObject();
  void startArray();
  void endArray();

  // A list, or an object with exactly one member whose value is a list.
  bool hasRecordList() const { return root_ == Root::list || (root_ == Root::object && listMembers_ == 1); }
  qsizetype records() const { return records_; }
  qsizetype firstNotAnObject() const { return firstNotAnObject_; }
  // The column names; complete only when there are no more than a table may have.
  const QStringList& columns() const { return columns_; }
  qsizetype columnCount() const { return columnCount_; }
  const QStringList& flatteningWarnings() const { return flatteningWarnings_; }
  qsizetype absentCells() const { return records_ * columnCount_ - presentCells_; }

 private:
  // A flattened name's identity: two polynomial hashes modulo 2^61 - 1 with bases drawn at
  // start, carried along the path so that a name costs the length of its last key, however
  // deep it stands (a name is compared by its hash, never by its text).
  struct NameHash {
    uint64_t a = 0, b = 0;
    bool operator==(const NameHash&) const = default;
  };
  struct NameHashOf {
    size_t operator()(const NameHash& h) const { return size_t(h.a ^ (h.b * 0x9E3779B97F4A7C15ull)); }
  };
  NameHash extend(NameHash h, char16_t c) const;
  NameHash extend(NameHash h, QStringView text) const;
  // The hash of the name without its last unit `c` (the bases are invertible modulo the prime).
  NameHash unextend(NameHash h, char16_t c) const;

  // One open array or object. An object's own name is the path's prefix less its dot, and the
  // hashes of both prefixes are worked back from the path when it closes: a level costs 16 bytes.
  struct Frame {
    enum Kind : uint8_t { recordList, topObject, record, object } kind;
    bool hadMember;
    size_t prefixLength;  // length of the path's prefix to restore when the object ends
  };

  bool inRecord() const {
    return !frames_.empty() && (frames_.back().kind == Frame::record || frames_.back().kind == Frame::object);
  }
  void scalarOutsideRecord();
  void notAnObject();
  void beginRecord();
  // The column of the name in path_[0, length), whose hash is given.
  qsizetype columnFor(size_t length, NameHash hash);
  qsizetype pendingColumn() { return columnFor(path_.size(), pendingHash_); }
  void setMissing(qsizetype column);

  void captureSeparator();
  void notAllNumbers();
  void captureScalar(QStringView literal);
  void captureOpen(char16_t bracket);
  void captureClose(char16_t bracket);

  TableCells& cells_;
  const bool jsonLines_;
  bool storing_ = true;
  uint64_t baseA_, baseB_;
  uint64_t inverseA_, inverseB_;

  std::vector<Frame> frames_;
  // The flattened name of the value about to come: the current object's name and a dot (""
  // at a record's top), then the last key.
  std::u16string path_;
  size_t prefixLength_ = 0;
  NameHash prefixHash_;
  NameHash pendingHash_;
  int skipping_ = 0;  // depth of a value being skipped

  bool capturing_ = false;  // inside a list of a record
  int captureDepth_ = 0;
  qsizetype captureColumn_ = -1;
  QString captureText_;
  std::vector<double> captureNumbers_;
  bool captureAllNumbers_ = true;
  bool captureAfterKey_ = false;
  std::vector<bool> captureNeedComma_;

  std::unordered_map<NameHash, qsizetype, NameHashOf> columnIndex_;
  QStringList columns_;                // the names of the first columns, as many as a table may have
  qsizetype columnCount_ = 0;          // every distinct name, counted
  std::vector<qsizetype> lastRecord_;  // per column: the last record that had it
  qsizetype presentCells_ = 0;
  qsizetype records_ = 0;
  qsizetype firstNotAnObject_ = -1;
  enum class Root { none, list, object, scalar } root_ = Root::none;
  int listMembers_ = 0;  // members of a top-level object whose value is a list
  std::unordered_set<qsizetype> warnedColumns_;
  QStringList flatteningWarnings_;
};

// The record checks and warnings once the text is parsed: a record that is not an object,
// the flattening warnings, the absent members, the table check.
Table finishRecords(const RecordBuilder& builder, std::shared_ptr<TableCells> cells, const QString& fileName,
                    const QString& format);

// The structure checks of each format, then finishRecords.
Table finishJson(const RecordBuilder& builder, std::shared_ptr<TableCells> cells, const QString& fileName);
Table finishJsonLines(const RecordBuilder& builder, std::shared_ptr<TableCells> cells,
                      const QString& fileName);

// Parses one JSON document in text[begin, end) into the builder: the fast path, on the
// text's own units directly. Returns false on any fault; nlohmann's parser then describes it.
bool parseJsonFast(const DataText& text, qsizetype begin, qsizetype end, RecordBuilder& builder);

}  // namespace kelvora::readers
