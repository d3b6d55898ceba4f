/*
 * Draws the table of tests and reports what is typed or clicked in it, without changing a test
 * itself. showTests compares the ids it is given with those on screen: the same list only has its
 * texts brought up to date, another one is rebuilt through addTestRow and showResults. The fields
 * and the result cells are kept by test id, and the order of shownTestIds_ gives the grid rows,
 * from row 1 under the headers. Edits and clicks leave as signals, and the new state comes back
 * through showTests and showResults.
 */
#include "interface/encoding/views/transform_tests_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/encoding/transform_value_text.h"
#include "interface/encoding/views/transform_editor_parts.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// Indexed by the same 0 to 2 as the grid columns, the edit array and the field number of
// testEdited; the order has to stay the same in all of them.
const char* const kFieldNames[3] = {"Valeur (JSON)", "Ligne (JSON)", "Attendu (JSON)"};

}  // namespace

TransformTestsPanel::TransformTestsPanel(QWidget* parent) : QWidget(parent) {
  auto* testsSection = new QVBoxLayout(this);
  testsSection->setContentsMargins(0, 0, 0, 0);
  testsSection->setSpacing(8);
  auto* testsHead = new QHBoxLayout;
  testsHead->setSpacing(8);
  auto* testsTitle = new QLabel(QStringLiteral("Tests : entrée → sortie attendue"));
  testsTitle->setObjectName(QStringLiteral("SectionTitle"));
  testsTitle->setWordWrap(true);
  testsHead->addWidget(testsTitle, 1);
  emptyTestButton_ = makeButton(QStringLiteral("Test vide"), ButtonKind::ghost);
  setButtonIcon(emptyTestButton_, QStringLiteral("plus"));
  connect(emptyTestButton_, &QPushButton::clicked, this, &TransformTestsPanel::emptyTestRequested);
  testsHead->addWidget(emptyTestButton_);
  rowTestButton_ = makeButton(QStringLiteral("Depuis la ligne 1"), ButtonKind::ghost);
  setButtonIcon(rowTestButton_, QStringLiteral("plus"));
  connect(rowTestButton_, &QPushButton::clicked, this, &TransformTestsPanel::firstRowTestRequested);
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
}

void TransformTestsPanel::setAddingEnabled(bool empty, bool fromFirstRow) {
  emptyTestButton_->setEnabled(empty);
  rowTestButton_->setEnabled(fromFirstRow);
}

bool TransformTestsPanel::showTests(const std::vector<TransformTest>& tests,
                                    const QHash<QString, TransformTestResult>& results) {
  QStringList ids;
  for (const TransformTest& test : tests) ids << test.id;
  noTestsLabel_->setVisible(ids.isEmpty());
  testsCard_->setVisible(!ids.isEmpty());
  // The comparison covers order as well as content, so moving a test also rebuilds the table. On
  // this path the results are not drawn: the caller sees false and has to call showResults itself.
  if (ids == shownTestIds_) {
    for (const TransformTest& test : tests) {
      const auto& edits = testEdits_.value(test.id);
      const QString texts[3] = {test.value, test.row, test.expected};
      // Only a text that differs is set, because setText moves the cursor to the end. It does not
      // emit textEdited either, so an update from here is not sent back as an edit.
      for (int k = 0; k < 3; ++k)
        if (edits[k]->text() != texts[k]) {
          edits[k]->setText(texts[k]);
          edits[k]->setCursorPosition(0);  // a narrow field shows the start of its JSON
        }
    }
    return false;
  }
  clearEditorGrid(testsGrid_);
  // Both maps point to widgets that clearEditorGrid has just scheduled for deletion, so they are
  // emptied before new rows are added.
  testEdits_.clear();
  obtainedCells_.clear();
  // Set before showResults runs below, which takes the ids and their row numbers from this list.
  shownTestIds_ = ids;
  if (ids.isEmpty()) return true;
  const QString headers[4] = {QString::fromUtf8(kFieldNames[0]), QString::fromUtf8(kFieldNames[1]),
                              QString::fromUtf8(kFieldNames[2]), QStringLiteral("Obtenu")};
  for (int k = 0; k < 4; ++k) testsGrid_->addWidget(editorColumnHeader(headers[k]), 0, k);
  int r = 1;
  for (const TransformTest& test : tests) addTestRow(test, r++);
  for (int k = 0; k < 3; ++k) testsGrid_->setColumnStretch(k, 3);
  testsGrid_->setColumnStretch(3, 4);
  // Outputs are short lists: keep them on one line when the column narrows.
  testsGrid_->setColumnMinimumWidth(3, 150);
  showResults(results);
  return true;
}

// The test's three fields and its remove button, on row `r` of the table.
void TransformTestsPanel::addTestRow(const TransformTest& test, int r) {
  // Copied for the lambdas below, which outlive the reference to the caller's test.
  const QString id = test.id;
  const QString texts[3] = {test.value, test.row, test.expected};
  std::array<QLineEdit*, 3> edits{};
  for (int k = 0; k < 3; ++k) {
    auto* edit = new QLineEdit(texts[k]);
    edit->setCursorPosition(0);
    styleAs(edit, StyleFlag::code);
    edit->setAccessibleName(QStringLiteral("%1, test %2").arg(QString::fromUtf8(kFieldNames[k])).arg(r));
    edit->setMinimumWidth(80);
    // textEdited fires for the user's typing only, unlike textChanged, which setText would set off
    // too.
    connect(edit, &QLineEdit::textEdited, this,
            [this, id, k](const QString& text) { emit testEdited(id, k, text); });
    testsGrid_->addWidget(edit, r, k, Qt::AlignTop);
    edits[std::size_t(k)] = edit;
  }
  testEdits_.insert(id, edits);
  auto* remove = makeButton(QString(), ButtonKind::icon);
  setButtonIcon(remove, QStringLiteral("trash"));
  remove->setToolTip(QStringLiteral("Supprimer ce test"));
  remove->setAccessibleName(QStringLiteral("Supprimer ce test"));
  connect(remove, &QPushButton::clicked, this, [this, id] { emit removeRequested(id); });
  // Column 4 has no header: the four headers cover columns 0 to 3, and column 3 is left for
  // showResults to fill.
  testsGrid_->addWidget(remove, r, 4, Qt::AlignTop);
}

// A null result gives the "not run yet" text. Otherwise there is a badge with a text beside it:
// the message for an error, the output for a pass or a fail. A fail also gets its message on a
// second line below.
QWidget* TransformTestsPanel::makeObtainedCell(const TransformTestResult* result) {
  auto* cell = new QWidget;
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(3);
  if (!result) {
    auto* pending = new QLabel(QStringLiteral("pas encore lancé"));
    pending->setObjectName(QStringLiteral("TestPending"));
    layout->addWidget(pending);
    return cell;
  }
  const bool pass = result->status == TransformTestStatus::pass;
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* badge = new QLabel(pass ? QStringLiteral("✓") : QStringLiteral("✗"));
  styleAs(badge, pass ? BadgeStyle::ok : BadgeStyle::bad);
  badge->setObjectName(QStringLiteral("ResultBadge"));
  badge->setAccessibleName(pass ? QStringLiteral("Conforme") : QStringLiteral("Non conforme"));
  line->addWidget(badge, 0, Qt::AlignTop);
  QLabel* text = nullptr;
  if (result->status == TransformTestStatus::error) {
    text = editorValueLabel(result->message, QStringLiteral("TestError"));
  } else {
    text = editorValueLabel(result->output ? formatTransformOutput(*result->output) : QString(),
                            QStringLiteral("TestOutput"));
  }
  line->addWidget(text, 1);
  layout->addLayout(line);
  if (result->status == TransformTestStatus::fail)
    layout->addWidget(editorValueLabel(result->message, QStringLiteral("TestExpected")));
  return cell;
}

void TransformTestsPanel::showResults(const QHash<QString, TransformTestResult>& results) {
  int r = 1;
  for (const QString& id : shownTestIds_) {
    // take returns null right after a rebuild, when the map is empty, and there is then nothing to
    // remove.
    if (QWidget* old = obtainedCells_.take(id)) {
      // Taken out of the grid now, since the deletion comes later and the old cell would otherwise
      // share its place with the new one.
      testsGrid_->removeWidget(old);
      old->hide();
      old->deleteLater();
    }
    const auto found = results.constFind(id);
    // The pointer leads into the caller's hash; makeObtainedCell reads it during the call and
    // keeps no copy of it.
    QWidget* cell = makeObtainedCell(found == results.constEnd() ? nullptr : &*found);
    obtainedCells_.insert(id, cell);
    testsGrid_->addWidget(cell, r, 3, Qt::AlignTop);
    ++r;
  }
}

}  // namespace kelvora
