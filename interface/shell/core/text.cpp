#include "interface/shell/core/text.h"

#include <unicode/ustring.h>

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace kelvora {

bool isTrimSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0xFEFF: case 0x2028: case 0x2029:
      return true;
    default:
      return c > 0x7F && QChar::category(char32_t(c)) == QChar::Separator_Space;
  }
}

QString trimmed(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimSpace(text.at(start).unicode())) ++start;
  while (end > start && isTrimSpace(text.at(end - 1).unicode())) --end;
  if (start == 0 && end == text.size()) return text;
  return text.mid(start, end - start);
}

QStringView trimmedView(QStringView text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimSpace(text[start].unicode())) ++start;
  while (end > start && isTrimSpace(text[end - 1].unicode())) --end;
  return text.mid(start, end - start);
}

bool isBlank(const QString& text) {
  for (QChar c : text)
    if (!isTrimSpace(c.unicode())) return false;
  return true;
}

QString lowerCased(const QString& text) {
  bool ascii = true;
  for (QChar c : text) {
    if (c.unicode() > 0x7F) { ascii = false; break; }
  }
  if (ascii) return text.toLower();
  // ICU's root-locale mapping applies the final-sigma rule that QString::toLower lacks.
  UErrorCode status = U_ZERO_ERROR;
  QString out(text.size() + 8, Qt::Uninitialized);
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                           reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), "",
                           &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(n);
    n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                     reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), "", &status);
  }
  if (U_FAILURE(status)) return text.toLower();
  out.resize(n);
  return out;
}

namespace {
QCollator makeCollator(bool numeric) {
  QCollator collator{QLocale(QLocale::French, QLocale::France)};
  collator.setNumericMode(numeric);
  return collator;
}
}  // namespace

int frenchCompare(QStringView a, QStringView b, bool numeric) {
  // One collator per mode and thread: building one costs far more than a comparison.
  thread_local const QCollator plain = makeCollator(false);
  thread_local const QCollator withNumbers = makeCollator(true);
  return (numeric ? withNumbers : plain).compare(a, b);
}

int frenchCompare(const QString& a, const QString& b, bool numeric) {
  return frenchCompare(QStringView(a), QStringView(b), numeric);
}

QString shownText(QStringView text, qsizetype max) {
  if (text.size() <= max) return text.toString();
  qsizetype keep = std::max<qsizetype>(max - 1, 0);
  if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
  return text.left(keep).toString() + u'…';
}

}  // namespace kelvora
