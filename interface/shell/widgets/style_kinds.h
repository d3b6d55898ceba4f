// The names the stylesheet (theme.qss) selects on. A view says which look a label, a button, a
// badge, a figure or a card takes with one of these enums; the one table in style_kinds.cpp
// gives the text of the property the stylesheet reads, so that a misspelt look does not
// compile.
#pragma once

class QWidget;

namespace kelvora {

// QLabel[role="..."]: none sets no role.
enum class LabelRole { none, title, subtitle, muted, faint, heading, strong, figure, warn, bad };
// QPushButton[kind="..."]: plain is the default look and sets no kind.
enum class ButtonKind { plain, primary, danger, ghost, link, icon, segment };
// QLabel[badge="..."]: a small pill of text.
enum class BadgeStyle { accent, muted, ok, warn, bad };
// QFrame[figure="..."]: a caption above a large value; warn and bad colour its frame.
enum class FigureStyle { plain, warn, bad };
// QLabel[callout="..."], QFrame[callout="..."]: see Callout.
enum class CalloutKind { info, warn, bad };
// QFrame[card="true"][state="..."]: a card whose content is refused takes the bad frame.
enum class CardState { normal, bad };
// Properties the stylesheet reads as true or false.
enum class StyleFlag {
  card,      // QFrame[card="true"]: a rounded panel
  current,   // the rail's and the guide's current item
  done,      // a guide step or a stage already passed
  overlay,   // the guide panel laid over the page
  dropping,  // a file is dragged over the panel
  refused,   // a field whose text is refused
  code,      // a line of code in the transform editor
};

// The property each kind sits in ("role", "kind", "badge", "figure", "callout", "state") and
// the text of its value; "" for none, plain and normal.
const char* styleProperty(LabelRole);
const char* styleProperty(ButtonKind);
const char* styleProperty(BadgeStyle);
const char* styleProperty(FigureStyle);
const char* styleProperty(CalloutKind);
const char* styleProperty(CardState);
const char* styleProperty(StyleFlag);
const char* styleText(LabelRole role);
const char* styleText(ButtonKind kind);
const char* styleText(BadgeStyle style);
const char* styleText(FigureStyle style);
const char* styleText(CalloutKind kind);
const char* styleText(CardState state);

// Gives a widget being built its look (not named setStyle, which a widget's own member would hide): only the
// property is set, the stylesheet applies it when the widget is first polished. Role none and button kind
// plain set nothing.
void styleAs(QWidget* widget, LabelRole role);
void styleAs(QWidget* widget, ButtonKind kind);
void styleAs(QWidget* widget, BadgeStyle style);
void styleAs(QWidget* widget, FigureStyle style);
void styleAs(QWidget* widget, CalloutKind kind);
void styleAs(QWidget* widget, StyleFlag flag, bool on = true);

// Changes the look of a widget already shown: sets the property when it differs and polishes
// the widget again so the stylesheet follows. Role none and state normal set the empty text.
void restyle(QWidget* widget, LabelRole role);
void restyle(QWidget* widget, BadgeStyle style);
void restyle(QWidget* widget, FigureStyle style);
void restyle(QWidget* widget, CalloutKind kind);
void restyle(QWidget* widget, CardState state);
void restyle(QWidget* widget, StyleFlag flag, bool on);

// Whether a flag is on.
bool hasStyle(const QWidget* widget, StyleFlag flag);
// Whether a label has that role.
bool hasStyle(const QWidget* widget, LabelRole role);

}  // namespace kelvora
