// Bytes of a data file to text: UTF-8 and nothing else. Every maximal ill-formed subpart
// becomes one U+FFFD, as the WHATWG Encoding Standard's decoder does, and a leading byte
// order mark is dropped. A Windows-1252 file therefore arrives with U+FFFD in place of its
// accented letters, which the import then warns about.
#pragma once

#include <QByteArrayView>
#include <QString>

#include "interface/data/data_text.h"

namespace kelvora {

class Utf8Decoder {
 public:
  // Decodes the next bytes of the stream into `out`, which must have room for `size` + 1
  // units; returns the number of UTF-16 units written. Over a whole stream the output is
  // never longer than the input.
  qsizetype decode(const char* in, qsizetype size, char16_t* out);
  // Ends the stream: an unfinished sequence gives one U+FFFD. Returns the units written (0 or 1).
  qsizetype finish(char16_t* out);

  // Between two sequences, past the place of a byte order mark: the next ASCII bytes are
  // their own characters.
  bool idle() const { return bytesNeeded_ == 0 && !atStart_; }
  // Whether the first character is known (and so whether a byte order mark was dropped).
  bool pastStart() const { return !atStart_; }
  // Whether some bytes so far were ill-formed (a U+FFFD written in their place).
  bool replacedAny() const { return replaced_; }
  // Whether the stream began with a byte order mark, which was dropped.
  bool droppedByteOrderMark() const { return droppedMark_; }

 private:
  char32_t codePoint_ = 0;
  int bytesSeen_ = 0;
  int bytesNeeded_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
  bool atStart_ = true;  // the first code point may be a byte order mark to drop
  bool replaced_ = false;
  bool droppedMark_ = false;
};

// A whole byte sequence decoded.
QString decodeUtf8(QByteArrayView bytes);

// Reads a file and decodes it, slice by slice, into one compact text (the bytes are never
// held whole beside the text). Fails with a French KelvoraError when the file cannot be read.
// `fingerprint`, when given, receives the SHA-256 of the text's UTF-8 (as sha256Hex gives it):
// the hash of the file's own bytes when they are exactly that, so the text is not converted back.
DataText readTextFile(const QString& path, QString* fingerprint = nullptr);

// The same two, plainly (utf8_reference.cpp): a byte at a time, and the whole file read before
// it is decoded. The definitions the two above are tested against.
QString decodeUtf8Reference(QByteArrayView bytes);
DataText readTextFileReference(const QString& path, QString* fingerprint = nullptr);

}  // namespace kelvora
