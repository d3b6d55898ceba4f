/*
 * Loads the fonts embedded in the program and builds the two fonts its text uses: the proportional
 * one set on the application and the monospaced one handed to callers.
 */
#include "interface/shell/widgets/fonts.h"

#include "interface/shell/widgets/theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

namespace kelvora {

// Needs a live QApplication, since both the font database and the default font belong to it.
void installApplicationFonts() {
  QDirIterator it(QStringLiteral(":/fonts"));
  while (it.hasNext()) QFontDatabase::addApplicationFont(it.next());
  QFont font;
  font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Inter"), QStringLiteral("Noto Sans"),
                    QStringLiteral("DejaVu Sans")});
  // Points at the logical 96 dots per inch that Qt uses for pixel sizes.
  font.setPointSizeF(metrics::baseFontPx * 72.0 / 96.0);
  font.setHintingPreference(QFont::PreferVerticalHinting);
  QApplication::setFont(font);
}

}  // namespace kelvora

namespace kelvora {

QFont monoFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("Cascadia Mono"),
                    QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  // Steers Qt to another fixed-width face when none of the listed families is installed.
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace kelvora
