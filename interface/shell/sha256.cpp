#include "interface/shell/sha256.h"

#include <QCryptographicHash>

namespace kelvora {

QString sha256HexBytes(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString sha256Hex(const QString& text) { return sha256HexBytes(text.toUtf8()); }

}  // namespace kelvora
