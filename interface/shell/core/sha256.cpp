#include "interface/shell/core/sha256.h"

#include <openssl/evp.h>

#include <QStringView>
#include <memory>

namespace kelvora {

namespace {

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are some: a 50 MiB
// dataset is fingerprinted in a few hundredths of a second instead of several tenths.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
  }
  void add(const char* data, qsizetype size) { EVP_DigestUpdate(context_.get(), data, size_t(size)); }
  QString hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

}  // namespace

QString sha256HexBytes(const QByteArray& bytes) {
  Sha256 hash;
  hash.add(bytes.constData(), bytes.size());
  return hash.hex();
}

QString sha256Hex(const QString& text) {
  // Converted to UTF-8 one slice at a time: a 50 MiB dataset must not need a second full
  // copy of itself just to be fingerprinted.
  constexpr qsizetype kSlice = 1 << 20;
  Sha256 hash;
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

}  // namespace kelvora
