#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <string>

#ifdef _WIN32
using Sha256Context = void;  // a CNG hash handle
#else
struct evp_md_ctx_st;
using Sha256Context = evp_md_ctx_st;
#endif

namespace kelvora {

// SHA-256 of bytes handed over piece by piece (the processor's SHA instructions where there
// are some).
class Sha256Stream {
 public:
  Sha256Stream();
  void add(const char* data, qsizetype size);
  // Lower-case hexadecimal; ends the stream.
  QString hex();

 private:
  std::unique_ptr<Sha256Context, void (*)(Sha256Context*)> context_;
};

// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString sha256Hex(const QString& text);
QString sha256HexBytes(const QByteArray& bytes);
// The same for a text held one byte a character: bytes below 0x80 and from 0xA0 are the
// characters of the same number, bytes 0x80 to 0x9F the characters high[byte - 0x80].
QString sha256HexSingleByte(QByteArrayView bytes, const char16_t (&high)[32]);
// The UTF-8 bytes of such a text, appended to `out`.
void appendSingleByteAsUtf8(std::string& out, QByteArrayView bytes, const char16_t (&high)[32]);

}  // namespace kelvora
