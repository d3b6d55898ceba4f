#include "interface/shell/sha256.h"

#include <QCryptographicHash>
#include <QStringView>

namespace kelvora {

QString sha256HexBytes(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString sha256Hex(const QString& text) {
  // Converted to UTF-8 one slice at a time: a 50 MiB dataset must not need a second full
  // copy of itself just to be fingerprinted.
  constexpr qsizetype kSlice = 1 << 20;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = std::min(text.size(), start + kSlice);
    if (end < text.size() && text.at(end - 1).isHighSurrogate()) ++end;  // keep pairs whole
    hash.addData(QStringView(text).mid(start, end - start).toUtf8());
    start = end;
  }
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace kelvora
