// How the transform editor is laid out, top to bottom: the name and version, what the sandbox
// allows, the code, the run bar, the note on the chain's input, the error of the last run, then
// the tests, the trial and the log lines (each a panel of its own).
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/encoding/views/code_editor.h"
#include "interface/encoding/views/transform_editor.h"
#include "interface/encoding/views/transform_output_panels.h"
#include "interface/encoding/views/transform_tests_panel.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/widgets.h"
#include "sandbox/protocol.h"

namespace kelvora {

namespace {

// The two limits are read from kSandboxLimits, so the note follows a change of the constants.
QString sandboxNoteHtml() {
  // Integer division drops the fraction: 2500 ms would be shown as 2 s.
  const int seconds = kSandboxLimits.cpuMs / 1000;
  // 1048576 is 1024 × 1024, so 67108864 bytes would be shown as 64; a partial unit is dropped here
  // too.
  const auto mebibytes = static_cast<int>(kSandboxLimits.memoryBytes / 1048576);
  return QStringLiteral(
             "<b>Bac à sable isolé.</b> Le code s’exécute dans l’interpréteur QuickJS, à part du reste "
             "du programme : pas de réseau, pas de fichiers, pas d’accès à l’application. "
             "Plafonds : %1 s de calcul et %2 Mo par lot.<br>"
             "<code>log(…)</code> affiche une valeur sous « Messages de log() ». Ni <code>Date</code> ni "
             "<code>Math.random</code> ne sont disponibles : une transformation doit être reproductible.")
      .arg(seconds)
      .arg(mebibytes);
}

}  // namespace

// Fills the widget pointers that the refresh functions use without checking, so it has to run
// once, before any of them. The widgets are created without a parent; adding them to the root
// layout makes the editor their owner.
void TransformEditor::buildLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(14);
  root->addLayout(buildNameRow());   // 1. name and version
  root->addWidget(buildSandboxNote());  // 2. what the sandbox allows
  root->addWidget(buildCode());      // 3. the code
  root->addWidget(buildRunBar());    // 4. runs
  root->addWidget(buildChainNote());
  root->addWidget(buildErrorBox());  // 5. the error of the last run

  // 6. Tests.
  testsPanel_ = new TransformTestsPanel;
  // The panel only reports what was asked: the tests live in transform_, and the editor changes
  // them and then has them shown again.
  connect(testsPanel_, &TransformTestsPanel::emptyTestRequested, this, &TransformEditor::addEmptyTest);
  connect(testsPanel_, &TransformTestsPanel::firstRowTestRequested, this, &TransformEditor::addFirstRowTest);
  connect(testsPanel_, &TransformTestsPanel::removeRequested, this, &TransformEditor::removeTest);
  connect(testsPanel_, &TransformTestsPanel::testEdited, this,
          [this](const QString& id, int field, const QString& text) {
            // Looked up by id at each edit, since no pointer to a test is kept; an edit for an id
            // no longer there is ignored. Field 0 is the value, 1 the row, and any other number
            // the expected output.
            TransformTest* t = testById(id);
            if (!t) return;
            (field == 0 ? t->value : field == 1 ? t->row : t->expected) = text;
            // The test rows are not redrawn here, as the panel already holds the text just typed.
            edited();
          });
  root->addWidget(testsPanel_);

  // 7. Trial on the first rows, and 8. log lines.
  trialPanel_ = new TransformTrialPanel;
  root->addWidget(trialPanel_);
  logsPanel_ = new TransformLogsPanel;
  root->addWidget(logsPanel_);
}

// Returns a bare layout rather than a widget, so the caller has to add it to the root for its
// widgets to get a parent.
QLayout* TransformEditor::buildNameRow() {
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(10);
  nameEdit_ = new QLineEdit;
  nameEdit_->setObjectName(QStringLiteral("TransformName"));
  nameEdit_->setPlaceholderText(QStringLiteral("Nom de la transformation"));
  nameEdit_->setAccessibleName(QStringLiteral("Nom de la transformation"));
  nameEdit_->setToolTip(QStringLiteral("Nom de la transformation"));
  // textEdited fires for typing but not for setText, so a name set by setTransform is not
  // announced again as an edit.
  connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    transform_.name = text;
    edited();
  });
  nameRow->addWidget(nameEdit_, 1);
  versionBadge_ = new QLabel;
  styleAs(versionBadge_, BadgeStyle::accent);
  nameRow->addWidget(versionBadge_, 0, Qt::AlignVCenter);
  return nameRow;
}

QWidget* TransformEditor::buildSandboxNote() {
  auto* note = new Callout(CalloutKind::info);
  auto* noteLayout = new QHBoxLayout(note);
  noteLayout->setContentsMargins(0, 2, 0, 2);
  noteLayout->setSpacing(12);
  auto* shield = new IconLabel(QStringLiteral("shield"), 20);
  // applyLocalStyle finds the icon by this name to give it the theme's colour; with another name
  // it would silently stay uncoloured by it.
  shield->setObjectName(QStringLiteral("SandboxShield"));
  noteLayout->addWidget(shield, 0, Qt::AlignTop);
  auto* noteText = new QLabel(sandboxNoteHtml());
  noteText->setObjectName(QStringLiteral("SandboxNoteText"));
  // The note carries bold and code markup. It is made of fixed text and two numbers, so it needs
  // no escaping.
  noteText->setTextFormat(Qt::RichText);
  noteText->setWordWrap(true);
  noteLayout->addWidget(noteText, 1);
  return note;
}

QWidget* TransformEditor::buildCode() {
  auto* codeFrame = new QFrame;
  codeFrame->setObjectName(QStringLiteral("CodeFrame"));
  auto* codeLayout = new QVBoxLayout(codeFrame);
  // One pixel on each side keeps the code editor from covering the frame's edge.
  codeLayout->setContentsMargins(1, 1, 1, 1);
  code_ = new CodeEditor;
  code_->setMinimumHeight(280);
  connect(code_, &CodeEditor::textEdited, this, [this](const QString& text) {
    // snapshot_ is left as it was: the difference between the two is what marks the summary as old
    // and makes the next run raise the version.
    transform_.code = text;
    edited();
  });
  codeLayout->addWidget(code_);
  return codeFrame;
}

// A flow, so that the buttons, the running note and the summary wrap in a narrow column.
QWidget* TransformEditor::buildRunBar() {
  auto* runBar = new QWidget;
  auto* runRow = new FlowLayout(runBar, 8, 8);
  runTestsButton_ = makeButton(QStringLiteral("Lancer les tests"), ButtonKind::primary);
  setButtonIcon(runTestsButton_, QStringLiteral("check"));
  connect(runTestsButton_, &QPushButton::clicked, this, &TransformEditor::runTests);
  runRow->addWidget(runTestsButton_);
  // The 8 repeats kTrialRows, the limit applied by setAssociatedColumn.
  tryButton_ = makeButton(QStringLiteral("Essayer sur les 8 premières lignes"));
  setButtonIcon(tryButton_, QStringLiteral("eye"));
  connect(tryButton_, &QPushButton::clicked, this, &TransformEditor::tryFirstRows);
  runRow->addWidget(tryButton_);
  stopButton_ = makeButton(QStringLiteral("Interrompre"), ButtonKind::danger);
  setButtonIcon(stopButton_, QStringLiteral("stop"));
  // Asks for a cancellation and nothing more; this button and the running label disappear when the
  // run has ended and refreshButtons is called.
  connect(stopButton_, &QPushButton::clicked, this, &TransformEditor::interrupt);
  runRow->addWidget(stopButton_);
  runningLabel_ = makeLabel(QStringLiteral("Exécution…"), LabelRole::muted);
  runRow->addWidget(runningLabel_);
  summaryBadge_ = new QLabel;
  // A starting style only: refreshHeader hides the badge while there is no summary and restyles it
  // once there is one.
  styleAs(summaryBadge_, BadgeStyle::ok);
  runRow->addWidget(summaryBadge_);
  return runBar;
}

// The trial feeds the raw cell; in a chain with steps before the script, says so.
QWidget* TransformEditor::buildChainNote() {
  chainNote_ = new Callout(CalloutKind::info);
  chainNote_->setObjectName(QStringLiteral("TrialInputNote"));
  auto* chainLayout = new QVBoxLayout(chainNote_);
  chainLayout->setContentsMargins(0, 0, 0, 0);
  chainLayout->setSpacing(8);
  chainNoteText_ = new QLabel;
  chainNoteText_->setObjectName(QStringLiteral("TrialInputText"));
  // The text comes from the caller of setChainInput; as plain text, any angle bracket in it is
  // shown as it stands.
  chainNoteText_->setTextFormat(Qt::PlainText);
  chainNoteText_->setWordWrap(true);
  chainLayout->addWidget(chainNoteText_);
  auto* traceButton = makeButton(QStringLiteral("Suivre la valeur dans la chaîne"));
  traceButton->setObjectName(QStringLiteral("ChainTraceButton"));
  setButtonIcon(traceButton, QStringLiteral("eye"));
  // Signal to signal: the editor has no trace of its own and passes the request on to whoever
  // shows it.
  connect(traceButton, &QPushButton::clicked, this, &TransformEditor::chainTraceRequested);
  chainLayout->addWidget(traceButton, 0, Qt::AlignLeft);
  // Hidden here because refreshAll does not touch this note; it appears when setChainInput
  // receives a text that is not empty.
  chainNote_->hide();
  return chainNote_;
}

// Visibility is left to refreshError, which the constructor reaches through refreshAll, so the box
// needs no hide() here.
QWidget* TransformEditor::buildErrorBox() {
  errorBox_ = new Callout(CalloutKind::bad);
  auto* errorLayout = new QHBoxLayout(errorBox_);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  errorLayout->setSpacing(10);
  auto* alert = new IconLabel(QStringLiteral("alert"), 18);
  // The name by which applyLocalStyle finds this icon, as with the shield of the sandbox note.
  alert->setObjectName(QStringLiteral("EditorErrorIcon"));
  errorLayout->addWidget(alert, 0, Qt::AlignTop);
  errorLabel_ = new QLabel;
  errorLabel_->setObjectName(QStringLiteral("EditorErrorText"));
  // Rich text for the bold prefix, which is why refreshError escapes the message itself.
  errorLabel_->setTextFormat(Qt::RichText);
  errorLabel_->setWordWrap(true);
  // Lets the user select the message and copy it.
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  errorLayout->addWidget(errorLabel_, 1);
  return errorBox_;
}

}  // namespace kelvora
