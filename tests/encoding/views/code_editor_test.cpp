#include "interface/encoding/views/code_editor.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "interface/shell/widgets/theme.h"
#include "qt_printers.h"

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

TEST(CodeEditor, TypedClosersMoveOverTheOnesPutInAndBackspaceRemovesThePair) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> type;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"call", [](QWidget* w) { QTest::keyClicks(w, "f(a);"); }, QStringLiteral("f(a);")},
      {"string", [](QWidget* w) { QTest::keyClicks(w, "\"b\""); }, QStringLiteral("\"b\"")},
      {"block", [](QWidget* w) { QTest::keyClicks(w, "{}"); }, QStringLiteral("{}")},
      {"nested", [](QWidget* w) { QTest::keyClicks(w, "g([1, 2])"); }, QStringLiteral("g([1, 2])")},
      {"backspace after an opener",
       [](QWidget* w) {
         QTest::keyClicks(w, "x(");
         QTest::keyClick(w, Qt::Key_Backspace);
       },
       QStringLiteral("x")},
      {"backspace after content keeps the closer",
       [](QWidget* w) {
         QTest::keyClicks(w, "h(ab");
         QTest::keyClick(w, Qt::Key_Backspace);
       },
       QStringLiteral("h(a)")},
  };
  for (const Case& c : cases) {
    CodeEditor editor;
    editor.show();
    editor.scintilla()->setFocus();
    c.type(editor.scintilla()->viewport());
    EXPECT_EQ(editor.text(), c.expected) << c.name;
  }
  // A closer the learner typed on their own, away from the one put in, is kept.
  CodeEditor editor;
  editor.show();
  editor.setText(QStringLiteral(")"));
  editor.scintilla()->setFocus();
  editor.scintilla()->setCursorPosition(0, 0);
  QTest::keyClicks(editor.scintilla()->viewport(), ")");
  EXPECT_EQ(editor.text(), QStringLiteral("))"));
}

TEST(CodeEditor, DarkAndLightPapers) {
  CodeEditor editor;
  editor.applyTheme(Theme::sombre);
  const QColor dark = editor.scintilla()->lexer()->paper(0);
  editor.applyTheme(Theme::clair);
  const QColor light = editor.scintilla()->lexer()->paper(0);
  EXPECT_EQ(dark, tokenColor(Theme::sombre, Token::Panel));
  EXPECT_EQ(light, tokenColor(Theme::clair, Token::Panel));
}

TEST(CodeEditor, CodeIsDrawnInThirteenPixelMonospace) {
  CodeEditor editor;
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    editor.applyTheme(theme);
    QsciScintilla* sci = editor.scintilla();
    // A 13-pixel monospace digit is 7 to 9 pixels wide; a font read in the wrong unit
    // draws 1 to 3.
    const long width = sci->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, "0000000000");
    EXPECT_GE(width, 65) << themeName(theme).toStdString();
    EXPECT_LE(width, 95) << themeName(theme).toStdString();
    // Monospace: narrow letters take as much room as digits.
    EXPECT_EQ(sci->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, "iiiiiiiiii"), width)
        << themeName(theme).toStdString();
  }
}

// The words of the document are offered from a word's second character on; the list then
// follows the typing (moved to the word that matches) rather than being opened again at every
// key, and closes when no word matches.
TEST(CodeEditor, DocumentWordsAreOfferedOnceAWordHasTwoCharacters) {
  CodeEditor editor;
  editor.show();
  editor.setText(QStringLiteral("const valeur = 1;\nconst variance = 2;\n"));
  QsciScintilla* sci = editor.scintilla();
  sci->setFocus();
  sci->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
  const auto openList = [&]() -> QListWidget* {
    for (QListWidget* list : sci->findChildren<QListWidget*>())
      if (list->isVisible()) return list;
    return nullptr;
  };
  QTest::keyClicks(sci->viewport(), "v");
  EXPECT_FALSE(sci->isListActive());
  QTest::keyClicks(sci->viewport(), "a");
  ASSERT_TRUE(sci->isListActive());
  const QPointer<QListWidget> list = openList();
  ASSERT_FALSE(list.isNull());
  EXPECT_EQ(list->count(), 2);  // valeur, variance
  QSignalSpy refilled(list->model(), &QAbstractItemModel::rowsInserted);
  QTest::keyClicks(sci->viewport(), "r");
  ASSERT_TRUE(sci->isListActive());
  ASSERT_FALSE(list.isNull());
  EXPECT_EQ(openList(), list.data());
  EXPECT_EQ(refilled.count(), 0);
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(), QStringLiteral("variance"));
  QTest::keyClicks(sci->viewport(), "z");
  EXPECT_FALSE(sci->isListActive());
}

// The list opens inside the screen that holds the word: where no screen does (a window moved
// off every screen, a headless session), typing and Ctrl+Space open none and nothing fails.
TEST(CodeEditor, NoListOpensWhereNoScreenHoldsTheWord) {
  CodeEditor editor;
  editor.resize(400, 300);
  QRect screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens |= screen->geometry();
  editor.move(screens.right() + 2000, screens.bottom() + 2000);
  editor.show();
  editor.setText(QStringLiteral("const valeur = 1;\n"));
  QsciScintilla* sci = editor.scintilla();
  sci->setFocus();
  sci->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
  QTest::keyClicks(sci->viewport(), "va");
  EXPECT_FALSE(sci->isListActive());
  EXPECT_TRUE(editor.text().endsWith(QStringLiteral("va"))) << editor.text().toStdString();
  // Back on a screen, the same word opens the list.
  if (QGuiApplication::primaryScreen() == nullptr) return;
  editor.move(QGuiApplication::primaryScreen()->geometry().topLeft());
  QCoreApplication::processEvents();
  QTest::keyClicks(sci->viewport(), "l");
  EXPECT_TRUE(sci->isListActive());
}
