// A data file's decoded text, kept compact: one byte a character (Latin-1) when every
// character is below U+0100, which holds for most data files, and UTF-16 otherwise. Either
// way positions and lengths count UTF-16 code units, so a reader, a cell slice or an error
// position means the same thing in both forms.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstring>

namespace kelvora {

class DataText {
 public:
  DataText() = default;
  DataText(QString utf16) : utf16_(std::move(utf16)) {}            // NOLINT: kept as it is
  DataText(const char* utf8) : utf16_(QString::fromUtf8(utf8)) {}  // NOLINT: for literals
  static DataText fromLatin1(QByteArray latin1);
  // The compact form of a text: Latin-1 when it fits, else the text itself.
  static DataText compacted(const QString& text);

  bool isLatin1() const { return latin1_; }
  qsizetype size() const { return latin1_ ? bytes_.size() : utf16_.size(); }
  bool isEmpty() const { return size() == 0; }
  char16_t at(qsizetype i) const {
    return latin1_ ? char16_t(static_cast<unsigned char>(bytes_[i])) : char16_t(utf16_[i].unicode());
  }
  QAnyStringView view() const {
    return latin1_ ? QAnyStringView(QLatin1StringView(bytes_)) : QAnyStringView(utf16_);
  }
  // The characters, one unit each: valid while this text lives.
  const unsigned char* latin1Data() const {
    return reinterpret_cast<const unsigned char*>(bytes_.constData());
  }
  const char16_t* utf16Data() const { return reinterpret_cast<const char16_t*>(utf16_.constData()); }
  QString toString() const { return latin1_ ? QString::fromLatin1(bytes_) : utf16_; }
  // A stretch of the text in its own form.
  QAnyStringView mid(qsizetype position, qsizetype length) const {
    return latin1_ ? QAnyStringView(QLatin1StringView(bytes_.constData() + position, length))
                   : QAnyStringView(QStringView(utf16_).mid(position, length));
  }
  // The position of the first `c` in [from, to) (to the end by default), or -1.
  qsizetype indexOf(char16_t c, qsizetype from, qsizetype to = -1) const {
    if (to < 0 || to > size()) to = size();
    if (from >= to) return -1;
    if (!latin1_) {
      const qsizetype at = QStringView(utf16_).mid(from, to - from).indexOf(QChar(c));
      return at < 0 ? -1 : from + at;
    }
    if (c > 0xFF) return -1;
    const void* at = std::memchr(bytes_.constData() + from, c, size_t(to - from));
    return at ? static_cast<const char*>(at) - bytes_.constData() : -1;
  }

  friend bool operator==(const DataText& a, const DataText& b) {
    return QAnyStringView::equal(a.view(), b.view());
  }

 private:
  QString utf16_;
  QByteArray bytes_;
  bool latin1_ = false;
};

// Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
QString sha256Hex(const DataText& text);

}  // namespace kelvora
