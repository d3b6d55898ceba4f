// lowerCasedByQt (the lower-case mapping of the Windows build) against ICU's u_strToLower (the
// Linux build's) on every character Qt knows, alone and in each place the final-sigma rule
// looks at.
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <QString>
#include <QStringList>

#include "interface/shell/core/text.h"

namespace kelvora {
namespace {

QString icuLower(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  QString out(text.size() * 3 + 8, Qt::Uninitialized);
  const int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                 reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), "",
                                 &status);
  EXPECT_FALSE(U_FAILURE(status));
  out.resize(n);
  return out;
}

QString hex(const QString& text) {
  QString out;
  for (QChar c : text) out += QString::number(c.unicode(), 16).rightJustified(4, u'0') + u' ';
  return out;
}

TEST(LowerCase, QtMappingWithFinalSigmaMatchesIcuOnEveryCharacter) {
  const QString sigma(QChar(0x03A3));
  const QString alpha(QChar(0x0391));
  int compared = 0;
  QStringList differences;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (QChar::category(c) == QChar::Other_NotAssigned) continue;
    const QString one = QString::fromUcs4(&c, 1);
    for (const QString& text : {one, alpha + sigma + one, one + sigma, alpha + one + sigma, one + sigma + alpha}) {
      ++compared;
      const QString expected = icuLower(text);
      const QString actual = lowerCasedByQt(text);
      if (actual != expected && differences.size() < 20)
        differences << QStringLiteral("U+%1 in [%2]: ICU [%3], Qt [%4]")
                           .arg(QString::number(uint(c), 16), hex(text), hex(expected), hex(actual));
    }
  }
  EXPECT_GT(compared, 500000);
  EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

TEST(LowerCase, FinalSigmaInWords) {
  // ΟΔΟΣ -> οδος with a final sigma; Σ alone and inside a word stay σ; an apostrophe or a
  // combining mark between the sigma and the next letter does not end the word.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"ΟΔΟΣ", u"οδος"}, {u"Σ", u"σ"}, {u"ΑΣΑ", u"ασα"}, {u"ΟΔΟΣ ΟΔΟΣ", u"οδος οδος"},
      {u"ΑΣ'Α", u"ασ'α"}, {u"Α\u0301Σ", u"α\u0301ς"}, {u"ΑΣ.", u"ας."}, {u"İΣ", u"i\u0307ς"},
  };
  for (const auto& c : cases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(lowerCasedByQt(in), QString::fromUtf16(c.out)) << hex(in).toStdString();
    EXPECT_EQ(lowerCased(in), QString::fromUtf16(c.out)) << hex(in).toStdString();
  }
}

}  // namespace
}  // namespace kelvora
