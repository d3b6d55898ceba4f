// Display formatting with French conventions: decimal comma, digit groups separated by
// U+202F (narrow no-break space). Used by every view that shows a number.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace kelvora {

inline constexpr char16_t kGroupSeparator = u'\u202F';

// "-" for no value, "NaN", "+∞"/"-∞"; exponent form with two mantissa decimals when
// x != 0 and |x| >= 1e6 or |x| < 10^-d ("1,23e+6"); else rounded to d decimals without
// trailing zeros ("1 234,5").
QString formatNumber(std::optional<double> x, int d = 3);
// x * 100 with exactly d decimals, then " %" ("87,5 %"); "-" for no value or non-finite.
QString formatPercent(std::optional<double> x, int d = 1);
// Rounded to an integer, digits grouped.
QString formatCount(double x);
// "850 ms", "12,3 s", "1 min 05 s".
QString formatDuration(double ms);
// A value of any kind: invalid QVariant = "∅ (manquante)", number, QVariantList (first 12
// elements, then " ; … (n)"), text in guillemets, bool as true/false.
QString formatValue(const QVariant& v, int d = 4);

// Integer digits grouped by three with U+202F ("1234567" -> "1 234 567").
QString groupDigits(const QString& digits);

}  // namespace kelvora
