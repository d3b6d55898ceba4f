#pragma once

namespace kelvora {

// Registers the embedded fonts and sets the application's base font (14.5 pixels).
void installApplicationFonts();

}  // namespace kelvora

#include <QFont>

namespace kelvora {

// The monospaced font for code and numbers ("Cascadia Mono" first), at a pixel size.
QFont monoFont(int pixelSize = 13);

}  // namespace kelvora
