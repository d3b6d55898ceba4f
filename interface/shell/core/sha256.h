#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kelvora {

// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString sha256Hex(const QString& text);
QString sha256HexBytes(const QByteArray& bytes);
// The same for a text held as Latin-1 bytes (one byte a character).
QString sha256HexLatin1(QByteArrayView latin1);

}  // namespace kelvora
