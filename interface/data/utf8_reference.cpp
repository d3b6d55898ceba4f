// The decoding rules, written plainly: UTF-8 read one byte at a time as the WHATWG Encoding
// Standard's decoder reads it (each maximal ill-formed subpart one U+FFFD), a leading byte
// order mark dropped, and a file read whole before it is decoded. These are the definitions;
// Utf8Decoder and readTextFile (utf8_decoder.cpp) give the same texts with ASCII runs copied
// in blocks and a file decoded slice by slice, and the tests and the fuzzer hold them to these.
#include <QFile>
#include <QFileInfo>

#include "interface/data/import_limits.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/user_file.h"

namespace kelvora {

namespace {

void appendCodePoint(QString& out, char32_t cp) {
  if (cp >= 0x10000) {
    out += QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
    out += QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out += QChar(char16_t(cp));
  }
}

}  // namespace

QString decodeUtf8Reference(QByteArrayView bytes) {
  constexpr char16_t kReplacement = 0xFFFD;
  QString out;
  char32_t codePoint = 0;
  int seen = 0, needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;  // the range the next continuation byte must fall in
  for (qsizetype i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b < 0x80) {
        out += QChar(char16_t(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        codePoint = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        lower = b == 0xE0 ? 0xA0 : 0x80;
        upper = b == 0xED ? 0x9F : 0xBF;
        needed = 2;
        codePoint = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        lower = b == 0xF0 ? 0x90 : 0x80;
        upper = b == 0xF4 ? 0x8F : 0xBF;
        needed = 3;
        codePoint = b & 0x07;
      } else {
        out += QChar(kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {  // the sequence so far is ill-formed; this byte starts afresh
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out += QChar(kReplacement);
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    codePoint = codePoint << 6 | (b & 0x3F);
    if (++seen < needed) continue;
    appendCodePoint(out, codePoint);
    needed = seen = 0;
  }
  if (needed != 0) out += QChar(kReplacement);
  if (out.startsWith(QChar(0xFEFF))) out.remove(0, 1);
  return out;
}

DataText readTextFileReference(const QString& path, QString* fingerprint) {
  const QString fileName = QFileInfo(path).fileName();
  QFile file;
  openUserFileOrFail(file, path);
  const QByteArray bytes = file.read(kImportLimits.bytes + 1);
  if (bytes.size() > kImportLimits.bytes)
    throw ImportError(QStringLiteral("Fichier trop volumineux (plus de 50 Mo)."));
  if (file.error() != QFileDevice::NoError)
    throw KelvoraError(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(fileName));
  DataText text = DataText::compacted(decodeUtf8Reference(bytes));
  if (fingerprint) *fingerprint = sha256Hex(text);
  return text;
}

}  // namespace kelvora
