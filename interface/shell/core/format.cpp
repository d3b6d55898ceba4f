/*
 * Turns numbers, durations and variants into the text the views show. The public functions deal
 * with missing and non-finite values where they accept them, choose a notation, then leave the
 * digits to two helpers: exponentForm for very large or very small values, fixedForm for the rest.
 * Both take already rounded decimal digits from number_text and only place the sign, comma and
 * separators.
 */
#include "interface/shell/core/format.h"

#include "interface/shell/core/number_text.h"

#include <cmath>
#include <iterator>

namespace kelvora {

// Expects digits alone, since each character counts towards the groups: "-123456" would get a
// separator right after the minus. fixedForm therefore adds the sign afterwards.
QString groupDigits(const QString& digits) {
  QString out;
  const qsizetype n = digits.size();
  out.reserve(n + n / 3);
  for (qsizetype i = 0; i < n; ++i) {
    // Counts from the right: with 7 digits, separators fall before indexes 1 and 4, where 6 and 3
    // digits remain.
    if (i > 0 && (n - i) % 3 == 0) out += QChar(kGroupSeparator);
    out += digits.at(i);
  }
  return out;
}

namespace {

QString exponentForm(double x) {
  int exponent = 0;
  // Three significant digits are one before the comma and two after it: 0.00012345 gives digits
  // "123" and exponent -4, hence "1,23e-4".
  DecimalDigits d = roundedSignificant(x, 3, &exponent);
  QString out = x < 0 ? QStringLiteral("-") : QString();
  out += QChar(d.digits[0]);
  out += QChar(',');
  out += QString::fromLatin1(d.digits.substr(1, 2).c_str());
  out += QChar('e');
  out += exponent < 0 ? QChar('-') : QChar('+');
  out += QString::number(std::abs(exponent));
  return out;
}

// Fixed decimals; `trimZeros` drops trailing zeros of the decimals; `group` groups the integer part.
QString fixedForm(double x, int decimals, bool trimZeros, bool group) {
  DecimalDigits d = roundedFixed(x, decimals);
  QString intPart = QString::fromLatin1(d.digits.substr(0, size_t(d.pointPosition)).c_str());
  QString frac = QString::fromLatin1(d.digits.substr(size_t(d.pointPosition)).c_str());
  if (trimZeros)
    while (!frac.isEmpty() && frac.endsWith(QChar('0'))) frac.chop(1);
  // Judged on the rounded digits, not on x, so that a tiny negative does not show as minus zero:
  // -0.01 with one decimal gives "0,0".
  const bool isZero = !intPart.isEmpty() && intPart.count(QChar('0')) == intPart.size() &&
                      frac.count(QChar('0')) == frac.size();
  QString out;
  if (x < 0 && !isZero) out += QChar('-');
  out += group ? groupDigits(intPart) : intPart;
  if (!frac.isEmpty()) {
    out += QChar(',');
    out += frac;
  }
  return out;
}

}  // namespace

namespace {
// 10^-d as the nearest double, as the compiler reads the literal: the C library's pow need not
// be correctly rounded (Windows's is not), and 0.001 must not fall below 10^-3.
double negativePowerOfTen(int d) {
  static constexpr double powers[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                      1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                      1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  if (d >= 0 && d < int(std::size(powers))) return powers[d];
  // Reached only for d below 0 or above 22, outside the table.
  return std::pow(10.0, -d);
}
}  // namespace

QString formatNumber(std::optional<double> x, int d) {
  if (!x) return QStringLiteral("-");
  const double v = *x;
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("+∞") : QStringLiteral("-∞");
  // Zero is kept out, or it would pass for a value too small to show. The limits apply before
  // rounding: 999999.9996 with d = 3 stays in fixed form and shows as a grouped 1000000, while
  // 0.0004 becomes "4,00e-4".
  if (v != 0 && (std::fabs(v) >= 1e6 || std::fabs(v) < negativePowerOfTen(d))) return exponentForm(v);
  return fixedForm(v, d, true, true);
}

QString formatPercent(std::optional<double> x, int d) {
  if (!x || !std::isfinite(*x)) return QStringLiteral("-");
  return fixedForm(*x * 100, d, false, false) + QStringLiteral(" %");
}

QString formatCount(double x) {
  if (std::isnan(x)) return QStringLiteral("NaN");
  if (std::isinf(x)) return x > 0 ? QStringLiteral("+∞") : QStringLiteral("-∞");
  // Math.round: halves go up.
  const double r = std::floor(x + 0.5);
  return fixedForm(r, 0, true, true);
}

QString formatDuration(double ms) {
  if (ms < 1000) return fixedForm(std::floor(ms + 0.5), 0, true, false) + QStringLiteral(" ms");
  if (ms < 60000) return fixedForm(ms / 1000, 1, false, false) + QStringLiteral(" s");
  // Whole seconds are cut, not rounded, before the split, so the seconds part never reads 60:
  // 119900 ms is 119 s, shown as "1 min 59 s".
  const qint64 totalSeconds = qint64(std::floor(ms / 1000));
  const qint64 minutes = totalSeconds / 60;
  const qint64 seconds = totalSeconds % 60;
  return QString::number(minutes) + QStringLiteral(" min ") +
         QStringLiteral("%1").arg(seconds, 2, 10, QChar('0')) + QStringLiteral(" s");
}

QString formatValue(const QVariant& v, int d) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("∅ (manquante)");
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      // Integers take the same path as doubles, so 2000000 shows as "2,00e+6".
      return formatNumber(v.toDouble(), d);
    case QMetaType::QVariantList: {
      const QVariantList list = v.toList();
      QStringList parts;
      // A list of 15 shows its first 12 elements, and the suffix then gives the full size, 15.
      const qsizetype shown = std::min<qsizetype>(list.size(), 12);
      for (qsizetype i = 0; i < shown; ++i) {
        const QVariant& e = list.at(i);
        const bool number = e.typeId() == QMetaType::Double || e.typeId() == QMetaType::Int ||
                            e.typeId() == QMetaType::LongLong || e.typeId() == QMetaType::Float;
        // Text inside a list is written bare, while a text value on its own gets guillemets below.
        parts << (number ? formatNumber(e.toDouble(), d) : e.toString());
      }
      QString out = QStringLiteral("[") + parts.join(QStringLiteral(" ; "));
      if (list.size() > 12) out += QStringLiteral(" ; … (%1)").arg(list.size());
      return out + QStringLiteral("]");
    }
    default:
      return QStringLiteral("« ") + v.toString() + QStringLiteral(" »");
  }
}

}  // namespace kelvora
