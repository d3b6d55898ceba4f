#include "interface/data/utf8_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "interface/data/import_limits.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/large_pages.h"
#include "interface/shell/core/sha256.h"
#include "interface/shell/core/sha256_pipe.h"
#include "interface/shell/core/user_file.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kelvora {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the plain ASCII run at the start of `bytes`.
qsizetype asciiPrefix(const char* bytes, qsizetype size) {
  qsizetype i = 0;
#ifdef __SSE2__
  while (i + 16 <= size) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (high != 0) return i + __builtin_ctz(unsigned(high));
    i += 16;
  }
#endif
  while (i < size && !(static_cast<unsigned char>(bytes[i]) & 0x80)) ++i;
  return i;
}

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
        replaced_ = true;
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
      replaced_ = true;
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
      if (cp == 0xFEFF) {  // the byte order mark
        droppedMark_ = true;
        continue;
      }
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
  replaced_ = true;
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

DataText readTextFile(const QString& path, QString* fingerprint) {
  const QString fileName = QFileInfo(path).fileName();
  QFile file;
  switch (openUserFile(file, path)) {
    case UserFileOpening::notAFile:
      throw KelvoraError(notAFileMessage(fileName));
    case UserFileOpening::failed:
      throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
    case UserFileOpening::opened:
      break;
  }
  // Each slice is decoded into a small buffer, then narrowed into the compact form while
  // every character so far has a byte there; the first one that has none turns the text into
  // UTF-16. The text is never longer than the bytes; the file may still grow while it is read.
  constexpr qsizetype kSlice = 1 << 20;
  // Never more than the limit and one byte is read, whatever the size said: one byte more
  // is enough to know the file is too large.
  const qint64 limit = kImportLimits.bytes;
  const qsizetype expected = std::clamp<qint64>(file.size(), 0, limit) + 1;
  // Profiling walks down the text's columns a row apart: with 4 KiB pages nearly every cell of
  // a wide table would cost a page-table walk, and the first writes fault 512 times more often.
  QByteArray compact(expected, Qt::Uninitialized);
  preferLargePages(compact.data(), size_t(compact.size()));
  QString utf16;
  bool isCompact = true;
  // The fingerprint of a large file is taken on a second thread while the next slices are
  // decoded.
  Sha256Pipe pipe(kSlice, 4, fingerprint && expected >= (qsizetype(4) << 20));
  // Left uninitialized: a plain ASCII file never writes to it, and never faults its pages in.
  const auto decoded = std::make_unique_for_overwrite<char16_t[]>(size_t(kSlice) + 1);
  Utf8Decoder decoder;
  qsizetype written = 0;
  auto append = [&](const char16_t* units, qsizetype n) {
    if (isCompact) {
      if (written + n + 1 > compact.size()) compact.resize(std::max(compact.size() * 2, written + n + 1));
      auto* out = reinterpret_cast<unsigned char*>(compact.data()) + written;
      char16_t any = 0;
      for (qsizetype i = 0; i < n; ++i) any |= units[i];
      qsizetype i = 0;
      if (any < 0x80) {
        for (; i < n; ++i) out[i] = static_cast<unsigned char>(units[i]);
      } else {
        for (; i < n; ++i) {
          const int b = DataText::byteOf(units[i]);
          if (b < 0) break;
          out[i] = static_cast<unsigned char>(b);
        }
      }
      if (i == n) {
        written += n;
        return;
      }
      isCompact = false;
      utf16 = QString(std::max(expected, written + n + 1), Qt::Uninitialized);
      preferLargePages(utf16.data(), size_t(utf16.size()) * sizeof(char16_t));
      auto* wide = reinterpret_cast<char16_t*>(utf16.data());
      const auto* in = reinterpret_cast<const unsigned char*>(compact.constData());
      for (qsizetype k = 0; k < written; ++k) wide[k] = DataText::unitOf(in[k]);
      compact = QByteArray();
    }
    if (written + n + 1 > utf16.size()) utf16.resize(std::max(utf16.size() * 2, written + n + 1));
    std::memcpy(reinterpret_cast<char16_t*>(utf16.data()) + written, units, size_t(n) * sizeof(char16_t));
    written += n;
  };
  // Plain ASCII runs go straight into the compact text, without the round trip through UTF-16.
  auto appendAscii = [&](const char* bytes, qsizetype n) {
    if (written + n + 1 > compact.size()) compact.resize(std::max(compact.size() * 2, written + n + 1));
    std::memcpy(compact.data() + written, bytes, size_t(n));
    written += n;
  };
  // While no byte was ill-formed, the file's bytes after a dropped byte order mark are the
  // text's UTF-8 exactly: they are hashed as they pass.
  bool rawIsText = fingerprint != nullptr;
  qint64 offset = 0;
  for (;;) {
    char* const slice = pipe.nextSlice();
    if (offset > limit) throw ImportError(QStringLiteral("Fichier trop volumineux (plus de 50 Mo)."));
    const qint64 got = file.read(slice, std::min<qint64>(kSlice, limit + 1 - offset));
    if (got < 0) throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
    if (got == 0) break;
    const char* bytes = slice;
    qsizetype left = got;
    while (left > 0) {
      if (isCompact && decoder.idle()) {
        const qsizetype run = asciiPrefix(bytes, left);
        if (run > 0) {
          appendAscii(bytes, run);
          bytes += run;
          left -= run;
          continue;
        }
      }
      // The decoder reads up to the next ASCII byte (no well-formed sequence holds one), or
      // the whole slice once the text is UTF-16.
      qsizetype n = isCompact ? 1 : left;
      while (n < left && (static_cast<unsigned char>(bytes[n]) & 0x80)) ++n;
      append(decoded.get(), decoder.decode(bytes, n, decoded.get()));
      bytes += n;
      left -= n;
    }
    if (rawIsText) {
      rawIsText = decoder.pastStart() && !decoder.replacedAny();
      const qint64 skip = decoder.droppedByteOrderMark() ? std::max<qint64>(0, 3 - offset) : 0;
      if (rawIsText && skip < got) pipe.hand(skip, got - skip);
    }
    offset += got;
  }
  append(decoded.get(), decoder.finish(decoded.get()));
  DataText text;
  if (isCompact) {
    compact.truncate(written);
    text = DataText::fromCompact(std::move(compact));
  } else {
    utf16.truncate(written);
    text = DataText(std::move(utf16));
  }
  if (fingerprint) *fingerprint = rawIsText && !decoder.replacedAny() ? pipe.hex() : sha256Hex(text);
  return text;
}

}  // namespace kelvora
