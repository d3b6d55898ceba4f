#include "interface/shell/core/sha256.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <QStringView>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kelvora {

#ifdef _WIN32
// Windows's own SHA-256 (CNG), which uses the processor's SHA instructions where there are some.
namespace {
BCRYPT_ALG_HANDLE sha256Algorithm() {
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
      throw std::runtime_error("SHA-256 indisponible");
    return handle;
  }();
  return algorithm;
}
void destroyHash(void* hash) {
  if (hash) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash));
}
BCRYPT_HASH_HANDLE newHash() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(sha256Algorithm(), &hash, nullptr, 0, nullptr, 0, 0)))
    throw std::runtime_error("SHA-256 indisponible");
  return hash;
}
}  // namespace

Sha256Stream::Sha256Stream() : context_(newHash(), &destroyHash) {}

void Sha256Stream::add(const char* data, qsizetype size) {
  auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data));
  while (size > 0) {  // CNG takes at most 4 GiB at a time
    const ULONG n = ULONG(std::min<qsizetype>(size, qsizetype(1) << 30));
    BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(context_.get()), bytes, n, 0);
    bytes += n;
    size -= n;
  }
}

QString Sha256Stream::hex() {
  unsigned char digest[32];
  BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(context_.get()), digest, sizeof digest, 0);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(sizeof digest)).toHex());
}
#else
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
#endif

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
