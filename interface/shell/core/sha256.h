#pragma once

#include <QByteArray>
#include <QString>

namespace kelvora {

// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString sha256Hex(const QString& text);
QString sha256HexBytes(const QByteArray& bytes);

}  // namespace kelvora
