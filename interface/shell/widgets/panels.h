// Pieces of page layout shared by the views: cards, badges, figures, and emptying a layout
// that is rebuilt from the workspace.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

#include "interface/shell/widgets/style_kinds.h"

class QLayout;
class QVBoxLayout;

namespace kelvora {

// A rounded panel (the card style flag) with a vertical layout and the usual margins.
QFrame* makeCard(QWidget* parent = nullptr);
// Gives a frame, typically a panel class of its own, the card's look and layout; returns it.
QVBoxLayout* shapeAsCard(QFrame* frame);
// A small pill of text in one of the badge styles.
QLabel* makeBadge(const QString& text, BadgeStyle style, QWidget* parent = nullptr);
// A figure: a muted caption above a large value, an optional note under it; highlight
// warn or bad colours its frame.
QFrame* makeFigure(const QString& caption, const QString& value, const QString& note = {},
                   FigureStyle highlight = FigureStyle::plain);
// Takes every item out of the layout; widgets are detached at once and deleted later (one
// of them may be the widget whose signal is running).
void clearLayout(QLayout* layout);
// Deletes the layout's widgets at once: much cheaper than clearLayout, whose taking each
// widget out of its window applies the style sheet to it again. Only for widgets that show
// things and never call back, so that none of them is inside its own signal or event.
void deleteLayoutItems(QLayout* layout);

}  // namespace kelvora
