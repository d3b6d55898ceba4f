// Text rules shared by every part of the program: the one trim, the one lower-casing,
// the one French collation. Lengths are UTF-16 code units (QString::size()).
#pragma once

#include <QString>
#include <QStringView>

namespace kelvora {

// True for the white space that trimming removes: tab, vertical tab, form feed, space,
// U+00A0, U+FEFF, every Unicode space separator (Zs), LF, CR, U+2028 and U+2029.
bool isTrimSpace(char16_t c);

// Leading and trailing white space removed (QString::trimmed keeps U+FEFF and drops U+0085,
// which is not what the program promises).
QString trimmed(const QString& text);
// The same trim as a view into the text, without copying.
QStringView trimmedView(QStringView text);

// Empty once trimmed.
bool isBlank(const QString& text);

// Unicode default lower-case mapping, independent of the locale, with the final-sigma rule.
QString lowerCased(const QString& text);
// The same mapping through Qt's own tables plus the final-sigma rule, which Qt's mapping lacks:
// lowerCased on systems without ICU (Windows).
QString lowerCasedByQt(const QString& text);

// French collation: negative, zero or positive like strcmp. With `numeric`, runs of digits
// compare by their value ("2" before "10").
int frenchCompare(const QString& a, const QString& b, bool numeric = false);
int frenchCompare(QStringView a, QStringView b, bool numeric = false);

// Longest text a view draws, measures, elides or shows in a tooltip: a value or a name of the
// learner's file may be tens of megabytes, and every measure costs its whole length.
inline constexpr qsizetype kShownTextUnits = 400;

// The text as a view may draw it: whole when short, else its first units (a surrogate pair
// never split) followed by "…".
QString shownText(QStringView text, qsizetype max = kShownTextUnits);

}  // namespace kelvora
