/*
 * Trims, lower-cases, compares and shortens text. The trims and the blank test share one
 * white-space test, so they agree on what counts as empty. Lower-casing takes a short way for
 * ASCII; other text goes to ICU or, on Windows, to Qt's mapping, with each capital sigma decided
 * by a scan of the letters around it. Comparison uses collators kept per thread, and shortening
 * counts UTF-16 units.
 */
#include "interface/shell/core/text.h"

#include "interface/shell/core/per_thread.h"

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <algorithm>

#ifndef _WIN32
#include <unicode/ustring.h>
#endif

namespace kelvora {

bool isTrimSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0xFEFF: case 0x2028: case 0x2029:
      return true;
    default:
      // Space is the only ASCII character of this category and is listed above, so the category
      // lookup is spared for the rest of ASCII.
      return c > 0x7F && QChar::category(char32_t(c)) == QChar::Separator_Space;
  }
}

QString trimmed(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimSpace(text.at(start).unicode())) ++start;
  while (end > start && isTrimSpace(text.at(end - 1).unicode())) --end;
  // With nothing to remove, the same implicitly shared string is returned and no characters are
  // copied. For an all-blank text the first loop moves start up to end, and the result is empty.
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

namespace {

// Unicode's Other_Lowercase and Other_Uppercase: letters that are cased without being of a
// cased category.
bool isOtherCased(char32_t c) {
  static constexpr char32_t ranges[][2] = {
      {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1}, {0x02E0, 0x02E4},
      {0x0345, 0x0345}, {0x037A, 0x037A}, {0x10FC, 0x10FC}, {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78},
      {0x1D9B, 0x1DBF}, {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2160, 0x217F},
      {0x24B6, 0x24E9}, {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770}, {0xA7F2, 0xA7F4},
      {0xA7F8, 0xA7F9}, {0xAB5C, 0xAB5F}, {0xAB69, 0xAB69}, {0x10780, 0x10780}, {0x10783, 0x10785},
      {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D}, {0x1F130, 0x1F149},
      {0x1F150, 0x1F169}, {0x1F170, 0x1F189}};
  // Both ends of a range are included; a single character is written as a range with equal ends.
  for (const auto& r : ranges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

bool isCased(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Letter_Lowercase || category == QChar::Letter_Uppercase ||
         category == QChar::Letter_Titlecase || isOtherCased(c);
}

// Unicode's Case_Ignorable: marks, format characters, modifiers, and the apostrophes, dots and
// colons found inside words.
bool isCaseIgnorable(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_Enclosing: case QChar::Other_Format:
    case QChar::Letter_Modifier: case QChar::Symbol_Modifier:
      return true;
    default:
      break;
  }
  switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x00B7: case 0x0387: case 0x055F: case 0x05F4:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55:
    case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      return false;
  }
}

// Needs i < text.size(). A surrogate without its partner is returned as it stands, so callers move
// on by one unit.
char32_t codePointAt(const QString& text, qsizetype i) {
  const char16_t c = text.at(i).unicode();
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
    return QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
  return c;
}

// Needs end >= 1, since it reads the character that finishes just before end.
char32_t codePointBefore(const QString& text, qsizetype end) {
  const char16_t c = text.at(end - 1).unicode();
  if (QChar::isLowSurrogate(c) && end >= 2 && QChar::isHighSurrogate(text.at(end - 2).unicode()))
    return QChar::surrogateToUcs4(text.at(end - 2).unicode(), c);
  return c;
}

// The capital sigma at `i` ends a word: a cased letter before it and none after it, with
// case-ignorable characters skipped on both sides.
bool isFinalSigma(const QString& text, qsizetype i) {
  // In "ΟΔΟΣ" the sigma at 3 follows a cased letter and nothing comes after it, so it is final. In
  // "ΟΣ'Α" the apostrophe is skipped, the alpha is found, and the sigma is not final. A sigma
  // standing alone has no letter before it and is not final either.
  qsizetype back = i;
  bool casedBefore = false;
  while (back > 0) {
    const char32_t c = codePointBefore(text, back);
    back -= QChar::requiresSurrogates(c) ? 2 : 1;
    // Tested before isCased because some characters, such as modifier letters, are both; those
    // must be skipped, not taken as the neighbouring letter.
    if (isCaseIgnorable(c)) continue;
    casedBefore = isCased(c);
    break;
  }
  if (!casedBefore) return false;
  qsizetype ahead = i + 1;
  while (ahead < text.size()) {
    const char32_t c = codePointAt(text, ahead);
    ahead += QChar::requiresSurrogates(c) ? 2 : 1;
    if (isCaseIgnorable(c)) continue;
    return !isCased(c);
  }
  return true;
}

}  // namespace

QString lowerCasedByQt(const QString& text) {
  if (!text.contains(QChar(0x03A3))) return text.toLower();
  // Qt's mapping has no context: each capital sigma is mapped on its own.
  QString out;
  out.reserve(text.size() + 8);
  // Start of the stretch not yet copied. For "ΑΣ Β", the sigma at 1 first flushes "α", then adds
  // "ς" because a space follows; run becomes 2 and the tail gives " β".
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).unicode() != 0x03A3) continue;
    out += QStringView(text).mid(run, i - run).toString().toLower();
    out += QChar(isFinalSigma(text, i) ? 0x03C2 : 0x03C3);
    run = i + 1;
  }
  out += QStringView(text).mid(run).toString().toLower();
  return out;
}

QString lowerCased(const QString& text) {
  // ASCII holds no sigma and no letter whose mapping depends on its neighbours, so
  // QString::toLower is enough.
  bool ascii = true;
  for (QChar c : text) {
    if (c.unicode() > 0x7F) { ascii = false; break; }
  }
  if (ascii) return text.toLower();
#ifdef _WIN32
  return lowerCasedByQt(text);
#else
  // ICU's root-locale mapping applies the final-sigma rule that QString::toLower lacks.
  UErrorCode status = U_ZERO_ERROR;
  // Lower-casing can lengthen a text: U+0130 becomes two units. The 8 spare units usually save a
  // second pass.
  QString out(text.size() + 8, Qt::Uninitialized);
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                           reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), "",
                           &status);
  // On overflow ICU returns the length it needs. Ten U+0130 need 20 units where 18 were given, so
  // the buffer grows to 20 and the mapping runs again. The status is reset first because ICU
  // functions do nothing when handed a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(n);
    n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                     reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), "", &status);
  }
  // Any other failure falls back to Qt's mapping, without the final-sigma rule. A result that
  // exactly fills the buffer only sets a warning, which U_FAILURE does not count.
  if (U_FAILURE(status)) return text.toLower();
  out.resize(n);
  return out;
#endif
}

namespace {
QCollator makeCollator(bool numeric) {
  // The locale is fixed, so the order does not change with the system's language.
  QCollator collator{QLocale(QLocale::French, QLocale::France)};
  collator.setNumericMode(numeric);
  return collator;
}
}  // namespace

int frenchCompare(QStringView a, QStringView b, bool numeric) {
  // One collator per mode and thread: building one costs far more than a comparison.
  struct Collators {
    QCollator plain = makeCollator(false);
    QCollator withNumbers = makeCollator(true);
  };
  static PerThread<Collators> collators;
  const Collators& mine = collators.get();
  return (numeric ? mine.withNumbers : mine.plain).compare(a, b);
}

int frenchCompare(const QString& a, const QString& b, bool numeric) {
  return frenchCompare(QStringView(a), QStringView(b), numeric);
}

QString shownText(QStringView text, qsizetype max) {
  if (text.size() <= max) return text.toString();
  // One unit is kept for the ellipsis: a longer text with max 400 keeps 399 units, or 398 when the
  // 399th is the first half of a pair. With max 0 a non-empty text becomes the ellipsis alone.
  qsizetype keep = std::max<qsizetype>(max - 1, 0);
  if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
  return text.left(keep).toString() + u'…';
}

}  // namespace kelvora
