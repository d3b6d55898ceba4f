#include "interface/encoding/views/code_editor.h"
#include "interface/shell/views/theme.h"
#include "qt_printers.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kelvora;

TEST(CodeEditor, OutsideTextReplacesOnlyWhenDifferent) {
  CodeEditor editor;
  QSignalSpy edits(&editor, &CodeEditor::textEdited);
  editor.setText(QStringLiteral("function transform(value) {\n  return 1;\n}"));
  EXPECT_EQ(edits.count(), 0);  // changes from outside are not echoed as edits
  editor.scintilla()->setCursorPosition(1, 4);
  editor.setText(editor.text());  // same text: the cursor stays where it was
  int line = 0, index = 0;
  editor.scintilla()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(index, 4);
}

TEST(CodeEditor, TypingEmitsEditsAndClosesBrackets) {
  CodeEditor editor;
  editor.show();
  QSignalSpy edits(&editor, &CodeEditor::textEdited);
  editor.scintilla()->setFocus();
  QTest::keyClicks(editor.scintilla()->viewport(), "f(");
  EXPECT_EQ(editor.text(), QStringLiteral("f()"));
  EXPECT_GT(edits.count(), 0);
  EXPECT_EQ(edits.last().at(0).toString(), QStringLiteral("f()"));
}

TEST(CodeEditor, DarkAndLightPapers) {
  CodeEditor editor;
  editor.applyTheme(QStringLiteral("sombre"));
  const QColor dark = editor.scintilla()->lexer()->paper(0);
  editor.applyTheme(QStringLiteral("clair"));
  const QColor light = editor.scintilla()->lexer()->paper(0);
  EXPECT_EQ(dark, tokenColor(QStringLiteral("sombre"), Token::Panel));
  EXPECT_EQ(light, tokenColor(QStringLiteral("clair"), Token::Panel));
}
