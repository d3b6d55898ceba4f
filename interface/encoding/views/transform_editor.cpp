#include "interface/encoding/views/transform_editor.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

#include "interface/encoding/new_transform.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/transform_value_text.h"
#include "interface/encoding/views/code_editor.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "sandbox/protocol.h"

namespace kelvora {

namespace {

constexpr std::size_t kTrialRows = 8;
// Values longer than this are cut in the tables (the whole text is in the tooltip).
constexpr qsizetype kShownChars = 90;

QString sandboxNoteHtml() {
  const int seconds = kSandboxLimits.cpuMs / 1000;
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

void clearGrid(QGridLayout* grid) {
  // Later deletion: the widget whose signal led here may be among them.
  while (QLayoutItem* item = grid->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// A label that shows at most kShownChars characters, the whole text in its tooltip.
QLabel* valueLabel(const QString& text, const QString& objectName = {}) {
  auto* label = new QLabel;
  if (text.size() > kShownChars) {
    label->setText(text.left(kShownChars - 1) + QStringLiteral("…"));
    label->setToolTip(text);
  } else {
    label->setText(text);
  }
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QLabel* columnHeader(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("TableHeader"));
  label->setWordWrap(true);  // "(JSON)" goes under its name in a narrow column
  return label;
}

}  // namespace

TransformEditor::TransformEditor(SandboxClient& client, QWidget* parent) : QWidget(parent), client_(client) {
  setObjectName(QStringLiteral("TransformEditor"));
  buildLayout();
  connect(&client_, &SandboxClient::busyChanged, this, [this] { refreshButtons(); });
  applyLocalStyle();
  refreshAll();
}

TransformEditor::~TransformEditor() {
  if (running_) client_.cancel();
}

void TransformEditor::buildLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(14);

  // 1. Name and version.
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(10);
  nameEdit_ = new QLineEdit;
  nameEdit_->setObjectName(QStringLiteral("TransformName"));
  nameEdit_->setPlaceholderText(QStringLiteral("Nom de la transformation"));
  nameEdit_->setAccessibleName(QStringLiteral("Nom de la transformation"));
  nameEdit_->setToolTip(QStringLiteral("Nom de la transformation"));
  connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    transform_.name = text;
    edited();
  });
  nameRow->addWidget(nameEdit_, 1);
  versionBadge_ = new QLabel;
  styleAs(versionBadge_, BadgeStyle::accent);
  nameRow->addWidget(versionBadge_, 0, Qt::AlignVCenter);
  root->addLayout(nameRow);

  // 2. What the sandbox allows.
  auto* note = new Callout(CalloutKind::info);
  auto* noteLayout = new QHBoxLayout(note);
  noteLayout->setContentsMargins(0, 2, 0, 2);
  noteLayout->setSpacing(12);
  auto* shield = new IconLabel(QStringLiteral("shield"), 20);
  shield->setObjectName(QStringLiteral("SandboxShield"));
  noteLayout->addWidget(shield, 0, Qt::AlignTop);
  auto* noteText = new QLabel(sandboxNoteHtml());
  noteText->setObjectName(QStringLiteral("SandboxNoteText"));
  noteText->setTextFormat(Qt::RichText);
  noteText->setWordWrap(true);
  noteLayout->addWidget(noteText, 1);
  root->addWidget(note);

  // 3. The code.
  auto* codeFrame = new QFrame;
  codeFrame->setObjectName(QStringLiteral("CodeFrame"));
  auto* codeLayout = new QVBoxLayout(codeFrame);
  codeLayout->setContentsMargins(1, 1, 1, 1);
  code_ = new CodeEditor;
  code_->setMinimumHeight(280);
  connect(code_, &CodeEditor::textEdited, this, [this](const QString& text) {
    transform_.code = text;
    edited();
  });
  codeLayout->addWidget(code_);
  root->addWidget(codeFrame);

  // 4. Runs.
  // A flow, so that the buttons, the running note and the summary wrap in a narrow column.
  auto* runBar = new QWidget;
  auto* runRow = new FlowLayout(runBar, 8, 8);
  runTestsButton_ = makeButton(QStringLiteral("Lancer les tests"), ButtonKind::primary);
  setButtonIcon(runTestsButton_, QStringLiteral("check"));
  connect(runTestsButton_, &QPushButton::clicked, this, &TransformEditor::runTests);
  runRow->addWidget(runTestsButton_);
  tryButton_ = makeButton(QStringLiteral("Essayer sur les 8 premières lignes"));
  setButtonIcon(tryButton_, QStringLiteral("eye"));
  connect(tryButton_, &QPushButton::clicked, this, &TransformEditor::tryFirstRows);
  runRow->addWidget(tryButton_);
  stopButton_ = makeButton(QStringLiteral("Interrompre"), ButtonKind::danger);
  setButtonIcon(stopButton_, QStringLiteral("stop"));
  connect(stopButton_, &QPushButton::clicked, this, &TransformEditor::interrupt);
  runRow->addWidget(stopButton_);
  runningLabel_ = makeLabel(QStringLiteral("Exécution…"), LabelRole::muted);
  runRow->addWidget(runningLabel_);
  summaryBadge_ = new QLabel;
  styleAs(summaryBadge_, BadgeStyle::ok);
  runRow->addWidget(summaryBadge_);
  root->addWidget(runBar);

  // The trial feeds the raw cell; in a chain with steps before the script, says so.
  chainNote_ = new Callout(CalloutKind::info);
  chainNote_->setObjectName(QStringLiteral("TrialInputNote"));
  auto* chainLayout = new QVBoxLayout(chainNote_);
  chainLayout->setContentsMargins(0, 0, 0, 0);
  chainLayout->setSpacing(8);
  chainNoteText_ = new QLabel;
  chainNoteText_->setObjectName(QStringLiteral("TrialInputText"));
  chainNoteText_->setTextFormat(Qt::PlainText);
  chainNoteText_->setWordWrap(true);
  chainLayout->addWidget(chainNoteText_);
  auto* traceButton = makeButton(QStringLiteral("Suivre la valeur dans la chaîne"));
  traceButton->setObjectName(QStringLiteral("ChainTraceButton"));
  setButtonIcon(traceButton, QStringLiteral("eye"));
  connect(traceButton, &QPushButton::clicked, this, &TransformEditor::chainTraceRequested);
  chainLayout->addWidget(traceButton, 0, Qt::AlignLeft);
  chainNote_->hide();
  root->addWidget(chainNote_);

  // 5. The error of the last run.
  errorBox_ = new Callout(CalloutKind::bad);
  auto* errorLayout = new QHBoxLayout(errorBox_);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  errorLayout->setSpacing(10);
  auto* alert = new IconLabel(QStringLiteral("alert"), 18);
  alert->setObjectName(QStringLiteral("EditorErrorIcon"));
  errorLayout->addWidget(alert, 0, Qt::AlignTop);
  errorLabel_ = new QLabel;
  errorLabel_->setObjectName(QStringLiteral("EditorErrorText"));
  errorLabel_->setTextFormat(Qt::RichText);
  errorLabel_->setWordWrap(true);
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  errorLayout->addWidget(errorLabel_, 1);
  root->addWidget(errorBox_);

  // 6. Tests.
  auto* testsSection = new QVBoxLayout;
  testsSection->setSpacing(8);
  auto* testsHead = new QHBoxLayout;
  testsHead->setSpacing(8);
  auto* testsTitle = new QLabel(QStringLiteral("Tests : entrée → sortie attendue"));
  testsTitle->setObjectName(QStringLiteral("SectionTitle"));
  testsTitle->setWordWrap(true);
  testsHead->addWidget(testsTitle, 1);
  emptyTestButton_ = makeButton(QStringLiteral("Test vide"), ButtonKind::ghost);
  setButtonIcon(emptyTestButton_, QStringLiteral("plus"));
  connect(emptyTestButton_, &QPushButton::clicked, this, &TransformEditor::addEmptyTest);
  testsHead->addWidget(emptyTestButton_);
  rowTestButton_ = makeButton(QStringLiteral("Depuis la ligne 1"), ButtonKind::ghost);
  setButtonIcon(rowTestButton_, QStringLiteral("plus"));
  connect(rowTestButton_, &QPushButton::clicked, this, &TransformEditor::addFirstRowTest);
  testsHead->addWidget(rowTestButton_);
  testsSection->addLayout(testsHead);
  noTestsLabel_ = makeLabel(
      QStringLiteral("Aucun test : ajoutez-en pour vérifier le code sur des cas connus."), LabelRole::muted);
  noTestsLabel_->setWordWrap(true);
  testsSection->addWidget(noTestsLabel_);
  testsCard_ = new QFrame;
  testsCard_->setObjectName(QStringLiteral("EditorTable"));
  testsGrid_ = new QGridLayout(testsCard_);
  testsGrid_->setContentsMargins(12, 10, 12, 12);
  testsGrid_->setHorizontalSpacing(10);
  testsGrid_->setVerticalSpacing(8);
  testsSection->addWidget(testsCard_);
  root->addLayout(testsSection);

  // 7. Trial on the first rows.
  trialSection_ = new QWidget;
  auto* trialLayout = new QVBoxLayout(trialSection_);
  trialLayout->setContentsMargins(0, 0, 0, 0);
  trialLayout->setSpacing(8);
  trialHeading_ = new QLabel;
  trialHeading_->setObjectName(QStringLiteral("SectionTitle"));
  trialLayout->addWidget(trialHeading_);
  auto* trialCard = new QFrame;
  trialCard->setObjectName(QStringLiteral("EditorTable"));
  trialGrid_ = new QGridLayout(trialCard);
  trialGrid_->setContentsMargins(12, 10, 12, 12);
  trialGrid_->setHorizontalSpacing(16);
  trialGrid_->setVerticalSpacing(6);
  trialLayout->addWidget(trialCard);
  root->addWidget(trialSection_);

  // 8. Log lines.
  logsSection_ = new QWidget;
  auto* logsLayout = new QVBoxLayout(logsSection_);
  logsLayout->setContentsMargins(0, 0, 0, 0);
  logsLayout->setSpacing(8);
  auto* logsTitle = new QLabel(QStringLiteral("Messages de log()"));
  logsTitle->setObjectName(QStringLiteral("SectionTitle"));
  logsLayout->addWidget(logsTitle);
  logsText_ = new QPlainTextEdit;
  logsText_->setObjectName(QStringLiteral("EditorLogs"));
  logsText_->setReadOnly(true);
  logsText_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  logsText_->setAccessibleName(QStringLiteral("Messages de log()"));
  logsLayout->addWidget(logsText_);
  root->addWidget(logsSection_);
}

// The icons drawn in the theme's colours (the looks of the editor are in the theme's stylesheet).
void TransformEditor::applyLocalStyle() {
  appliedTheme_ = currentTheme();
  const Theme t = *appliedTheme_;
  if (auto* shield = findChild<IconLabel*>(QStringLiteral("SandboxShield")))
    shield->setColor(tokenColor(t, Token::Accent2));
  if (auto* alert = findChild<IconLabel*>(QStringLiteral("EditorErrorIcon")))
    alert->setColor(tokenColor(t, Token::Bad));
}

void TransformEditor::changeEvent(QEvent* event) {
  // The application stylesheet changes with the theme: the local looks follow.
  if (event->type() == QEvent::StyleChange && appliedTheme_ != currentTheme()) {
    applyLocalStyle();
    refreshButtonIcons(this);
  }
  QWidget::changeEvent(event);
}

void TransformEditor::setTransform(const CustomTransform& transform) {
  const bool other = !shown_ || transform.id != transform_.id;
  if (other && running_) {
    // The pending run belongs to the transform that leaves: stop it rather than let its
    // results land on this one.
    ++runGeneration_;
    running_ = false;
    client_.cancel();
    emit runningChanged(false);
  }
  transform_ = transform;
  shown_ = true;
  if (other) {
    resetLocalState();
    snapshot_ = transform_.code;
    refreshAll();
    return;
  }
  // The same transform, echoed back after an edit made here or changed elsewhere: only what
  // shows its fields. The results, the trial rows and the logs are this editor's own and stay
  // as drawn; rebuilding them at every key typed would slow the typing down.
  if (nameEdit_->text() != transform_.name) nameEdit_->setText(transform_.name);
  code_->setText(transform_.code);
  refreshHeader();
  refreshButtons();
  refreshTests();
}

void TransformEditor::setAssociatedColumn(std::optional<QString> column, std::vector<SandboxItem> firstRows) {
  column_ = std::move(column);
  if (firstRows.size() > kTrialRows) firstRows.resize(kTrialRows);
  firstRows_ = std::move(firstRows);
  refreshButtons();
}

void TransformEditor::setChainInput(const QString& text) {
  if (chainNoteText_->text() != text) chainNoteText_->setText(text);
  chainNote_->setVisible(!text.isEmpty());
}

void TransformEditor::resetLocalState() {
  results_.clear();
  summary_.reset();
  trialColumn_.reset();
  trial_.clear();
  error_.clear();
  logs_.clear();
}

void TransformEditor::edited() {
  refreshHeader();
  refreshButtons();
  emit transformEdited(transform_);
}

TransformTest* TransformEditor::testById(const QString& id) {
  for (TransformTest& test : transform_.tests)
    if (test.id == id) return &test;
  return nullptr;
}

// --- Runs

bool TransformEditor::beginRun(bool tests) {
  if (!shown_ || running_ || client_.busy()) return false;
  // Running changed code makes a new version; editing alone does not.
  const bool changed = transform_.code != snapshot_;
  if (changed) {
    ++transform_.version;
    snapshot_ = transform_.code;
    emit transformEdited(transform_);
  }
  running_ = true;
  error_.clear();
  // The results this run replaces go now, and with new code every result: a run that fails
  // (a syntax error) leaves none of an older run beside its error.
  if (tests || changed) {
    results_.clear();
    summary_.reset();
  }
  if (!tests || changed) {
    trialColumn_.reset();
    trial_.clear();
  }
  refreshHeader();
  refreshTestResults();
  refreshTrial();
  refreshButtons();
  refreshError();
  emit runningChanged(true);
  return true;
}

void TransformEditor::endRun(const QString& error) {
  running_ = false;
  error_ = error;
  // "Erreur de syntaxe, ligne {n} : …": the cursor goes to the start of that line.
  static const QRegularExpression syntaxLine(QStringLiteral("^Erreur de syntaxe, ligne (\\d+) :"));
  if (const auto match = syntaxLine.match(error); match.hasMatch())
    code_->showLine(match.captured(1).toInt());
  // The lines of the batches that ran, also when a later one failed: they help find why.
  logs_ = client_.lastLogs();
  refreshButtons();
  refreshError();
  refreshLogs();
  emit runningChanged(false);
  emit runFinished();
}

void TransformEditor::runTests() {
  if (transform_.tests.empty() || !beginRun(true)) return;
  const quint64 generation = ++runGeneration_;
  QStringList ids;
  for (const TransformTest& test : transform_.tests) ids << test.id;
  whenSettled(
      this, client_.runTests(transform_),
      [this, generation, ids](std::vector<TransformTestResult> results) {
        if (generation != runGeneration_) return;
        int passed = 0;
        for (std::size_t i = 0; i < results.size() && i < std::size_t(ids.size()); ++i) {
          if (results[i].status == TransformTestStatus::pass) ++passed;
          results_.insert(ids[qsizetype(i)], std::move(results[i]));
        }
        summary_ = std::make_pair(passed, int(results.size()));
        refreshTestResults();
        refreshHeader();
        endRun({});
      },
      [this, generation](const QString& error) {
        if (generation == runGeneration_) endRun(error);
      });
}

void TransformEditor::tryFirstRows() {
  if (!column_ || !beginRun(false)) return;
  const quint64 generation = ++runGeneration_;
  const QString column = *column_;
  std::vector<SandboxItem> items = firstRows_;
  std::vector<Json> values;
  for (const SandboxItem& item : items) values.push_back(item.value);
  whenSettled(
      this, client_.run(transform_, std::move(items)),
      [this, generation, column, values](TransformRunResult result) {
        if (generation != runGeneration_) return;
        trial_.clear();
        for (std::size_t i = 0; i < values.size(); ++i) {
          TrialRow row;
          row.number = int(i) + 1;
          row.value = values[i];
          if (i < result.outputs.size()) row.output = result.outputs[i];
          if (i < result.errors.size()) row.error = result.errors[i];
          trial_.push_back(std::move(row));
        }
        trialColumn_ = column;
        refreshTrial();
        endRun({});
      },
      [this, generation](const QString& error) {
        if (generation == runGeneration_) endRun(error);
      });
}

void TransformEditor::interrupt() {
  if (running_) client_.cancel();
}

// --- Tests

void TransformEditor::addEmptyTest() {
  if (!shown_) return;
  transform_.tests.push_back(
      newTransformTest(transform_, QStringLiteral("0"), QStringLiteral("{}"), QStringLiteral("0")));
  refreshTests();
  edited();
}

void TransformEditor::addFirstRowTest() {
  if (!shown_ || !column_ || firstRows_.empty()) return;
  const SandboxItem& first = firstRows_.front();
  transform_.tests.push_back(newTransformTest(transform_, writeJsonText(first.value),
                                              writeJsonText(first.row), QStringLiteral("0")));
  refreshTests();
  edited();
}

void TransformEditor::removeTest(const QString& testId) {
  auto it = std::find_if(transform_.tests.begin(), transform_.tests.end(),
                         [&](const TransformTest& t) { return t.id == testId; });
  if (it == transform_.tests.end()) return;
  transform_.tests.erase(it);
  results_.remove(testId);
  refreshTests();
  edited();
}

// --- Display

void TransformEditor::refreshAll() {
  if (nameEdit_->text() != transform_.name) nameEdit_->setText(transform_.name);
  code_->setText(transform_.code);
  refreshHeader();
  refreshButtons();
  refreshError();
  if (!refreshTests()) refreshTestResults();
  refreshTrial();
  refreshLogs();
}

void TransformEditor::refreshHeader() {
  versionBadge_->setText(QStringLiteral("version %1").arg(transform_.version));
  summaryBadge_->setVisible(summary_.has_value());
  if (summary_) {
    // Code edited since the run: the results are those of the previous code.
    const bool old = transform_.code != snapshot_;
    summaryBadge_->setText(QStringLiteral("%1 / %2 test(s) conforme(s)%3")
                               .arg(summary_->first)
                               .arg(summary_->second)
                               .arg(old ? QStringLiteral(" · avant la dernière modification") : QString()));
    restyle(summaryBadge_, old                                   ? BadgeStyle::muted
                           : summary_->first == summary_->second ? BadgeStyle::ok
                                                                 : BadgeStyle::warn);
  }
}

void TransformEditor::refreshButtons() {
  const bool free = shown_ && !running_ && !client_.busy();
  runTestsButton_->setEnabled(free && !transform_.tests.empty());
  tryButton_->setEnabled(free && column_.has_value());
  tryButton_->setToolTip(column_ ? QString() : QStringLiteral("Associez la transformation à une colonne"));
  stopButton_->setVisible(running_);
  runningLabel_->setVisible(running_);
  emptyTestButton_->setEnabled(shown_);
  rowTestButton_->setEnabled(shown_ && column_.has_value() && !firstRows_.empty());
  nameEdit_->setEnabled(shown_);
  code_->setEnabled(shown_);
}

void TransformEditor::refreshError() {
  errorBox_->setVisible(!error_.isEmpty());
  errorLabel_->setText(QStringLiteral("<b>Erreur :</b> ") + error_.toHtmlEscaped());
}

bool TransformEditor::refreshTests() {
  QStringList ids;
  for (const TransformTest& test : transform_.tests) ids << test.id;
  noTestsLabel_->setVisible(ids.isEmpty());
  testsCard_->setVisible(!ids.isEmpty());
  if (ids == shownTestIds_) {
    // Same tests: only the texts that changed elsewhere, so a field being typed in keeps
    // its cursor.
    for (const TransformTest& test : transform_.tests) {
      const auto& edits = testEdits_.value(test.id);
      const QString texts[3] = {test.value, test.row, test.expected};
      for (int k = 0; k < 3; ++k)
        if (edits[k]->text() != texts[k]) {
          edits[k]->setText(texts[k]);
          edits[k]->setCursorPosition(0);  // a narrow field shows the start of its JSON
        }
    }
    return false;
  }
  clearGrid(testsGrid_);
  testEdits_.clear();
  obtainedCells_.clear();
  shownTestIds_ = ids;
  if (ids.isEmpty()) return true;
  const QString headers[4] = {QStringLiteral("Valeur (JSON)"), QStringLiteral("Ligne (JSON)"),
                              QStringLiteral("Attendu (JSON)"), QStringLiteral("Obtenu")};
  for (int k = 0; k < 4; ++k) testsGrid_->addWidget(columnHeader(headers[k]), 0, k);
  static const char* const kFieldNames[3] = {"Valeur (JSON)", "Ligne (JSON)", "Attendu (JSON)"};
  int r = 1;
  for (const TransformTest& test : transform_.tests) {
    const QString id = test.id;
    const QString texts[3] = {test.value, test.row, test.expected};
    std::array<QLineEdit*, 3> edits{};
    for (int k = 0; k < 3; ++k) {
      auto* edit = new QLineEdit(texts[k]);
      edit->setCursorPosition(0);
      styleAs(edit, StyleFlag::code);
      edit->setAccessibleName(QStringLiteral("%1, test %2").arg(QString::fromUtf8(kFieldNames[k])).arg(r));
      edit->setMinimumWidth(80);
      connect(edit, &QLineEdit::textEdited, this, [this, id, k](const QString& text) {
        TransformTest* t = testById(id);
        if (!t) return;
        (k == 0 ? t->value : k == 1 ? t->row : t->expected) = text;
        edited();
      });
      testsGrid_->addWidget(edit, r, k, Qt::AlignTop);
      edits[std::size_t(k)] = edit;
    }
    testEdits_.insert(id, edits);
    auto* remove = makeButton(QString(), ButtonKind::icon);
    setButtonIcon(remove, QStringLiteral("trash"));
    remove->setToolTip(QStringLiteral("Supprimer ce test"));
    remove->setAccessibleName(QStringLiteral("Supprimer ce test"));
    connect(remove, &QPushButton::clicked, this, [this, id] { removeTest(id); });
    testsGrid_->addWidget(remove, r, 4, Qt::AlignTop);
    ++r;
  }
  for (int k = 0; k < 3; ++k) testsGrid_->setColumnStretch(k, 3);
  testsGrid_->setColumnStretch(3, 4);
  // Outputs are short lists: keep them on one line when the column narrows.
  testsGrid_->setColumnMinimumWidth(3, 150);
  refreshTestResults();
  return true;
}

QWidget* TransformEditor::makeObtainedCell(const QString& testId) {
  auto* cell = new QWidget;
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(3);
  const auto found = results_.constFind(testId);
  if (found == results_.constEnd()) {
    auto* pending = new QLabel(QStringLiteral("pas encore lancé"));
    pending->setObjectName(QStringLiteral("TestPending"));
    layout->addWidget(pending);
    return cell;
  }
  const TransformTestResult& result = *found;
  const bool pass = result.status == TransformTestStatus::pass;
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* badge = new QLabel(pass ? QStringLiteral("✓") : QStringLiteral("✗"));
  styleAs(badge, pass ? BadgeStyle::ok : BadgeStyle::bad);
  badge->setObjectName(QStringLiteral("ResultBadge"));
  badge->setAccessibleName(pass ? QStringLiteral("Conforme") : QStringLiteral("Non conforme"));
  line->addWidget(badge, 0, Qt::AlignTop);
  QLabel* text = nullptr;
  if (result.status == TransformTestStatus::error) {
    text = valueLabel(result.message, QStringLiteral("TestError"));
  } else {
    text = valueLabel(result.output ? formatTransformOutput(*result.output) : QString(),
                      QStringLiteral("TestOutput"));
  }
  line->addWidget(text, 1);
  layout->addLayout(line);
  if (result.status == TransformTestStatus::fail)
    layout->addWidget(valueLabel(result.message, QStringLiteral("TestExpected")));
  return cell;
}

void TransformEditor::refreshTestResults() {
  int r = 1;
  for (const QString& id : shownTestIds_) {
    if (QWidget* old = obtainedCells_.take(id)) {
      testsGrid_->removeWidget(old);
      old->hide();
      old->deleteLater();
    }
    QWidget* cell = makeObtainedCell(id);
    obtainedCells_.insert(id, cell);
    testsGrid_->addWidget(cell, r, 3, Qt::AlignTop);
    ++r;
  }
}

void TransformEditor::refreshTrial() {
  trialSection_->setVisible(trialColumn_.has_value());
  clearGrid(trialGrid_);
  if (!trialColumn_) return;
  trialHeading_->setText(QStringLiteral("Sur les données (colonne « %1 »)").arg(*trialColumn_));
  trialGrid_->addWidget(columnHeader(QStringLiteral("Ligne")), 0, 0);
  trialGrid_->addWidget(columnHeader(QStringLiteral("Valeur")), 0, 1);
  trialGrid_->addWidget(columnHeader(QStringLiteral("Sortie")), 0, 2);
  int r = 1;
  for (const TrialRow& row : trial_) {
    auto* number = new QLabel(QString::number(row.number));
    number->setObjectName(QStringLiteral("RowNumber"));
    trialGrid_->addWidget(number, r, 0, Qt::AlignTop);
    trialGrid_->addWidget(valueLabel(formatJsonValue(row.value), QStringLiteral("TrialValue")), r, 1,
                          Qt::AlignTop);
    QLabel* out = row.error ? valueLabel(QStringLiteral("✗ ") + *row.error, QStringLiteral("TrialError"))
                            : valueLabel(row.output ? formatTransformOutput(*row.output) : QString(),
                                         QStringLiteral("TrialOutput"));
    trialGrid_->addWidget(out, r, 2, Qt::AlignTop);
    ++r;
  }
  trialGrid_->setColumnStretch(0, 0);
  trialGrid_->setColumnStretch(1, 3);
  trialGrid_->setColumnStretch(2, 2);
}

void TransformEditor::refreshLogs() {
  logsSection_->setVisible(!logs_.isEmpty());
  if (logs_.isEmpty()) return;
  logsText_->setPlainText(logs_.join(QLatin1Char('\n')));
  // As tall as its lines, up to about twelve of them; longer logs scroll.
  logsText_->ensurePolished();
  const int lineHeight = QFontMetrics(logsText_->font()).lineSpacing();
  const int lines = std::min<int>(int(logs_.size()), 12);
  const QMargins frame = logsText_->contentsMargins();  // border and padding of the stylesheet
  const int chrome = 2 * int(logsText_->document()->documentMargin()) + frame.top() + frame.bottom() + 2;
  logsText_->setFixedHeight(lines * lineHeight + chrome);
}

}  // namespace kelvora
