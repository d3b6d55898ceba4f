// Small pieces the transform editor's panels share: the tables' column headers, the labels that
// show a JSON value or an output (cut when long), and the emptying of a table.
#pragma once

#include <QString>

class QGridLayout;
class QLabel;

namespace kelvora {

// Values longer than this are cut in the tables (the whole text is in the tooltip).
constexpr qsizetype kEditorShownChars = 90;

// A label that shows at most kEditorShownChars characters, the whole text in its tooltip.
QLabel* editorValueLabel(const QString& text, const QString& objectName = {});

// A column's header, wrapped: "(JSON)" goes under its name in a narrow column.
QLabel* editorColumnHeader(const QString& text);

// Empties the grid; its widgets are deleted later, since the one whose signal led here may be
// among them.
void clearEditorGrid(QGridLayout* grid);

}  // namespace kelvora
