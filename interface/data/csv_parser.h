// The CSV field scanner: the program's own, since no library follows these exact rules
// (quotes only at the start of a field, characters after a closing quote kept, CR LF / CR /
// LF). A field is handed out as a slice of the text unless its quotes had to be undone, which
// only then costs a copy into the cell arena.
#pragma once

#include <QAnyStringView>
#include <cstdint>
#include <cstring>

#include "interface/data/table_cells.h"
#include "interface/shell/core/errors.h"

namespace kelvora::readers {

// Where a field's text is: a slice of the source, or a stretch of the cell arena.
struct FieldRef {
  bool inArena = false;
  qsizetype start = 0;
  qsizetype length = 0;
};

// A stretch of the text as a view in its own form.
inline QAnyStringView slice(const unsigned char* begin, const unsigned char* end) {
  return QLatin1StringView(reinterpret_cast<const char*>(begin), end - begin);
}
inline QAnyStringView slice(const char16_t* begin, const char16_t* end) { return QStringView(begin, end); }

// Whether any unit of a word is `c` (the classic test for a zero lane, exact as a yes/no
// answer): four UTF-16 units or eight Latin-1 bytes at a time.
inline uint64_t lanesEqual(uint64_t word, char16_t c, const char16_t*) {
  const uint64_t x = word ^ (uint64_t(c) * 0x0001000100010001ull);
  return (x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull;
}
inline uint64_t lanesEqual(uint64_t word, char16_t c, const unsigned char*) {
  const uint64_t x = word ^ (uint64_t(c) * 0x0101010101010101ull);
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

template <typename Unit>
class CsvParser {
 public:
  static constexpr qsizetype kLanes = 8 / qsizetype(sizeof(Unit));

  CsvParser(const Unit* data, qsizetype size, qsizetype start, char16_t delimiter, TableCells& cells)
      : data_(data), p_(data_ + start), end_(data_ + size), delimiter_(delimiter), cells_(cells) {}

  // Calls onField(field, index in its record) for each field and onRecordEnd(field count)
  // at the end of each record, until the end of the text or until onRecordEnd returns false
  // (run again to go on from there); fails on an unclosed quote.
  template <typename OnField, typename OnRecordEnd>
  void run(OnField&& onField, OnRecordEnd&& onRecordEnd) {
    qsizetype fields = 0;
    for (;;) {
      if (p_ == end_) {
        // A last record that holds anything is closed (a trailing delimiter leaves an empty field).
        if (fields > 0) {
          onField(FieldRef{false, p_ - data_, 0}, fields++);
          onRecordEnd(fields);
        }
        return;
      }
      onField(readField(), fields++);
      if (p_ == end_) {
        onRecordEnd(fields);
        return;
      }
      const char16_t c = *p_++;
      if (c == delimiter_) continue;
      if (c == u'\r' && p_ < end_ && *p_ == u'\n') ++p_;
      if (!onRecordEnd(fields)) return;
      fields = 0;
    }
  }

  // Where the next record starts, once run has returned.
  qsizetype position() const { return p_ - data_; }

  QAnyStringView view(const FieldRef& f) const {
    return f.inArena ? QAnyStringView(cells_.arenaView(f.start, f.length))
                     : slice(data_ + f.start, data_ + f.start + f.length);
  }

 private:
  bool endsField(char16_t c) const { return c == delimiter_ || c == u'\n' || c == u'\r'; }

  // Moves p_ to the first delimiter or line break, or to the end.
  void skipUntilFieldEnd() {
    while (end_ - p_ >= kLanes) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      if (lanesEqual(w, delimiter_, p_) | lanesEqual(w, u'\n', p_) | lanesEqual(w, u'\r', p_)) break;
      p_ += kLanes;
    }
    while (p_ < end_ && !endsField(*p_)) ++p_;
  }
  void skipUntilQuote() {
    while (end_ - p_ >= kLanes) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      if (lanesEqual(w, u'"', p_)) break;
      p_ += kLanes;
    }
    while (p_ < end_ && *p_ != u'"') ++p_;
  }

  // Reads one field and leaves p_ on the delimiter or line break that ends it (or at the end).
  FieldRef readField() {
    const Unit* const fieldStart = p_;
    if (*p_ != u'"') {
      skipUntilFieldEnd();
      return FieldRef{false, fieldStart - data_, p_ - fieldStart};
    }
    // Quoted: "" inside gives one quote; the closing quote may be followed by more characters,
    // which belong to the same field (a double quote among them is an ordinary character).
    ++p_;
    const Unit* segment = p_;
    qsizetype arenaStart = -1;  // set once the field can no longer be a slice of the text
    for (;;) {
      skipUntilQuote();
      if (p_ == end_)
        throw ImportError(QStringLiteral("Guillemet ouvrant sans guillemet fermant dans le fichier."),
                          QStringLiteral("Vérifiez les champs entre guillemets."));
      if (p_ + 1 < end_ && p_[1] == u'"') {
        if (arenaStart < 0) arenaStart = cells_.arenaSize();
        appendToArena(segment, p_ + 1);  // up to and with one quote
        p_ += 2;
        segment = p_;
        continue;
      }
      break;
    }
    const Unit* const closing = p_++;
    const Unit* const after = p_;
    skipUntilFieldEnd();
    if (arenaStart < 0 && after == p_) return FieldRef{false, segment - data_, closing - segment};
    if (arenaStart < 0) arenaStart = cells_.arenaSize();
    appendToArena(segment, closing);
    appendToArena(after, p_);
    return FieldRef{true, arenaStart, cells_.arenaSize() - arenaStart};
  }

  void appendToArena(const unsigned char* begin, const unsigned char* end) {
    cells_.appendCompactToArena(begin, end - begin);
  }
  void appendToArena(const char16_t* begin, const char16_t* end) {
    cells_.appendToArena(QStringView(begin, end));
  }

  const Unit* const data_;
  const Unit* p_;
  const Unit* const end_;
  const char16_t delimiter_;
  TableCells& cells_;
};

}  // namespace kelvora::readers
