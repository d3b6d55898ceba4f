/*
 * Edits a working copy of one custom transform and runs its code in the sandbox, on its tests or
 * on the first rows of a column. setTransform loads the copy, and edited announces each change so
 * that the owner can store it and hand it back. A run passes through beginRun, which may refuse it
 * and clears the results it replaces, then an asynchronous client call, then endRun, which shows
 * the error and the logs. Callbacks compare their generation with runGeneration_ to drop the
 * results of an abandoned run. The refresh functions each redraw one part from the members.
 */
#include "interface/encoding/views/transform_editor.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "interface/encoding/new_transform.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/views/code_editor.h"
#include "interface/encoding/views/transform_output_panels.h"
#include "interface/encoding/views/transform_tests_panel.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The limit on the rows kept by setAssociatedColumn. The trial button's text spells out the same
// 8, so the two must change together.
constexpr std::size_t kTrialRows = 8;

}  // namespace

TransformEditor::TransformEditor(SandboxClient& client, QWidget* parent) : QWidget(parent), client_(client) {
  setObjectName(QStringLiteral("TransformEditor"));
  // Must come first: applyLocalStyle looks up icons created there, and refreshAll uses the widget
  // pointers it fills.
  buildLayout();
  // The client comes from outside and may be busy with a run that is not this editor's, so the
  // buttons follow its state as well as running_.
  connect(&client_, &SandboxClient::busyChanged, this, [this] { refreshButtons(); });
  applyLocalStyle();
  refreshAll();
}

TransformEditor::~TransformEditor() {
  // Cancels only for a run of this editor; otherwise the client might be working for someone else.
  if (running_) client_.cancel();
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
    // This also updates appliedTheme_, so further style changes under the same theme stop at the
    // condition above.
    applyLocalStyle();
    refreshButtonIcons(this);
  }
  QWidget::changeEvent(event);
}

void TransformEditor::setTransform(const CustomTransform& transform) {
  // The first transform counts as another one even if its id equals that of the
  // default-constructed member.
  const bool other = !shown_ || transform.id != transform_.id;
  if (other && running_) {
    // The pending run belongs to the transform that leaves: stop it rather than let its
    // results land on this one.
    ++runGeneration_;
    running_ = false;
    client_.cancel();
    // The raised generation keeps endRun from being reached for this run, so the end is announced
    // here; runFinished is not emitted.
    emit runningChanged(false);
  }
  transform_ = transform;
  shown_ = true;
  if (other) {
    resetLocalState();
    // The code as received belongs to its current version, so running it unedited leaves the
    // version alone.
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
  // Only the buttons depend on these values. A trial already shown keeps the column it ran on in
  // trialColumn_.
  refreshButtons();
}

void TransformEditor::setChainInput(const QString& text) {
  if (chainNoteText_->text() != text) chainNoteText_->setText(text);
  chainNote_->setVisible(!text.isEmpty());
}

// Clears the members without redrawing and leaves running_ and snapshot_ alone: setTransform stops
// the run before, then sets the snapshot and calls refreshAll.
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
  // Emitted last, with the display up to date, since the receiver may call setTransform back at
  // once.
  emit transformEdited(transform_);
}

// The pointer goes into the tests vector and holds only until that vector is changed or replaced.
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
    // Version 3 with edited code becomes 4; a second run without edits stays at 4, because the
    // snapshot now equals the code.
    ++transform_.version;
    snapshot_ = transform_.code;
    emit transformEdited(transform_);
  }
  running_ = true;
  error_.clear();
  // The results this run replaces go now, and with new code every result: a run that fails
  // (a syntax error) leaves none of an older run beside its error.
  if (tests || changed) {
    // A trial of unchanged code skips this and keeps the test results, which still describe that
    // code.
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

// Ends successful runs (empty error) and failed ones alike. The callers store and draw their
// results first, so they are in place when runFinished is emitted.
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
  // The empty check comes first because beginRun already changes state and clears results.
  if (transform_.tests.empty() || !beginRun(true)) return;
  const quint64 generation = ++runGeneration_;
  QStringList ids;
  // Tests can be added or removed while the run is pending, so each result is matched by position
  // with the ids as they were at the start.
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
  // Copied because setAssociatedColumn may change the column during the run; the trial must name
  // the one it ran on.
  const QString column = *column_;
  std::vector<SandboxItem> items = firstRows_;
  std::vector<Json> values;
  // The input values are kept for the display before the items are moved into the client.
  for (const SandboxItem& item : items) values.push_back(item.value);
  whenSettled(
      this, client_.run(transform_, std::move(items)),
      [this, generation, column, values](TransformRunResult result) {
        if (generation != runGeneration_) return;
        trial_.clear();
        // One line per input, even if fewer outputs come back: 8 inputs and 5 outputs give 8 rows,
        // the last three without an output.
        for (std::size_t i = 0; i < values.size(); ++i) {
          TransformTrialRow row;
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
  // running_ and the generation stay as they are, so the interrupted run still ends through its
  // own callback and endRun.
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
  // The test fields hold JSON text, so the cell and its row are written out as such. The expected
  // output starts at 0 and is not computed from the code.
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
  // The summary is left alone: it counts the last run as it took place.
  results_.remove(testId);
  refreshTests();
  edited();
}

// --- Display

void TransformEditor::refreshAll() {
  // Set only when different, because setText moves the cursor to the end of the field.
  if (nameEdit_->text() != transform_.name) nameEdit_->setText(transform_.name);
  code_->setText(transform_.code);
  refreshHeader();
  refreshButtons();
  refreshError();
  // When the rows were not rebuilt, their results must still be redrawn after the reset.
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
    // Age wins over success: 5 / 5 from earlier code is muted, not green.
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
  // Adding tests does not depend on a run being under way; a test from the first row also needs a
  // column and at least one row.
  testsPanel_->setAddingEnabled(shown_, shown_ && column_.has_value() && !firstRows_.empty());
  nameEdit_->setEnabled(shown_);
  code_->setEnabled(shown_);
}

void TransformEditor::refreshError() {
  errorBox_->setVisible(!error_.isEmpty());
  // The label reads rich text, so an angle bracket in the message would be taken for markup if it
  // were not escaped.
  errorLabel_->setText(QStringLiteral("<b>Erreur :</b> ") + error_.toHtmlEscaped());
}

bool TransformEditor::refreshTests() { return testsPanel_->showTests(transform_.tests, results_); }

void TransformEditor::refreshTestResults() { testsPanel_->showResults(results_); }

void TransformEditor::refreshTrial() { trialPanel_->showTrial(trialColumn_, trial_); }

void TransformEditor::refreshLogs() { logsPanel_->showLogs(logs_); }

}  // namespace kelvora
