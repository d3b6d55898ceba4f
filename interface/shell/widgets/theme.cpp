#include "interface/shell/widgets/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace kelvora {

namespace {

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

QColor parseCss(const char* css) {
  const QString s = QString::fromLatin1(css);
  if (s.size() == 9) {
    QColor c(s.left(7));
    c.setAlpha(s.mid(7, 2).toInt(nullptr, 16));
    return c;
  }
  return QColor(s);
}

QString& appliedTheme() {
  static QString theme = QStringLiteral("sombre");
  return theme;
}

// "rgba(r,g,b,a)" for the stylesheet, which does not read #rrggbbaa.
QString css(const QColor& c) {
  if (c.alpha() == 255) return c.name();
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

QColor tokenColor(const QString& theme, Token token) {
  const bool light = theme == QLatin1String("clair");
  for (const auto& t : kTokens)
    if (t.token == token) return parseCss(light ? t.clair : t.sombre);
  return {};
}

QColor themeColor(Token token) { return tokenColor(appliedTheme(), token); }

const QString& currentTheme() { return appliedTheme(); }

QString themeStyleSheet(const QString& theme) {
  QString sheet = QStringLiteral(R"(
* { font-family: "Segoe UI", "Inter", "Noto Sans", "DejaVu Sans", sans-serif; }
QWidget { color: @text; }
QMainWindow, #AppRoot, #ContentArea, #ContentPage { background: @bg; }
QToolTip { background: @panel-3; color: @text; border: 1px solid @line; border-radius: 6px; padding: 4px 8px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @line; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: @faint; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @line; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

#Rail { background: @bg-2; border-right: 1px solid @line-soft; }
#RailSection { color: @faint; font-size: 11px; font-weight: 600; letter-spacing: 0.6px; padding: 14px 12px 4px 12px; }
#BrandName { font-size: 16px; font-weight: 700; }
#BrandTagline { color: @muted; font-size: 11px; }
#BrandButton { background: transparent; border: none; border-radius: 9px; text-align: left; }
#BrandButton:hover { background: @panel-2; }
#DataFolderLine { color: @faint; font-size: 11px; padding: 4px 12px 2px 12px; }
QPushButton#NavItem { background: transparent; border: none; border-radius: 9px; padding: 8px 10px; text-align: left; color: @muted; font-size: 14px; }
QPushButton#NavItem:hover { background: @panel-2; color: @text; }
QPushButton#NavItem[current="true"] { background: @accent-soft; color: @text; font-weight: 600; }
#NavNumber { color: @faint; border: 1px solid @line; border-radius: 10px; font-size: 11px; font-weight: 600; }
#NavNumber[current="true"] { color: @accent-ink; background: @accent; border-color: @accent; }
#NavNumber[done="true"] { color: @ok; border-color: @ok; }

#HeaderBar { background: @bg; border-bottom: 1px solid @line-soft; }
QLineEdit#ProjectName { background: transparent; border: 1px solid transparent; border-radius: 9px; padding: 5px 9px; font-size: 17px; font-weight: 650; }
QLineEdit#ProjectName:hover { border-color: @line; }
QLineEdit#ProjectName:focus { border-color: @accent; background: @panel; }

QLabel[badge] { border-radius: 10px; padding: 2px 9px; font-size: 12px; font-weight: 600; }
QLabel[badge="warn"] { color: @warn; background: @warn-soft; border: 1px solid @warn-soft; }
QLabel[badge="ok"] { color: @ok; background: @ok-soft; border: 1px solid @ok-soft; }
QLabel[badge="accent"] { color: @accent-2; background: @accent-soft; }
QLabel[badge="muted"] { color: @muted; background: @panel-3; }
QLabel[badge="bad"] { color: @bad; background: @bad-soft; }

QPushButton { background: @panel-2; border: 1px solid @line; border-radius: 9px; padding: 7px 14px; font-size: 13.5px; font-weight: 600; color: @text; }
QPushButton:hover { background: @panel-3; }
QPushButton:pressed { background: @line; }
QPushButton:disabled { color: @faint; background: @panel-2; border-color: @line-soft; }
QPushButton:focus { border-color: @accent; }
QPushButton[kind="primary"] { background: @accent; border-color: @accent; color: @accent-ink; }
QPushButton[kind="primary"]:hover { background: @accent-2; border-color: @accent-2; }
QPushButton[kind="primary"]:disabled { background: @panel-3; border-color: @line-soft; color: @faint; }
QPushButton[kind="danger"] { background: @bad-soft; border-color: @bad; color: @bad; }
QPushButton[kind="ghost"] { background: transparent; border-color: transparent; }
QPushButton[kind="ghost"]:hover { background: @panel-2; }
QPushButton[kind="link"] { background: transparent; border: none; color: @faint; font-weight: 400; font-size: 12px; padding: 2px 4px; }
QPushButton[kind="link"]:hover { color: @accent-2; text-decoration: underline; }
QPushButton[kind="icon"] { padding: 7px; }
QPushButton[kind="segment"] { border-radius: 7px; border: none; background: transparent; padding: 5px 12px; color: @muted; }
QPushButton[kind="segment"]:checked { background: @panel; color: @text; }
#Segmented { background: @panel-3; border-radius: 9px; }

QFrame[card="true"] { background: @panel; border: 1px solid @line-soft; border-radius: 14px; }
QFrame[card="true"][state="bad"] { border: 1px solid @bad; }
QLabel[role="title"] { font-size: 24px; font-weight: 700; }
QLabel[role="subtitle"] { color: @muted; font-size: 14.5px; }
QLabel[role="muted"] { color: @muted; }
QLabel[role="faint"] { color: @faint; font-size: 12px; }
QLabel[role="heading"] { font-size: 17px; font-weight: 700; }

QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QPlainTextEdit, QTextEdit { background: @panel-2; border: 1px solid @line; border-radius: 9px; padding: 5px 9px; selection-background-color: @accent; selection-color: @accent-ink; }
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus, QPlainTextEdit:focus { border-color: @accent; }
QLineEdit[refused="true"], QSpinBox[refused="true"], QDoubleSpinBox[refused="true"] { border-color: @bad; }
QComboBox QAbstractItemView { background: @panel; border: 1px solid @line; selection-background-color: @accent-soft; selection-color: @text; }
QComboBox { padding-right: 28px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 26px; border: none; background: transparent; }
QComboBox::down-arrow { image: url(:/images/arrow-down-@theme.svg); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(:/images/arrow-down-@theme-off.svg); }
QSpinBox, QDoubleSpinBox { padding-right: 26px; }
QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; width: 24px; background: @panel-3; border: none; border-left: 1px solid @line; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 9px; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 9px; border-top: 1px solid @line; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background: @line; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/images/arrow-up-@theme.svg); width: 10px; height: 6px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/images/arrow-down-@theme.svg); width: 10px; height: 6px; }
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off, QDoubleSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:off { image: url(:/images/arrow-up-@theme-off.svg); }
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:off { image: url(:/images/arrow-down-@theme-off.svg); }
QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid @faint; border-radius: 5px; background: @panel-2; }
QCheckBox::indicator:hover { border-color: @accent; }
QCheckBox::indicator:checked { background: @accent; border-color: @accent; image: url(:/images/check.svg); }
QCheckBox::indicator:disabled { background: @panel-3; border-color: @line; }
QCheckBox::indicator:checked:disabled { background: @line; border-color: @line; }
QCheckBox:disabled, QRadioButton:disabled, QLabel:disabled { color: @faint; }
QTabBar::tab { background: transparent; color: @muted; padding: 8px 14px; border: none; border-bottom: 2px solid transparent; font-weight: 600; }
QTabBar::tab:selected { color: @text; border-bottom-color: @accent; }
QTabWidget::pane { border: none; }
QTableView, QTreeView, QListView { background: @panel; alternate-background-color: @panel-2; border: 1px solid @line-soft; border-radius: 9px; gridline-color: @line-soft; selection-background-color: @accent-soft; selection-color: @text; }
QHeaderView::section { background: @panel-2; color: @muted; border: none; border-bottom: 1px solid @line; padding: 6px 8px; font-weight: 600; }

QFrame[figure] { background: @panel-2; border: 1px solid @line-soft; border-radius: 9px; }
QFrame[figure="warn"] { background: @warn-soft; border-color: @warn; }
QFrame[figure="bad"] { background: @bad-soft; border-color: @bad; }
QLabel[role="figure"] { font-size: 19px; font-weight: 700; }
QLabel[role="strong"] { font-weight: 650; }
QLabel[role="warn"] { color: @warn; }
QLabel[role="bad"] { color: @bad; }
QLabel[callout], QFrame[callout] { border-radius: 9px; padding: 10px 14px; }
QLabel[callout="bad"], QFrame[callout="bad"] { background: @bad-soft; border: 1px solid @bad; color: @text; }
QLabel[callout="warn"], QFrame[callout="warn"] { background: @warn-soft; border: 1px solid @warn; color: @text; }
QLabel[callout="info"], QFrame[callout="info"] { background: @accent-soft; border: 1px solid @accent; color: @text; }
QPushButton#TaskButton { background: @panel-2; border: 1px solid @line; border-radius: 14px; text-align: left; padding: 0; }
QPushButton#TaskButton:hover { border-color: @accent; }
QPushButton#TaskButton:checked { background: @accent-soft; border: 2px solid @accent; }
QPushButton#ColumnButton { background: transparent; border: 1px solid transparent; border-radius: 9px; text-align: left; padding: 0; font-weight: 500; }
QPushButton#ColumnButton:hover { background: @panel-2; }
QPushButton#ColumnButton:checked { background: @accent-soft; border-color: @accent; }
QFrame#ExampleCard { background: @panel; border: 1px solid @line-soft; border-radius: 14px; }
QFrame#ExampleCard:hover, QFrame#ExampleCard:focus { border-color: @accent; }
#ExampleTitle { font-size: 15.5px; }
#ExampleStart { color: @accent-2; font-weight: 600; }
QFrame#HomeBadge { background: @accent-soft; border-radius: 12px; color: @accent-2; font-size: 12.5px; font-weight: 600; }
QFrame#HomeBadge QLabel { color: @accent-2; font-size: 12.5px; font-weight: 600; }
QFrame#StagePill { background: @panel; border: 1px solid @line-soft; border-radius: 9px; }
#StageNumber { color: @accent-ink; background: @accent; border-radius: 10px; font-size: 11px; font-weight: 700; }
QFrame#OwnDataPanel[dropping="true"] { background: @accent-soft; border: 2px dashed @accent; }
QFrame#OpenSavedProject { background: @panel-2; border: 1px solid @line-soft; border-radius: 9px; }
QFrame#OpenSavedProject:hover, QFrame#OpenSavedProject:focus { border-color: @accent; }
#Toast { background: @panel; border: 1px solid @line; border-radius: 9px; }
#ToastText { font-size: 13.5px; }
QDialog { background: @panel; }
#DialogHeading { font-size: 18px; font-weight: 700; }
#DialogNote { color: @muted; font-size: 12.5px; }
#AboutHeading { font-size: 20px; font-weight: 700; }
#Footer { color: @faint; }

#GuidePanel { background: @bg-2; border-left: 1px solid @line-soft; }
#GuidePanel[overlay="true"] { background: @panel; border: 1px solid @line; border-radius: 14px; }
#GuideInner { background: transparent; }
#GuideBadge { background: @accent-soft; border-radius: 10px; }
#GuideBadgeText { color: @accent-2; font-size: 12px; font-weight: 600; }
#GuideSectionHeading { color: @accent-2; font-weight: 700; font-size: 11.5px; letter-spacing: 0.4px; }
QPushButton#GuideStepItem { background: transparent; border: 1px solid transparent; border-radius: 9px; padding: 0; text-align: left; }
QPushButton#GuideStepItem:hover { background: @panel-2; }
QPushButton#GuideStepItem[current="true"] { background: @accent-soft; border-color: @accent; }
#GuideStepLabel { font-size: 13.5px; }
#GuideStepDot { color: @muted; border: 1px solid @line; border-radius: 11px; font-size: 11px; font-weight: 700; }
#GuideStepDot[current="true"] { color: @accent-ink; background: @accent; border-color: @accent; }
#GuideStepDot[done="true"] { color: @ok; border-color: @ok; }
QPushButton#SectionSummary { background: transparent; border: none; padding: 2px 0; text-align: left; color: @muted; font-weight: 600; }
QPushButton#SectionSummary:hover { color: @text; }
#NotionMath, #GuideSourceUrl { font-family: "Cascadia Mono", "DejaVu Sans Mono", monospace; }
#NotionMath { font-size: 13px; background: @panel-2; border: 1px solid @line-soft; border-radius: 9px; padding: 8px 12px; }
)");
  // The style's own images come in one set per theme.
  sheet.replace(QLatin1String("@theme"), theme == QLatin1String("clair") ? QLatin1String("clair")
                                                                         : QLatin1String("sombre"));
  // Longest names first so that "bg-2" is not read as "bg" followed by "-2".
  std::vector<const TokenPair*> ordered;
  for (const auto& t : kTokens) ordered.push_back(&t);
  std::sort(ordered.begin(), ordered.end(),
            [](const TokenPair* a, const TokenPair* b) { return qstrlen(a->name) > qstrlen(b->name); });
  for (const TokenPair* t : ordered)
    sheet.replace(QLatin1Char('@') + QLatin1String(t->name), css(tokenColor(theme, t->token)));
  return sheet;
}

void applyTheme(const QString& theme) {
  appliedTheme() = theme == QLatin1String("clair") ? QStringLiteral("clair") : QStringLiteral("sombre");
  auto* app = qobject_cast<QApplication*>(QApplication::instance());
  if (!app) return;
  if (app->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString& t = appliedTheme();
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
  p.setColor(QPalette::Disabled, QPalette::Text, tokenColor(t, Token::Faint));
  p.setColor(QPalette::Disabled, QPalette::WindowText, tokenColor(t, Token::Faint));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, tokenColor(t, Token::Faint));
  app->setPalette(p);
  app->setStyleSheet(themeStyleSheet(t));
}

}  // namespace kelvora
