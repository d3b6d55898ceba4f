/*
 * Converts text between one-byte and UTF-16 forms, and compares and hashes either form by the
 * characters it holds.
 */
#include "interface/data/data_text.h"

#include "interface/shell/core/sha256.h"

namespace kelvora {

// Entries equal to their own byte, such as 0x0081, leave no byte without a character, so widening
// loses nothing.
const char16_t DataText::kHighUnits[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

DataText DataText::fromCompact(QByteArray bytes) {
  DataText text;
  text.bytes_ = std::move(bytes);
  text.compact_ = true;
  return text;
}

DataText DataText::compacted(const QString& text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int b = byteOf(text[i].unicode());
    // One character without a byte keeps the whole text in UTF-16: 0x20AC becomes 0x80, but 0x0080
    // has none.
    if (b < 0) return DataText(text);
    bytes[i] = char(b);
  }
  return fromCompact(std::move(bytes));
}

QString DataText::mid(qsizetype position, qsizetype length) const {
  if (!compact_) return utf16_.mid(position, length);
  QString out(length, Qt::Uninitialized);
  auto* o = reinterpret_cast<char16_t*>(out.data());
  // Unlike QString::mid, this path does not clamp: the range must lie inside the text.
  const unsigned char* p = compactData() + position;
  for (qsizetype i = 0; i < length; ++i) o[i] = unitOf(p[i]);
  return out;
}

bool operator==(const DataText& a, const DataText& b) {
  if (a.size() != b.size()) return false;
  if (a.compact_ && b.compact_) return a.bytes_ == b.bytes_;
  // Mixed forms compare by decoded unit, so equal characters match whatever the storage.
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i) != b.at(i)) return false;
  return true;
}

QString sha256Hex(const DataText& text) {
  return text.isCompact()
             ? sha256HexSingleByte(QByteArrayView(text.compactData(), text.size()), DataText::kHighUnits)
             : sha256Hex(text.toString());
}

}  // namespace kelvora
