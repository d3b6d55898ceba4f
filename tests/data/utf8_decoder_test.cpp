#include "interface/data/utf8_decoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "interface/shell/core/errors.h"
#include "interface/shell/core/sha256.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {
QString u16(std::initializer_list<char16_t> units) {
  return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}
constexpr char16_t R = 0xFFFD;
}  // namespace

// One U+FFFD per maximal ill-formed subpart, as the WHATWG decoder gives (outputs checked
// against a browser engine's TextDecoder).
TEST(Utf8Decoder, ReplacesEachMaximalIllFormedSubpart) {
  const struct {
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"abc", "abc"},
      {"\xE2\x82\xAC", u16({0x20AC})},
      {"\xF0\x9F\x98\x80", u16({0xD83D, 0xDE00})},
      {"\x80", u16({R})},
      {"\xC0\x80", u16({R, R})},  // C0 never starts a sequence
      {"\xC1\xBF", u16({R, R})},
      {"\xE0\x80\x80", u16({R, R, R})},  // overlong: E0 needs A0..BF next
      {"\xE0\xA0", u16({R})},            // truncated at the end
      {"\xED\xA0\x80", u16({R, R, R})},  // a surrogate
      {"\xF0\x90\x80"
       "A",
       u16({R, u'A'})},
      {"\xF4\x90\x80\x80", u16({R, R, R, R})},  // beyond U+10FFFF
      {"\xF5\x80", u16({R, R})},
      {"\xE2\x82"
       "A",
       u16({R, u'A'})},
      {"a\xC3", u16({u'a', R})},
      {"\xC3\xA9t\xE9", u16({0xE9, u't', R})},  // a Windows-1252 é in UTF-8 text
      // The example of the Unicode standard, chapter 3.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u16({u'a', R, R, R, u'b', R, u'c', R, R, u'd'})},
      {"\xEF\xBB\xBFx", "x"},                              // the byte order mark is dropped
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", u16({0xFEFF, u'x'})},  // only once
      {"x\xEF\xBB\xBF", u16({u'x', 0xFEFF})},
      {"\xEF\xBB", u16({R})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeUtf8(c.bytes), c.text) << c.bytes.toHex().toStdString();
    // Fed in two slices at every cut, the stream decodes the same.
    for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
      QString out(c.bytes.size() + 1, Qt::Uninitialized);
      auto* p = reinterpret_cast<char16_t*>(out.data());
      Utf8Decoder d;
      qsizetype n = d.decode(c.bytes.constData(), cut, p);
      n += d.decode(c.bytes.constData() + cut, c.bytes.size() - cut, p + n);
      n += d.finish(p + n);
      out.truncate(n);
      EXPECT_EQ(out, c.text) << c.bytes.toHex().toStdString() << " cut " << cut;
    }
  }
}

TEST(Utf8Decoder, LongAsciiRunsAroundMultibyteCharacters) {
  QByteArray bytes;
  QString expected;
  for (int i = 0; i < 100; ++i) {
    bytes += "0123456789abcdef\xC3\xA9\xFF";
    expected += QStringLiteral("0123456789abcdefé") + QChar(R);
  }
  EXPECT_EQ(decodeUtf8(bytes), expected);
}

TEST(ReadTextFile, DecodesAcrossSlicesAndFailsInFrench) {
  QTemporaryDir dir;
  const QString path = dir.filePath("grand.csv");
  QByteArray bytes = "\xEF\xBB\xBF";
  QString expected;
  // Over 1 MiB, so that multibyte characters straddle the reading slices.
  while (bytes.size() < (3 << 20)) {
    bytes += "caf\xC3\xA9,\xF0\x9F\x98\x80,\xE9\n";
    expected += QStringLiteral("café,") + QChar(0xD83D) + QChar(0xDE00) + u',' + QChar(R) + u'\n';
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  EXPECT_EQ(readTextFile(path), expected);
  try {
    readTextFile(dir.filePath("absent.csv"));
    FAIL();
  } catch (const KelvoraError& e) {
    EXPECT_EQ(e.message(), "Le fichier « absent.csv » n’a pas pu être lu.");
  }
}

// The fingerprint taken while reading is the text's, whether the file's bytes could be hashed
// as they passed (well-formed, with or without a byte order mark) or not (ill-formed bytes,
// early or only past the first reading slice, or a sequence cut at the end).
TEST(ReadTextFile, FingerprintTakenWhileReadingIsTheTexts) {
  QByteArray large;
  while (large.size() < (1 << 20) + 5)
    large +=
        "caf\xC3\xA9 l\xE2\x80\x99"
        "eau;";  // ’ straddles a slice
  // Past 4 MiB the fingerprint is taken on a second thread, through a ring of four slices
  // that this file goes round twice.
  QByteArray huge;
  while (huge.size() < (9 << 20)) huge += large;
  QByteArray hugeIllFormed = huge;
  hugeIllFormed[6 << 20] = '\xFF';
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", ""},
      {"ascii", "a,b\n1,2\n"},
      {"accents", "caf\xC3\xA9,l\xE2\x80\x99eau\n"},
      {"mark",
       "\xEF\xBB\xBF"
       "a,b\n"},
      {"two marks",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a\n"},
      {"mark alone", "\xEF\xBB\xBF"},
      {"emoji", "\xF0\x9F\x98\x80\n"},
      {"ill-formed",
       "a\xE9"
       "b\n"},
      {"cut at the end", "ab\xE2\x82"},
      {"large", large},
      {"large, then ill-formed", large + "\xFF"},
      {"large with a mark", "\xEF\xBB\xBF" + large},
      {"huge", huge},
      {"huge with a mark", "\xEF\xBB\xBF" + huge},
      {"huge, ill-formed past its middle", hugeIllFormed},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("f.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    QString fingerprint;
    const DataText text = readTextFile(path, &fingerprint);
    EXPECT_EQ(text.toString(), decodeUtf8(c.bytes));
    EXPECT_EQ(fingerprint, sha256HexBytes(decodeUtf8(c.bytes).toUtf8()));
  }
}
