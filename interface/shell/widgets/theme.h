// The two colour themes, "sombre" and "clair", as named tokens, and the application
// stylesheet generated from them. Custom-painted widgets read the tokens by name.
#pragma once

#include <QColor>
#include <QString>

#include "interface/shell/core/theme_name.h"

namespace kelvora {

enum class Token {
  Bg, Bg2, Panel, Panel2, Panel3, Line, LineSoft, Text, Muted, Faint, Accent, Accent2, AccentInk,
  AccentSoft, Teal, Positive, Negative, Active, GradUp, GradDown, Ok, Warn, Bad, OkSoft, WarnSoft, BadSoft,
};

// The colour of a token in a theme.
QColor tokenColor(Theme theme, Token token);
// The colour of a token in the theme currently applied (see applyTheme).
QColor themeColor(Token token);
// The theme currently applied.
Theme currentTheme();

// Applies a theme to the whole application: palette, stylesheet and the current theme used
// by themeColor(). Widgets that paint themselves repaint on the style change event.
void applyTheme(Theme theme);

// The stylesheet of a theme (exposed for tests).
QString themeStyleSheet(Theme theme);

// Layout measures shared by the views.
namespace metrics {
inline constexpr int radiusLarge = 14;
inline constexpr int radiusSmall = 9;
inline constexpr double baseFontPx = 14.5;
}  // namespace metrics

}  // namespace kelvora
