/*
 * Holds the colours of both themes in one table and applies a theme to the application as a
 * palette and a stylesheet. tokenColor looks a token up for a given theme, and themeColor does so
 * for the theme that applyTheme recorded last. themeStyleSheet fills the same colours into the
 * stylesheet's @ names, so painted widgets and styled ones agree. The recorded theme is a single
 * unguarded static, shared by the whole process.
 */
#include "interface/shell/widgets/theme.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace kelvora {

namespace {

// One row per token, found by its token field, so the order of rows is free. The name is what
// follows @ in the stylesheet.
struct TokenPair {
  Token token;
  const char* name;
  const char* sombre;
  const char* clair;
};

// Values as #rrggbb or #rrggbbaa (alpha last, as in CSS).
const TokenPair kTokens[] = {
    {Token::Bg, "bg", "#0b0f1a", "#f4f5fa"},
    {Token::Bg2, "bg-2", "#0f1424", "#eceef6"},
    {Token::Panel, "panel", "#141a2c", "#ffffff"},
    {Token::Panel2, "panel-2", "#1b2238", "#f3f4fa"},
    {Token::Panel3, "panel-3", "#232c47", "#e8eaf4"},
    {Token::Line, "line", "#2a3452", "#d8dcea"},
    {Token::LineSoft, "line-soft", "#1f2741", "#e6e8f2"},
    {Token::Text, "text", "#e6e9f2", "#171b2e"},
    {Token::Muted, "muted", "#98a2bd", "#5b6382"},
    {Token::Faint, "faint", "#6b7594", "#8a91ab"},
    {Token::Accent, "accent", "#7c6cff", "#5b4bf0"},
    {Token::Accent2, "accent-2", "#a597ff", "#4636d6"},
    {Token::AccentInk, "accent-ink", "#ffffff", "#ffffff"},
    {Token::AccentSoft, "accent-soft", "#7c6cff24", "#5b4bf01a"},
    {Token::Teal, "teal", "#2dd4bf", "#0d9488"},
    {Token::Positive, "positive", "#38bdf8", "#0284c7"},
    {Token::Negative, "negative", "#fb7185", "#e11d48"},
    {Token::Active, "active", "#fbbf24", "#d97706"},
    {Token::GradUp, "grad-up", "#c084fc", "#9333ea"},
    {Token::GradDown, "grad-down", "#34d399", "#059669"},
    {Token::Ok, "ok", "#4ade80", "#16a34a"},
    {Token::Warn, "warn", "#facc15", "#ca8a04"},
    {Token::Bad, "bad", "#f87171", "#dc2626"},
    {Token::OkSoft, "ok-soft", "#4ade801a", "#4ade801a"},
    {Token::WarnSoft, "warn-soft", "#facc151a", "#facc151a"},
    {Token::BadSoft, "bad-soft", "#f871711a", "#f871711a"},
};

// Splits off the alpha because QColor reads nine characters as #AARRGGBB, alpha first. "#7c6cff24"
// becomes the colour #7c6cff with alpha 0x24, or 36.
QColor parseCss(const char* css) {
  const QString s = QString::fromLatin1(css);
  if (s.size() == 9) {
    QColor c(s.left(7));
    c.setAlpha(s.mid(7, 2).toInt(nullptr, 16));
    return c;
  }
  return QColor(s);
}

// Returns a reference so that applyTheme can assign through it; until then the theme is sombre.
Theme& appliedTheme() {
  static Theme theme = Theme::sombre;
  return theme;
}

// "rgba(r,g,b,a)" for the stylesheet, which does not read #rrggbbaa.
QString css(const QColor& c) {
  // An opaque colour stays #rrggbb; #7c6cff with alpha 36 becomes rgba(124,108,255,36).
  if (c.alpha() == 255) return c.name();
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

// A token without a row in the table gives an invalid QColor, so a new enumerator needs its row
// too.
QColor tokenColor(Theme theme, Token token) {
  const bool light = theme == Theme::clair;
  for (const auto& t : kTokens)
    if (t.token == token) return parseCss(light ? t.clair : t.sombre);
  return {};
}

QColor themeColor(Token token) { return tokenColor(appliedTheme(), token); }

Theme currentTheme() { return appliedTheme(); }

QString themeStyleSheet(Theme theme) {
  // Loaded once from the resources: the theme's tokens (@bg, @accent...) are filled in per theme.
  static const QString source = [] {
    QFile file(QStringLiteral(":/theme.qss"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }();
  // Works on a copy, so the static source keeps its @ names for the next theme.
  QString sheet = source;
  // The style's own images come in one set per theme.
  sheet.replace(QLatin1String("@theme"), themeName(theme));
  // Longest names first so that "bg-2" is not read as "bg" followed by "-2".
  std::vector<const TokenPair*> ordered;
  for (const auto& t : kTokens) ordered.push_back(&t);
  // "@accent-soft" is thus filled in before "@accent" could match its start. The order among names
  // of equal length does not matter, since none can be a prefix of another.
  std::sort(ordered.begin(), ordered.end(),
            [](const TokenPair* a, const TokenPair* b) { return qstrlen(a->name) > qstrlen(b->name); });
  for (const TokenPair* t : ordered)
    sheet.replace(QLatin1Char('@') + QLatin1String(t->name), css(tokenColor(theme, t->token)));
  return sheet;
}

void applyTheme(Theme theme) {
  // Recorded before the palette and stylesheet are set, because widgets that repaint on the
  // resulting change events ask themeColor for the new colours.
  appliedTheme() = theme;
  auto* app = qobject_cast<QApplication*>(QApplication::instance());
  // Without a QApplication the theme is still recorded, so themeColor and currentTheme follow it.
  if (!app) return;
  if (app->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const Theme t = appliedTheme();
  // Gives the style its colours for whatever the stylesheet leaves unstyled.
  QPalette p;
  p.setColor(QPalette::Window, tokenColor(t, Token::Bg));
  p.setColor(QPalette::WindowText, tokenColor(t, Token::Text));
  p.setColor(QPalette::Base, tokenColor(t, Token::Panel2));
  p.setColor(QPalette::AlternateBase, tokenColor(t, Token::Panel));
  p.setColor(QPalette::Text, tokenColor(t, Token::Text));
  p.setColor(QPalette::Button, tokenColor(t, Token::Panel2));
  p.setColor(QPalette::ButtonText, tokenColor(t, Token::Text));
  p.setColor(QPalette::Highlight, tokenColor(t, Token::Accent));
  p.setColor(QPalette::HighlightedText, tokenColor(t, Token::AccentInk));
  p.setColor(QPalette::ToolTipBase, tokenColor(t, Token::Panel3));
  p.setColor(QPalette::ToolTipText, tokenColor(t, Token::Text));
  p.setColor(QPalette::PlaceholderText, tokenColor(t, Token::Faint));
  p.setColor(QPalette::Link, tokenColor(t, Token::Accent2));
  // The disabled colours must come after the calls above: setColor without a group writes all
  // groups, and would overwrite them.
  p.setColor(QPalette::Disabled, QPalette::Text, tokenColor(t, Token::Faint));
  p.setColor(QPalette::Disabled, QPalette::WindowText, tokenColor(t, Token::Faint));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, tokenColor(t, Token::Faint));
  app->setPalette(p);
  app->setStyleSheet(themeStyleSheet(t));
}

}  // namespace kelvora
