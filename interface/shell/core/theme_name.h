// The two colour themes. The settings store, the window and the stylesheet's images read the
// theme's name ("sombre", "clair"); everything else compares the enum.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace kelvora {

enum class Theme { sombre, clair };

// "sombre" or "clair".
inline QString themeName(Theme theme) {
  return theme == Theme::clair ? QStringLiteral("clair") : QStringLiteral("sombre");
}

// None for a text that names no theme.
inline std::optional<Theme> parseTheme(QStringView text) {
  for (const Theme theme : {Theme::sombre, Theme::clair})
    if (themeName(theme) == text) return theme;
  return std::nullopt;
}

// The other theme: what the header's button switches to.
inline Theme otherTheme(Theme theme) { return theme == Theme::sombre ? Theme::clair : Theme::sombre; }

}  // namespace kelvora
