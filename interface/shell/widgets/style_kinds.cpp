/*
 * Translates the style enums into the property names and texts that the stylesheet selects on, and
 * puts them on widgets. styleProperty picks the property by the enum's type and styleText indexes
 * the table of texts by its value. styleAs writes the property directly, for widgets still being
 * built, while restyle goes through setStyleProperty so that a widget already polished is polished
 * again. hasStyle reads the same properties back, so the widget itself holds the state.
 */
#include "interface/shell/widgets/style_kinds.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The stylesheet's texts, in the order of each enum.
constexpr const char* kLabelRoles[] = {"",        "title",  "subtitle", "muted", "faint",
                                       "heading", "strong", "figure",   "warn",  "bad"};
constexpr const char* kButtonKinds[] = {"", "primary", "danger", "ghost", "link", "icon", "segment"};
constexpr const char* kBadgeStyles[] = {"accent", "muted", "ok", "warn", "bad"};
constexpr const char* kFigureStyles[] = {"plain", "warn", "bad"};
constexpr const char* kCalloutKinds[] = {"info", "warn", "bad"};
constexpr const char* kCardStates[] = {"", "bad"};
// Unlike the tables above, these are property names, not values: the value of a flag is a bool.
constexpr const char* kFlags[] = {"card", "current", "done", "overlay", "dropping", "refused", "code"};

// These checks compare counts only, through the last enumerator of each enum. The order inside a
// table must be kept by hand, and an enumerator added at the end must also be named here.
static_assert(std::size(kLabelRoles) == size_t(LabelRole::bad) + 1);
static_assert(std::size(kButtonKinds) == size_t(ButtonKind::segment) + 1);
static_assert(std::size(kBadgeStyles) == size_t(BadgeStyle::bad) + 1);
static_assert(std::size(kFigureStyles) == size_t(FigureStyle::bad) + 1);
static_assert(std::size(kCalloutKinds) == size_t(CalloutKind::bad) + 1);
static_assert(std::size(kCardStates) == size_t(CardState::bad) + 1);
static_assert(std::size(kFlags) == size_t(StyleFlag::code) + 1);

// Wraps the text as a QString, the same type on every write, so that setStyleProperty compares
// like with like.
QVariant text(const char* value) { return QString::fromLatin1(value); }

}  // namespace

// The argument serves only to choose the overload; its value does not matter, except for
// StyleFlag.
const char* styleProperty(LabelRole) { return "role"; }
const char* styleProperty(ButtonKind) { return "kind"; }
const char* styleProperty(BadgeStyle) { return "badge"; }
const char* styleProperty(FigureStyle) { return "figure"; }
const char* styleProperty(CalloutKind) { return "callout"; }
const char* styleProperty(CardState) { return "state"; }
// Each flag is a property of its own, so one widget can carry several at once, such as card and
// refused.
const char* styleProperty(StyleFlag flag) { return kFlags[size_t(flag)]; }

// The enum's value is the index, without a range check: only declared enumerators may be passed.
const char* styleText(LabelRole role) { return kLabelRoles[size_t(role)]; }
const char* styleText(ButtonKind kind) { return kButtonKinds[size_t(kind)]; }
const char* styleText(BadgeStyle style) { return kBadgeStyles[size_t(style)]; }
const char* styleText(FigureStyle style) { return kFigureStyles[size_t(style)]; }
const char* styleText(CalloutKind kind) { return kCalloutKinds[size_t(kind)]; }
const char* styleText(CardState state) { return kCardStates[size_t(state)]; }

void styleAs(QWidget* widget, LabelRole role) {
  // With none the property is left as it is, so this cannot take away a role given earlier;
  // restyle can.
  if (role != LabelRole::none) widget->setProperty(styleProperty(role), text(styleText(role)));
}
void styleAs(QWidget* widget, ButtonKind kind) {
  if (kind != ButtonKind::plain) widget->setProperty(styleProperty(kind), text(styleText(kind)));
}
void styleAs(QWidget* widget, BadgeStyle style) {
  widget->setProperty(styleProperty(style), text(styleText(style)));
}
void styleAs(QWidget* widget, FigureStyle style) {
  widget->setProperty(styleProperty(style), text(styleText(style)));
}
void styleAs(QWidget* widget, CalloutKind kind) {
  widget->setProperty(styleProperty(kind), text(styleText(kind)));
}
void styleAs(QWidget* widget, StyleFlag flag, bool on) { widget->setProperty(styleProperty(flag), on); }

// The restyle overloads share setStyleProperty, which returns early when the value is unchanged,
// so views may call them at every refresh.
void restyle(QWidget* widget, LabelRole role) {
  setStyleProperty(widget, styleProperty(role), text(styleText(role)));
}
void restyle(QWidget* widget, BadgeStyle style) {
  setStyleProperty(widget, styleProperty(style), text(styleText(style)));
}
void restyle(QWidget* widget, FigureStyle style) {
  setStyleProperty(widget, styleProperty(style), text(styleText(style)));
}
void restyle(QWidget* widget, CalloutKind kind) {
  setStyleProperty(widget, styleProperty(kind), text(styleText(kind)));
}
void restyle(QWidget* widget, CardState state) {
  setStyleProperty(widget, styleProperty(state), text(styleText(state)));
}
void restyle(QWidget* widget, StyleFlag flag, bool on) { setStyleProperty(widget, styleProperty(flag), on); }

// A flag never set reads as an invalid variant, which toBool turns into false.
bool hasStyle(const QWidget* widget, StyleFlag flag) {
  return widget->property(styleProperty(flag)).toBool();
}
bool hasStyle(const QWidget* widget, LabelRole role) {
  return widget->property(styleProperty(role)).toString() == QLatin1String(styleText(role));
}

}  // namespace kelvora
