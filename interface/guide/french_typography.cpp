/*
 * Replaces qualifying spaces in place, one character for one, so the length and the positions
 * never change. A sign written without a space before it gets none added.
 */
#include "interface/guide/french_typography.h"

namespace kelvora {

QString withFrenchSpacing(QString text) {
  const QChar nbsp(0x00A0);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char(' ')) continue;
    // At either end of the text the missing neighbour is a null QChar, which matches no sign.
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    const QChar previous = i > 0 ? text[i - 1] : QChar();
    const bool beforeSign = next == QLatin1Char(':') || next == QLatin1Char(';') ||
                            next == QLatin1Char('?') || next == QLatin1Char('!') ||
                            next == QLatin1Char('%') || next == QChar(0x00BB);
    if (beforeSign || previous == QChar(0x00AB)) text[i] = nbsp;
  }
  return text;
}

}  // namespace kelvora
