// The JavaScript editor of custom transforms: line numbers, undo, brace matching and
// closing, autocompletion, search (Ctrl+F), current-line highlight, 13-pixel monospace,
// dark colours under the dark theme (switched live).
#pragma once

#include <QWidget>
#include <optional>

#include "interface/shell/core/theme_name.h"

class QsciScintilla;
class QsciLexerJavaScript;
class QLineEdit;
class QVBoxLayout;

namespace kelvora {

class CodeEditor : public QWidget {
  Q_OBJECT

 public:
  explicit CodeEditor(QWidget* parent = nullptr);

  QString text() const;
  // Replaces the whole document, unless it already holds this very text (so the cursor and
  // undo history survive the echo of the editor's own edits).
  void setText(const QString& text);
  // Colours of a theme.
  void applyTheme(Theme theme);
  QsciScintilla* scintilla() const { return editor_; }
  // Puts the cursor at the start of a line (from 1), shown, and gives the editor the focus.
  void showLine(int line);

 signals:
  void textEdited(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setUpEditor();
  void buildSearch(QVBoxLayout* layout);
  void charAdded(int ch);
  void findNext(bool forward);
  void showCompletions();
  // Whether a screen holds the start of the word before the cursor, where a list would open.
  bool wordStartIsOnAScreen() const;
  QString wordBeforeCursor() const;
  // The letters, digits and underscores right before the cursor.
  int wordLengthBeforeCursor() const;
  static bool isWordCharacter(int ch);
  // Whether the character at `position` is `ch` and was put in as a closer by the editor.
  bool isAutoCloser(long position, int ch) const;

  // The hidden marker of closers the editor put in (Scintilla's indicators 8-31 are free).
  static constexpr int kAutoCloserIndicator = 8;
  // The characters of a word that open the list of the document's words.
  static constexpr int kCompletionThreshold = 2;

  QsciScintilla* editor_ = nullptr;
  QsciLexerJavaScript* lexer_ = nullptr;
  QLineEdit* search_ = nullptr;
  bool settingText_ = false;
  std::optional<Theme> appliedTheme_;
};

}  // namespace kelvora
