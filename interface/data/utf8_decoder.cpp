#include "interface/data/utf8_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/large_pages.h"
#include "interface/data/import_limits.h"
#include "interface/shell/core/errors.h"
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

// Widens the ASCII run at the start of `bytes` into `out`, whole blocks of sixteen or eight
// bytes only; returns the bytes copied and moves `out` past them.
qsizetype copyAsciiRun(const unsigned char* bytes, qsizetype size, char16_t*& out) {
  qsizetype i = 0;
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
        i += copyAsciiRun(bytes + i, size - i, out);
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

namespace {

// The text of a file as it is decoded: compact (a byte a character) while every character so
// far has a byte there, UTF-16 from the first one that has none. Room for the whole file is
// taken at the start, on large pages: profiling walks down the text's columns a row apart,
// and with 4 KiB pages nearly every cell of a wide table would cost a page-table walk, and
// the first writes fault 512 times more often. The file may still grow while it is read.
class DecodedText {
 public:
  explicit DecodedText(qsizetype expected) : expected_(expected), compact_(expected, Qt::Uninitialized) {
    preferLargePages(compact_.data(), size_t(compact_.size()));
  }

  bool isCompact() const { return isCompact_; }

  void append(const char16_t* units, qsizetype n) {
    if (isCompact_ && appendCompact(units, n)) return;
    if (written_ + n + 1 > utf16_.size()) utf16_.resize(std::max(utf16_.size() * 2, written_ + n + 1));
    std::memcpy(reinterpret_cast<char16_t*>(utf16_.data()) + written_, units, size_t(n) * sizeof(char16_t));
    written_ += n;
  }
  // Plain ASCII runs go straight into the compact text, without the round trip through UTF-16.
  void appendAscii(const char* bytes, qsizetype n) {
    growCompact(n);
    std::memcpy(compact_.data() + written_, bytes, size_t(n));
    written_ += n;
  }

  DataText take() {
    if (isCompact_) {
      compact_.truncate(written_);
      return DataText::fromCompact(std::move(compact_));
    }
    utf16_.truncate(written_);
    return DataText(std::move(utf16_));
  }

 private:
  void growCompact(qsizetype n) {
    if (written_ + n + 1 > compact_.size()) compact_.resize(std::max(compact_.size() * 2, written_ + n + 1));
  }
  // Narrows the units into the compact text, or turns the text into UTF-16 and returns false.
  bool appendCompact(const char16_t* units, qsizetype n) {
    growCompact(n);
    auto* out = reinterpret_cast<unsigned char*>(compact_.data()) + written_;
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
      written_ += n;
      return true;
    }
    isCompact_ = false;
    utf16_ = QString(std::max(expected_, written_ + n + 1), Qt::Uninitialized);
    preferLargePages(utf16_.data(), size_t(utf16_.size()) * sizeof(char16_t));
    auto* wide = reinterpret_cast<char16_t*>(utf16_.data());
    const auto* in = reinterpret_cast<const unsigned char*>(compact_.constData());
    for (qsizetype k = 0; k < written_; ++k) wide[k] = DataText::unitOf(in[k]);
    compact_ = QByteArray();
    return false;
  }

  const qsizetype expected_;
  QByteArray compact_;
  QString utf16_;
  bool isCompact_ = true;
  qsizetype written_ = 0;
};

// Decodes one slice of the file's bytes into `text`.
void decodeSlice(Utf8Decoder& decoder, DecodedText& text, char16_t* decoded, const char* bytes,
                 qsizetype left) {
  while (left > 0) {
    if (text.isCompact() && decoder.idle()) {
      const qsizetype run = asciiPrefix(bytes, left);
      if (run > 0) {
        text.appendAscii(bytes, run);
        bytes += run;
        left -= run;
        continue;
      }
    }
    // The decoder reads up to the next ASCII byte (no well-formed sequence holds one), or
    // the whole slice once the text is UTF-16.
    qsizetype n = text.isCompact() ? 1 : left;
    while (n < left && (static_cast<unsigned char>(bytes[n]) & 0x80)) ++n;
    text.append(decoded, decoder.decode(bytes, n, decoded));
    bytes += n;
    left -= n;
  }
}

}  // namespace

DataText readTextFile(const QString& path, QString* fingerprint) {
  const QString fileName = QFileInfo(path).fileName();
  QFile file;
  openUserFileOrFail(file, path);
  // Each slice is decoded into a small buffer, then into the text. Never more than the limit
  // and one byte is read, whatever the size said: one byte more is enough to know the file
  // is too large.
  constexpr qsizetype kSlice = 1 << 20;
  const qint64 limit = kImportLimits.bytes;
  const qsizetype expected = std::clamp<qint64>(file.size(), 0, limit) + 1;
  DecodedText text(expected);
  // The fingerprint of a large file is taken on a second thread while the next slices are
  // decoded.
  Sha256Pipe pipe(kSlice, 4, fingerprint && expected >= (qsizetype(4) << 20));
  // Left uninitialized: a plain ASCII file never writes to it, and never faults its pages in.
  const auto decoded = std::make_unique_for_overwrite<char16_t[]>(size_t(kSlice) + 1);
  Utf8Decoder decoder;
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
    decodeSlice(decoder, text, decoded.get(), slice, got);
    if (rawIsText) {
      rawIsText = decoder.pastStart() && !decoder.replacedAny();
      const qint64 skip = decoder.droppedByteOrderMark() ? std::max<qint64>(0, 3 - offset) : 0;
      if (rawIsText && skip < got) pipe.hand(skip, got - skip);
    }
    offset += got;
  }
  text.append(decoded.get(), decoder.finish(decoded.get()));
  DataText result = text.take();
  if (fingerprint) *fingerprint = rawIsText && !decoder.replacedAny() ? pipe.hex() : sha256Hex(result);
  return result;
}

}  // namespace kelvora
