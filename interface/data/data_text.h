// A data file's decoded text, kept compact when it can be: one byte a character, and UTF-16
// otherwise. Either way positions and lengths count UTF-16 code units, so a reader, a cell
// slice or an error position means the same thing in both forms.
//
// The compact form's code: bytes below 0x80 and from 0xA0 are the characters of the same
// number (Latin-1); bytes 0x80 to 0x9F are the characters Windows-1252 puts there (’ € œ “ ”
// … – —), which French data files hold far more often than the control characters they
// replace. A text fits when every character has a byte. A stretch holding no byte from 0x80
// to 0x9F reads as Latin-1 directly (QLatin1StringView); the others are widened with unitOf.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>

namespace kelvora {

class DataText {
 public:
  // The characters of bytes 0x80 to 0x9F in the compact form.
  static const char16_t kHighUnits[32];

  static char16_t unitOf(unsigned char byte) {
    return (byte & 0xE0) == 0x80 ? kHighUnits[byte - 0x80] : char16_t(byte);
  }
  // The byte of a character in the compact form, or -1 when it has none.
  static int byteOf(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
    for (int i = 0; i < 32; ++i)
      if (kHighUnits[i] == unit) return 0x80 + i;
    return -1;
  }
  // Whether bytes hold one from 0x80 to 0x9F (which Latin-1 would misread).
  static bool holdsHighBytes(const unsigned char* p, qsizetype n) {
    // Eight bytes at a time: a byte 100x xxxx has its top bit set and the next two clear.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & ~(w << 1) & ~(w << 2) & 0x8080808080808080ull) return true;
    }
    for (; i < n; ++i)
      if ((p[i] & 0xE0) == 0x80) return true;
    return false;
  }

  DataText() = default;
  DataText(QString utf16) : utf16_(std::move(utf16)) {}            // NOLINT: kept as it is
  DataText(const char* utf8) : utf16_(QString::fromUtf8(utf8)) {}  // NOLINT: for literals
  // Takes bytes already in the compact code.
  static DataText fromCompact(QByteArray bytes);
  // The compact form of a text when it fits, else the text itself.
  static DataText compacted(const QString& text);

  bool isCompact() const { return compact_; }
  qsizetype size() const { return compact_ ? bytes_.size() : utf16_.size(); }
  bool isEmpty() const { return size() == 0; }
  char16_t at(qsizetype i) const {
    return compact_ ? unitOf(static_cast<unsigned char>(bytes_[i])) : char16_t(utf16_[i].unicode());
  }
  // The characters, one unit each: valid while this text lives.
  const unsigned char* compactData() const {
    return reinterpret_cast<const unsigned char*>(bytes_.constData());
  }
  const char16_t* utf16Data() const { return reinterpret_cast<const char16_t*>(utf16_.constData()); }
  QString toString() const { return compact_ ? mid(0, size()) : utf16_; }
  // A stretch of the text as UTF-16.
  QString mid(qsizetype position, qsizetype length) const;
  // A stretch as a view, for what only looks at ASCII and white space (which the bytes 0x80
  // to 0x9F never are): a compact text's bytes are handed out as they are.
  QAnyStringView rawMid(qsizetype position, qsizetype length) const {
    return compact_ ? QAnyStringView(QLatin1StringView(bytes_.constData() + position, length))
                    : QAnyStringView(QStringView(utf16_).mid(position, length));
  }
  // The position of the first ASCII `c` in [from, to) (to the end by default), or -1.
  qsizetype indexOf(char c, qsizetype from, qsizetype to = -1) const {
    if (to < 0 || to > size()) to = size();
    if (from >= to) return -1;
    if (!compact_) {
      const qsizetype at = QStringView(utf16_).mid(from, to - from).indexOf(QChar(c));
      return at < 0 ? -1 : from + at;
    }
    const void* at = std::memchr(bytes_.constData() + from, c, size_t(to - from));
    return at ? static_cast<const char*>(at) - bytes_.constData() : -1;
  }

  friend bool operator==(const DataText& a, const DataText& b);

 private:
  QString utf16_;
  QByteArray bytes_;
  bool compact_ = false;
};

// Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
QString sha256Hex(const DataText& text);

}  // namespace kelvora
