#include "interface/encoding/views/code_editor.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {

// Words offered by autocompletion: the language, the globals a transform can use, and the
// helpers of the sandbox.
const char* const kCompletions[] = {
    "function",
    "return",
    "const",
    "let",
    "var",
    "if",
    "else",
    "for",
    "while",
    "of",
    "in",
    "typeof",
    "null",
    "undefined",
    "true",
    "false",
    "transform",
    "value",
    "row",
    "log",
    "Math.abs",
    "Math.floor",
    "Math.ceil",
    "Math.round",
    "Math.max",
    "Math.min",
    "Math.sqrt",
    "Math.log",
    "Math.exp",
    "Math.pow",
    "Math.PI",
    "Number",
    "Number.isFinite",
    "Number.isNaN",
    "parseFloat",
    "parseInt",
    "String",
    "Array",
    "Array.isArray",
    "JSON.stringify",
    "JSON.parse",
    "Object.keys",
    "Object.values",
    "toLowerCase",
    "toUpperCase",
    "trim",
    "split",
    "length",
    "map",
    "filter",
    "reduce",
    "includes",
    "indexOf",
    "slice",
    "replace",
    "match",
    "test",
    "startsWith",
    "endsWith",
    "join",
    "push",
};

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  editor_ = new QsciScintilla(this);
  setUpEditor();
  layout->addWidget(editor_, 1);

  buildSearch(layout);

  // Brackets and quotes close themselves. Each closer put in for the learner carries a hidden
  // marker that follows the text: typing that closer right before it moves over it instead of
  // doubling it, and Backspace right after its opener removes the pair.
  editor_->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kAutoCloserIndicator,
                         QsciScintillaBase::INDIC_HIDDEN);
  editor_->installEventFilter(this);
  connect(editor_, &QsciScintilla::SCN_CHARADDED, this, &CodeEditor::charAdded);
  auto* complete = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), editor_);
  complete->setContext(Qt::WidgetShortcut);
  connect(complete, &QShortcut::activated, this, &CodeEditor::showCompletions);
  connect(editor_, &QsciScintilla::userListActivated, this, [this](int, const QString& chosen) {
    int line = 0, index = 0;
    editor_->getCursorPosition(&line, &index);
    const QString prefix = wordBeforeCursor();
    editor_->setSelection(line, index - int(prefix.size()), line, index);
    editor_->replaceSelectedText(chosen);
  });
  connect(editor_, &QsciScintilla::textChanged, this, [this] {
    if (!settingText_) emit textEdited(editor_->text());
  });
  applyTheme(currentTheme());
}

// The editor's settings: JavaScript colouring, completion from the document, two-space
// indentation, line numbers, a scroll width that follows the text.
void CodeEditor::setUpEditor() {
  editor_->setUtf8(true);
  editor_->setAccessibleName(QStringLiteral("Code de la transformation"));
  lexer_ = new QsciLexerJavaScript(editor_);
  lexer_->setFoldComments(true);
  editor_->setLexer(lexer_);
  // Words of the document complete as one types; Ctrl+Space also offers the language and
  // the sandbox's globals. (QsciAPIs prepares its list on a thread of its own that does not
  // survive the editor being destroyed early, so a plain user list is used instead.)
  // The editor itself opens the list once a word has kCompletionThreshold characters (see
  // charAdded): left to the widget, a new list window would be built at every key.
  editor_->setAutoCompletionSource(QsciScintilla::AcsDocument);
  editor_->setAutoCompletionThreshold(0);
  editor_->setAutoCompletionCaseSensitivity(true);
  editor_->setAutoCompletionReplaceWord(false);
  editor_->setBraceMatching(QsciScintilla::SloppyBraceMatch);
  editor_->setAutoIndent(true);
  editor_->setIndentationsUseTabs(false);
  editor_->setIndentationWidth(2);
  editor_->setTabWidth(2);
  editor_->setMarginType(0, QsciScintilla::NumberMargin);
  editor_->setMarginLineNumbers(0, true);
  editor_->setMarginWidth(0, QStringLiteral("0000"));
  editor_->setMarginWidth(1, 0);
  editor_->setCaretLineVisible(true);
  editor_->setWrapMode(QsciScintilla::WrapNone);
  // The horizontal scroll bar follows the longest line instead of a fixed 2000 pixels.
  editor_->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor_->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  editor_->setMinimumHeight(220);
}

// Search: Ctrl+F shows the field, Enter finds the next match, Escape hides it.
void CodeEditor::buildSearch(QVBoxLayout* layout) {
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(QStringLiteral("Rechercher dans le code (Entrée : suivant)"));
  search_->setAccessibleName(QStringLiteral("Rechercher dans le code"));
  search_->setVisible(false);
  layout->addWidget(search_);
  auto* find = new QShortcut(QKeySequence::Find, this);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, [this] {
    search_->setVisible(true);
    search_->setFocus();
    search_->selectAll();
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] { findNext(true); });
  auto* hide = new QShortcut(QKeySequence(Qt::Key_Escape), search_);
  hide->setContext(Qt::WidgetShortcut);
  connect(hide, &QShortcut::activated, this, [this] {
    search_->setVisible(false);
    editor_->setFocus();
  });
}

// A character typed into the editor: a closer typed over the one put in, a closer put in
// after an opener, or the completion list opened on a long enough word.
void CodeEditor::charAdded(int ch) {
  static const QHash<int, char> closing{{'(', ')'}, {'[', ']'}, {'{', '}'}, {'"', '"'}, {'\'', '\''}};
  const long position = editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  if (isAutoCloser(position, ch)) {
    // The closer typed over the one put in: keep one.
    editor_->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, position, 1L);
    return;
  }
  auto it = closing.find(ch);
  if (it == closing.end()) {
    // An open list follows the typing by itself (it moves to the first word that matches, or
    // closes); it is opened once per word, which builds its window once.
    if (isWordCharacter(ch) && !editor_->isListActive() && wordLengthBeforeCursor() >= kCompletionThreshold &&
        wordStartIsOnAScreen())
      editor_->autoCompleteFromDocument();
    return;
  }
  int line = 0, index = 0;
  editor_->getCursorPosition(&line, &index);
  const QString rest = editor_->text(line).mid(index);
  // Do not close a quote typed right before a word.
  if ((ch == '"' || ch == '\'') && !rest.isEmpty() && rest.at(0).isLetterOrNumber()) return;
  editor_->insert(QString(QChar(*it)));
  editor_->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kAutoCloserIndicator);
  editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, position, 1L);
}

bool CodeEditor::isAutoCloser(long position, int ch) const {
  if (position >= editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)) return false;
  return editor_->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, position) == ch &&
         editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, kAutoCloserIndicator, position) != 0;
}

bool CodeEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && !editor_->hasSelectedText()) {
    static const QHash<int, int> closerOf{{'(', ')'}, {'[', ']'}, {'{', '}'}, {'"', '"'}, {'\'', '\''}};
    const long position = editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (position > 0) {
      const int before = int(editor_->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, position - 1));
      auto it = closerOf.find(before);
      if (it != closerOf.end() && isAutoCloser(position, *it)) {
        // An opener just typed and the closer put in for it go together.
        editor_->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, position - 1, 2L);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

QString CodeEditor::text() const { return editor_->text(); }

void CodeEditor::showLine(int line) {
  const int index = std::clamp(line - 1, 0, std::max(0, editor_->lines() - 1));
  editor_->setCursorPosition(index, 0);
  editor_->ensureLineVisible(index);
  editor_->setFocus();
}

void CodeEditor::setText(const QString& text) {
  if (editor_->text() == text) return;
  settingText_ = true;
  editor_->setText(text);
  settingText_ = false;
  // A new document measures its own longest line for the horizontal scroll bar.
  editor_->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
}

bool CodeEditor::isWordCharacter(int ch) {
  return ch == '_' || (ch < 128 ? std::isalnum(ch) != 0 : QChar(char32_t(ch)).isLetterOrNumber());
}

int CodeEditor::wordLengthBeforeCursor() const {
  int line = 0, index = 0;
  editor_->getCursorPosition(&line, &index);
  const QString text = editor_->text(line).left(index);
  int length = 0;
  for (qsizetype i = text.size(); i > 0 && isWordCharacter(text.at(i - 1).unicode()); --i) ++length;
  return length;
}

QString CodeEditor::wordBeforeCursor() const {
  int line = 0, index = 0;
  editor_->getCursorPosition(&line, &index);
  const QString text = editor_->text(line).left(index);
  qsizetype start = text.size();
  while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == QLatin1Char('_') ||
                       text.at(start - 1) == QLatin1Char('.')))
    --start;
  return text.mid(start);
}

bool CodeEditor::wordStartIsOnAScreen() const {
  // The list is placed inside the screen that holds the word's start, and the editor widget
  // asks for that screen without checking that there is one: where none is (no screen at all
  // on a headless platform, or the word scrolled or moved off every screen), no list opens.
  const long caret = editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long start = caret - long(wordBeforeCursor().toUtf8().size());
  const int x = int(editor_->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, start));
  const int y = int(editor_->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start));
  return QGuiApplication::screenAt(editor_->viewport()->mapToGlobal(QPoint(x, y))) != nullptr;
}

void CodeEditor::showCompletions() {
  if (!wordStartIsOnAScreen()) return;
  const QString prefix = wordBeforeCursor();
  QStringList words;
  for (const char* word : kCompletions) {
    const QString w = QString::fromLatin1(word);
    if (w.startsWith(prefix) && w != prefix) words << w;
  }
  if (!words.isEmpty()) editor_->showUserList(1, words);
}

void CodeEditor::findNext(bool forward) {
  const QString needle = search_->text();
  if (needle.isEmpty()) return;
  if (!editor_->findFirst(needle, false, false, false, true, forward)) search_->selectAll();
}

void CodeEditor::applyTheme(Theme theme) {
  appliedTheme_ = theme;
  const bool dark = theme == Theme::sombre;
  const QColor bg = tokenColor(theme, Token::Panel);
  const QColor text = tokenColor(theme, Token::Text);
  // Scintilla sizes its styles in points only (a pixel-sized font reads as -1 point and
  // draws minuscule), and takes a single family name, so the one the list resolves to is
  // given: 13 pixels at Qt's logical 96 dots per inch.
  QFont font = monoFont(13);
  font.setFamily(QFontInfo(font).family());
  font.setPointSizeF(13 * 72.0 / 96.0);
  lexer_->setDefaultFont(font);
  lexer_->setFont(font, -1);
  lexer_->setDefaultPaper(bg);
  lexer_->setPaper(bg, -1);
  lexer_->setDefaultColor(text);
  lexer_->setColor(text, -1);
  const QColor comment = dark ? QColor("#6b7594") : QColor("#7a8199");
  const QColor keyword = dark ? QColor("#c4b5fd") : QColor("#6d28d9");
  const QColor number = dark ? QColor("#fbbf24") : QColor("#b45309");
  const QColor string = dark ? QColor("#5eead4") : QColor("#0f766e");
  const QColor op = dark ? QColor("#a5b4fc") : QColor("#4338ca");
  for (int style : {QsciLexerJavaScript::Comment, QsciLexerJavaScript::CommentLine,
                    QsciLexerJavaScript::CommentDoc, QsciLexerJavaScript::CommentLineDoc})
    lexer_->setColor(comment, style);
  lexer_->setColor(keyword, QsciLexerJavaScript::Keyword);
  lexer_->setColor(number, QsciLexerJavaScript::Number);
  for (int style : {QsciLexerJavaScript::DoubleQuotedString, QsciLexerJavaScript::SingleQuotedString,
                    QsciLexerJavaScript::UnclosedString, QsciLexerJavaScript::Regex})
    lexer_->setColor(string, style);
  lexer_->setColor(op, QsciLexerJavaScript::Operator);
  editor_->setMarginsBackgroundColor(tokenColor(theme, Token::Panel2));
  editor_->setMarginsForegroundColor(tokenColor(theme, Token::Faint));
  editor_->setMarginsFont(font);
  editor_->setCaretForegroundColor(text);
  editor_->setCaretLineBackgroundColor(tokenColor(theme, Token::Panel2));
  editor_->setSelectionBackgroundColor(dark ? QColor("#3b3470") : QColor("#dcd7ff"));
  editor_->setMatchedBraceBackgroundColor(tokenColor(theme, Token::Panel3));
  editor_->setMatchedBraceForegroundColor(tokenColor(theme, Token::Active));
  editor_->setUnmatchedBraceForegroundColor(tokenColor(theme, Token::Bad));
}

void CodeEditor::changeEvent(QEvent* event) {
  // The application stylesheet changes with the theme: follow it.
  if (event->type() == QEvent::StyleChange && appliedTheme_ != currentTheme()) applyTheme(currentTheme());
  QWidget::changeEvent(event);
}

}  // namespace kelvora
