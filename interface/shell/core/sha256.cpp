#include "interface/shell/core/sha256.h"

#include <openssl/evp.h>

#include <QStringView>
#include <algorithm>
#include <memory>

namespace kelvora {

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are some: a 50 MiB
// dataset is fingerprinted in a few hundredths of a second instead of several tenths.
Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
}

void Sha256Stream::add(const char* data, qsizetype size) {
  EVP_DigestUpdate(context_.get(), data, size_t(size));
}

QString Sha256Stream::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &size);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
}

QString sha256HexBytes(const QByteArray& bytes) {
  Sha256Stream hash;
  hash.add(bytes.constData(), bytes.size());
  return hash.hex();
}

QString sha256Hex(const QString& text) {
  // Converted to UTF-8 one slice at a time: a 50 MiB dataset must not need a second full
  // copy of itself just to be fingerprinted.
  constexpr qsizetype kSlice = 1 << 20;
  Sha256Stream hash;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = std::min(text.size(), start + kSlice);
    if (end < text.size() && text.at(end - 1).isHighSurrogate()) ++end;  // keep pairs whole
    const QByteArray utf8 = QStringView(text).mid(start, end - start).toUtf8();
    hash.add(utf8.constData(), utf8.size());
    start = end;
  }
  return hash.hex();
}

void appendSingleByteAsUtf8(std::string& out, QByteArrayView bytes, const char16_t (&high)[32]) {
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    const char16_t c = (b & 0xE0) == 0x80 ? high[b - 0x80] : char16_t(b);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
}

QString sha256HexSingleByte(QByteArrayView bytes, const char16_t (&high)[32]) {
  // UTF-8 one slice at a time; a plain ASCII slice is its own UTF-8.
  constexpr qsizetype kSlice = 1 << 20;
  Sha256Stream hash;
  std::string utf8;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (qsizetype start = 0; start < bytes.size(); start += kSlice) {
    const qsizetype n = std::min(kSlice, bytes.size() - start);
    const unsigned char* slice = data + start;
    unsigned char any = 0;
    for (qsizetype i = 0; i < n; ++i) any |= slice[i];
    if (any < 0x80) {
      hash.add(reinterpret_cast<const char*>(slice), n);
      continue;
    }
    utf8.clear();
    appendSingleByteAsUtf8(utf8, QByteArrayView(slice, n), high);
    hash.add(utf8.data(), qsizetype(utf8.size()));
  }
  return hash.hex();
}

}  // namespace kelvora
