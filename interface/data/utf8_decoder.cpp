#include "interface/data/utf8_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>

#include "interface/shell/core/errors.h"
#include "interface/shell/core/large_pages.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kelvora {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

qsizetype Utf8Decoder::decode(const char* in, qsizetype size, char16_t* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  char16_t* const outStart = out;
  qsizetype i = 0;
  while (i < size) {
    if (bytesNeeded_ == 0) {
      // ASCII runs, sixteen or eight bytes at a time: most data files are almost entirely ASCII.
      if (!atStart_) {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= size) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
          if (_mm_movemask_epi8(v) != 0) break;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
          out += 16;
          i += 16;
        }
#endif
        while (i + 8 <= size) {
          uint64_t word;
          std::memcpy(&word, bytes + i, 8);
          if (word & 0x8080808080808080ull) break;
          for (int k = 0; k < 8; ++k) out[k] = char16_t(bytes[i + k]);
          out += 8;
          i += 8;
        }
        if (i >= size) break;
      }
      const unsigned char b = bytes[i++];
      if (b < 0x80) {
        *out++ = char16_t(b);
        atStart_ = false;
      } else if (b >= 0xC2 && b <= 0xDF) {
        bytesNeeded_ = 1;
        codePoint_ = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower_ = 0xA0;
        if (b == 0xED) upper_ = 0x9F;
        bytesNeeded_ = 2;
        codePoint_ = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;
        bytesNeeded_ = 3;
        codePoint_ = b & 0x07;
      } else {
        *out++ = kReplacement;
        atStart_ = false;
      }
      continue;
    }
    const unsigned char b = bytes[i];
    if (b < lower_ || b > upper_) {
      // The sequence so far is one maximal ill-formed subpart; this byte starts afresh.
      codePoint_ = 0;
      bytesNeeded_ = bytesSeen_ = 0;
      lower_ = 0x80;
      upper_ = 0xBF;
      *out++ = kReplacement;
      atStart_ = false;
      continue;
    }
    ++i;
    lower_ = 0x80;
    upper_ = 0xBF;
    codePoint_ = (codePoint_ << 6) | (b & 0x3F);
    if (++bytesSeen_ < bytesNeeded_) continue;
    const char32_t cp = codePoint_;
    codePoint_ = 0;
    bytesNeeded_ = bytesSeen_ = 0;
    if (atStart_) {
      atStart_ = false;
      if (cp == 0xFEFF) continue;  // the byte order mark
    }
    if (cp >= 0x10000) {
      *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *out++ = char16_t(cp);
    }
  }
  return out - outStart;
}

qsizetype Utf8Decoder::finish(char16_t* out) {
  if (bytesNeeded_ == 0) return 0;
  codePoint_ = 0;
  bytesNeeded_ = bytesSeen_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
  atStart_ = false;
  *out = kReplacement;
  return 1;
}

QString decodeUtf8(QByteArrayView bytes) {
  QString text(bytes.size() + 1, Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(text.data());
  Utf8Decoder decoder;
  qsizetype n = decoder.decode(bytes.data(), bytes.size(), out);
  n += decoder.finish(out + n);
  text.truncate(n);
  return text;
}

QString readTextFile(const QString& path) {
  const QString fileName = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
  // The text is never longer than the bytes; the file may still grow while it is read.
  constexpr qsizetype kSlice = 1 << 20;
  QString text(std::max<qint64>(file.size(), 0) + 1, Qt::Uninitialized);
  // Profiling walks down the text's columns a row apart: with 4 KiB pages nearly every cell of
  // a wide table would cost a page-table walk, and the first writes fault 512 times more often.
  preferLargePages(text.data(), size_t(text.size()) * sizeof(char16_t));
  QByteArray slice(kSlice, Qt::Uninitialized);
  Utf8Decoder decoder;
  qsizetype written = 0;
  for (;;) {
    const qint64 got = file.read(slice.data(), kSlice);
    if (got < 0) throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
    if (got == 0) break;
    if (written + got + 1 > text.size()) text.resize(std::max(text.size() * 2, written + got + 1));
    written += decoder.decode(slice.constData(), got, reinterpret_cast<char16_t*>(text.data()) + written);
  }
  written += decoder.finish(reinterpret_cast<char16_t*>(text.data()) + written);
  text.truncate(written);
  return text;
}

}  // namespace kelvora
