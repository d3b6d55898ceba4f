/*
 * Drives a DataView the way a user would and checks what its widgets then show and what the
 * workspace then holds. A test puts a parsed text into the workspace and notifies the change, the
 * view refreshes from it, and the test finds widgets by object name to read, click or edit them.
 * Edits travel the other way, from widget to workspace, and are checked on both sides. The view is
 * mostly not shown on screen, so visibility is asked relative to it, and signals that Qt keeps for
 * real user input are emitted by hand. Work the view puts off needs its events run before it can
 * be checked.
 */
#include "interface/data/views/data_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/views/histogram.h"
#include "interface/data/views/split_bar.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/workspace/data_actions.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// Record, profiles and table all come from the same text and are in place before the single
// notify, so a listener refreshing on it does not meet a new table beside old profiles. The
// encoding is not set here; tests that depend on given roles write the fields afterwards and
// notify Encoding.
void install(Workspace& ws, const QString& text, const QString& name = QStringLiteral("t.csv")) {
  auto table = std::make_shared<Table>(parseDataFile(text, name));
  writable(ws).dataset() = std::make_shared<DatasetRecord>(makeDatasetRecord(text, name, table->format));
  writable(ws).profiles() = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
  writable(ws).table() = table;
  ws.notify(WorkspaceChange::Dataset);
}

// x counts from 1, so a cell's value tells which row of the whole table it came from, whatever
// page it is on. y runs 1, 2, 0 and repeats, which gives three distinct values.
QString numberedRows(int n) {
  QString text = QStringLiteral("x,y\n");
  for (int i = 1; i <= n; ++i) text += QStringLiteral("%1,%2\n").arg(i).arg(i % 3);
  return text;
}

// Both names are read as UTF-8, and the role is given by its stored name, such as "input" or
// "target", not by the French caption shown in the lists. The remaining members keep their
// defaults.
FieldSpec field(const char* column, const char* role) {
  FieldSpec f;
  f.column = QString::fromUtf8(column);
  f.role = parseFieldRole(QString::fromUtf8(role)).value();
  return f;
}

// Searches the whole tree below root and gives the first match, so it suits names that occur once.
// Widgets repeated per column, such as ColumnButton, are fetched with findChildren instead.
// ASSERT_NE cannot be used in a function returning a value, so a widget not found is reported by
// name and null still goes back to the caller.
template <class T>
T* child(QWidget& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The row counts from the top of the page on display, and column 0 holds the row numbers, so the
// table's own column c is found at c + 1.
QString cellText(QTableView* table, int row, int column) {
  return table->model()->index(row, column).data().toString();
}

// The view is declared last because it is built on ws and ui: members are constructed in this
// order and destroyed in reverse, so both outlive it. GoogleTest makes a new fixture for each
// test, so no state passes from one to the next.
class DataViewTest : public ::testing::Test {
 protected:
  Workspace ws;
  UiState ui;
  DataView view{ws, ui};
};

}  // namespace

TEST_F(DataViewTest, EmptyStateShowsTheImportError) {
  writable(ws).importError() = QStringLiteral("Fichier vide.");
  ws.notify(WorkspaceChange::ImportError);
  auto* error = child<QLabel>(view, "ImportError");
  EXPECT_EQ(error->text(), QStringLiteral("Fichier vide."));
  // isVisible() would be false for any child here, since the view itself was not shown; isHidden()
  // tells whether the label was hidden on its own account.
  EXPECT_FALSE(error->isHidden());
}

// 120 rows at 50 a page make pages of 50, 50 and 20, so the last one starts at row 101 and its
// last line, index 19, is row 120.
TEST_F(DataViewTest, HundredTwentyRowsMakeThreePages) {
  install(ws, numberedRows(120));
  auto* previous = child<QPushButton>(view, "PreviousPage");
  auto* next = child<QPushButton>(view, "NextPage");
  auto* label = child<QLabel>(view, "PageLabel");
  auto* table = child<QTableView>(view, "PreviewTable");
  EXPECT_EQ(label->text(), QStringLiteral("page 1 / 3"));
  EXPECT_FALSE(previous->isEnabled());
  QTest::mouseClick(next, Qt::LeftButton);
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(label->text(), QStringLiteral("page 3 / 3"));
  EXPECT_FALSE(next->isEnabled());
  ASSERT_EQ(table->model()->rowCount(), 20);
  EXPECT_EQ(cellText(table, 0, 0), QStringLiteral("101"));
  EXPECT_EQ(cellText(table, 19, 0), QStringLiteral("120"));
  // Column 0 holds the row number and column 1 the value of x. They agree because x counts the
  // rows, which shows that the numbering runs over the whole table and not per page.
  EXPECT_EQ(cellText(table, 19, 1), QStringLiteral("120"));
  // A new table starts again on its first page.
  install(ws, numberedRows(60));
  EXPECT_EQ(label->text(), QStringLiteral("page 1 / 2"));
  EXPECT_EQ(cellText(table, 0, 0), QStringLiteral("1"));
}

TEST_F(DataViewTest, AValueOfMegabytesIsShownByABoundedPrefix) {
  // One value of 8 MiB, the column's top value, and a column named by 1 MiB: every text the
  // view draws or gives as a tooltip is a short prefix of it.
  const QString huge(8 << 20, QLatin1Char('x'));
  const QString name(1 << 20, QLatin1Char('n'));
  // The value is repeated on two rows so that it becomes the column's most frequent one and also
  // reaches the places that show top values.
  install(ws, name + QStringLiteral("\n") + huge + QStringLiteral("\n") + huge + QStringLiteral("\n"),
          QStringLiteral("t.csv"));
  auto* table = child<QTableView>(view, "PreviewTable");
  const QAbstractItemModel* model = table->model();
  const QString tip = model->index(0, 1).data(Qt::ToolTipRole).toString();
  // The ellipsis counts within the limit: kShownTextUnits - 1 characters and the mark make
  // kShownTextUnits. The header below follows the same rule with 79 and one, 80 in total.
  EXPECT_EQ(tip, QString(kShownTextUnits - 1, QLatin1Char('x')) + QStringLiteral("…"));
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(),
            QString(79, QLatin1Char('n')) + QStringLiteral("…"));
  for (const QLabel* label : view.findChildren<QLabel*>()) {
    // A label may put words around the shortened value, so the bound is a few times the limit
    // rather than an exact length. It still lies far below the megabytes put in.
    EXPECT_LE(label->text().size(), 4 * kShownTextUnits) << label->objectName().toStdString();
    EXPECT_LE(label->toolTip().size(), 4 * kShownTextUnits) << label->objectName().toStdString();
  }
  // Buttons and lists carry tooltips too, so this pass takes every widget below the view, not just
  // the labels.
  for (const QWidget* w : view.findChildren<QWidget*>())
    EXPECT_LE(w->toolTip().size(), 4 * kShownTextUnits) << w->metaObject()->className();
}

TEST_F(DataViewTest, PreviewCellsShowMissingAndLongValues) {
  // 100 characters are too many for a cell, which shows 79 and an ellipsis, yet few enough for the
  // tooltip to give the value whole.
  const QString longText(100, QLatin1Char('a'));
  // A key absent from a record is a missing cell; "NA" is a text read as missing.
  install(ws, QStringLiteral("{\"n\": 1, \"t\": \"%1\"}\n{\"t\": \"NA\"}\n").arg(longText),
          QStringLiteral("t.jsonl"));
  auto* table = child<QTableView>(view, "PreviewTable");
  const QAbstractItemModel* model = table->model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("#"));
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("t"));
  EXPECT_EQ(cellText(table, 0, 2), QString(79, QLatin1Char('a')) + QStringLiteral("…"));
  EXPECT_EQ(model->index(0, 2).data(Qt::ToolTipRole).toString(), longText);
  EXPECT_EQ(cellText(table, 1, 1), QStringLiteral("∅"));
  EXPECT_TRUE(model->index(1, 1).data(Qt::FontRole).value<QFont>().italic());
  // The text keeps its own spelling in the preview although it is read as missing; the ∅ sign is
  // for a cell with no value at all.
  EXPECT_EQ(cellText(table, 1, 2), QStringLiteral("NA"));
}

TEST_F(DataViewTest, ColumnChosenInTheListOrTheHeaderIsShownAndShaded) {
  install(ws, QStringLiteral("a,b,c\n1,x,2\n3,y,4\n"));
  auto* table = child<QTableView>(view, "PreviewTable");
  auto* heading = child<QLabel>(view, "ColumnHeading");
  const auto buttons = view.findChildren<QPushButton*>(QStringLiteral("ColumnButton"));
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(heading->text(), QStringLiteral("a"));
  EXPECT_TRUE(buttons[0]->isChecked());
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(heading->text(), QStringLiteral("b"));
  EXPECT_FALSE(buttons[0]->isChecked());
  EXPECT_TRUE(buttons[1]->isChecked());
  // Column b has index 1 in the table but 2 in the model, after the row numbers. Model column 1 is
  // a, which must have lost its shading.
  EXPECT_TRUE(table->model()->index(0, 2).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(table->model()->index(0, 1).data(Qt::BackgroundRole).isValid());
  EXPECT_TRUE(table->model()->headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  // Emitting the header's signal stands in for a click on it. Section 3 is column c, again one
  // further than its index in the table.
  emit table->horizontalHeader()->sectionClicked(3);
  EXPECT_EQ(heading->text(), QStringLiteral("c"));
  EXPECT_TRUE(buttons[2]->isChecked());
  emit table->horizontalHeader()->sectionClicked(0);  // the row numbers are no column
  EXPECT_EQ(heading->text(), QStringLiteral("c"));
}

TEST_F(DataViewTest, ProportionsAreClampedAndTheBarUsesTheirSum) {
  install(ws, numberedRows(10));
  auto* train = child<QSpinBox>(view, "TrainProportion");
  // QSpinBox pulls a value below its minimum up to it, so 2 becomes 5 and the workspace receives
  // 0.05.
  train->setValue(2);
  EXPECT_DOUBLE_EQ(ws.split().train, 0.05);
  EXPECT_EQ(train->value(), 5);
  EXPECT_TRUE(ws.project().dirty);
  // Out of bounds again: the workspace does not move, the entry is put back.
  train->setValue(3);
  EXPECT_EQ(train->value(), 5);
  // Validation and test take 0 to 90 (the action's own bound, 0.95, is tested with it).
  child<QSpinBox>(view, "TestProportion")->setValue(99);
  // The entry stops at its maximum of 90, which is stored as the fraction 0.9.
  EXPECT_DOUBLE_EQ(ws.split().test, 0.9);
  ws.edit(WorkspaceChange::Split, [&] {
    writable(ws).split().train = 0.7;
    writable(ws).split().validation = 0.15;
    writable(ws).split().test = 0.3;
  });
  // The three proportions add up to 1.15, and the bar divides by that sum: 0.7 / 1.15 is 60.9 %,
  // 0.15 / 1.15 is 13.0 % and 0.3 / 1.15 is 26.1 %, rounded to 61, 13 and 26.
  EXPECT_EQ(child<SplitBar>(view, "SplitBar")->segmentTexts(),
            (QStringList{QStringLiteral("Entraînement 61 %"), QStringLiteral("Validation 13 %"),
                         QStringLiteral("Test 26 %")}));
}

TEST_F(DataViewTest, SeedEntryStaysANumber) {
  install(ws, numberedRows(10));
  auto* seed = child<QLineEdit>(view, "SeedInput");
  for (const QString& entry : {QStringLiteral(""), QStringLiteral("abc")}) {
    seed->setText(entry);
    // QLineEdit emits editingFinished on Enter or loss of focus, not on setText, so the test sends
    // it to have the entry taken.
    emit seed->editingFinished();
    EXPECT_DOUBLE_EQ(ws.split().seed, 1234);
    EXPECT_EQ(seed->text(), QStringLiteral("1234"));
    // Put back with a word, never silently.
    EXPECT_TRUE(seed->property("refused").toBool());
    EXPECT_EQ(seed->toolTip(), entry.isEmpty()
                                   ? QStringLiteral("Champ vide refusé : la graine est un nombre.")
                                   : QStringLiteral("« abc » refusé : la graine est un nombre."));
  }
  seed->setText(QStringLiteral("42"));
  emit seed->editingFinished();
  EXPECT_DOUBLE_EQ(ws.split().seed, 42);
  // An accepted number also clears the mark left by the refusals before it.
  EXPECT_FALSE(seed->property("refused").toBool());
}

TEST_F(DataViewTest, MissingAndInvalidBadges) {
  // Fifteen values: NA, - and ? are the three missing ones, abc and xyz the two invalid ones, and
  // the other ten are numbers. The column has to count as one of numbers for the two words to be
  // invalid rather than ordinary text.
  install(ws, QStringLiteral("v\n1\nNA\n-\n?\nabc\nxyz\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
  auto* columns = child<QWidget>(view, "ColumnList");
  const auto missing = columns->findChildren<QLabel*>(QStringLiteral("MissingBadge"));
  const auto invalid = columns->findChildren<QLabel*>(QStringLiteral("InvalidBadge"));
  // The sizes are asserted before front() is called, which must not be done on an empty list.
  ASSERT_EQ(missing.size(), 1);
  ASSERT_EQ(invalid.size(), 1);
  EXPECT_EQ(missing.front()->text(), QStringLiteral("3 ∅"));
  EXPECT_EQ(invalid.front()->text(), QStringLiteral("2 !"));
  EXPECT_EQ(missing.front()->toolTip(), QStringLiteral("3 valeur(s) manquante(s)"));
}

TEST_F(DataViewTest, TargetListAndAutoencoder) {
  install(ws, QStringLiteral("a,b,classe\n1,2,x\n3,4,y\n"));
  writable(ws).encoding().fields = {field("a", "input"), field("b", "input"), field("classe", "target")};
  ws.notify(WorkspaceChange::Encoding);
  auto* target = child<QComboBox>(view, "TargetList");
  // isVisibleTo() asks whether the list would be visible if the view were, which works without
  // showing the view.
  EXPECT_TRUE(target->isVisibleTo(&view));
  EXPECT_EQ(target->currentText(), QStringLiteral("classe"));
  EXPECT_EQ(child<QLabel>(view, "TargetNote")->text(),
            QStringLiteral("Chaque valeur distincte de « classe » deviendra une classe (2 valeurs)."));
  // "- choisir -" turns the current target column to ignored.
  target->setCurrentIndex(0);
  // Setting the index from code does not emit activated, which QComboBox keeps for a choice made
  // by the user, so the signal is sent as well.
  emit target->activated(0);
  EXPECT_EQ(columnRole(ws, 2), FieldRole::ignore);
  EXPECT_EQ(child<QLabel>(view, "TargetNote")->text(),
            QStringLiteral("⚠ Une tâche supervisée a besoin d’une cible."));
  // Another column picked in the list becomes the target.
  emit target->activated(1);
  // Entry 0 is "- choisir -", so entry 1 is column 0. The list was not moved to it beforehand: the
  // index carried by the signal has to be enough.
  EXPECT_EQ(columnRole(ws, 0), FieldRole::target);
  // The autoencoder has no target list and no "Cible" choice.
  QPushButton* autoencoder = nullptr;
  // The task buttons share one object name and are told apart by their "task" property, which
  // holds up when captions change.
  for (QPushButton* b : view.findChildren<QPushButton*>(QStringLiteral("TaskButton")))
    if (b->property("task") == QStringLiteral("autoencoder")) autoencoder = b;
  ASSERT_NE(autoencoder, nullptr);
  QTest::mouseClick(autoencoder, Qt::LeftButton);
  EXPECT_EQ(ws.encoding().task, Task::autoencoder);
  EXPECT_TRUE(autoencoder->isChecked());
  EXPECT_FALSE(target->isVisibleTo(&view));
  const auto roleLists = view.findChildren<QComboBox*>(QStringLiteral("RoleList"));
  ASSERT_EQ(roleLists.size(), 3);
  // findText() gives -1 when no entry has the text, so the choice must be gone from the lists and
  // not merely disabled.
  for (QComboBox* roles : roleLists) EXPECT_EQ(roles->findText(QStringLiteral("Cible")), -1);
}

// The note under the target list takes the colour of what it says, each time it changes.
TEST_F(DataViewTest, TargetNoteTakesTheColourOfItsRole) {
  applyTheme(Theme::sombre);
  install(ws, QStringLiteral("a,b,classe\n1,2,x\n3,4,y\n"));
  writable(ws).encoding().fields = {field("a", "input"), field("b", "input"), field("classe", "target")};
  ws.notify(WorkspaceChange::Encoding);
  // Qt polishes widgets when they are first shown, and that is when an application style sheet
  // reaches their palettes; the colours are read from there.
  view.show();
  auto* note = child<QLabel>(view, "TargetNote");
  auto* target = child<QComboBox>(view, "TargetList");
  // The palette is read again at each call, since the colour changes while the label stays the
  // same.
  const auto colour = [note] { return note->palette().color(QPalette::WindowText); };
  EXPECT_EQ(colour(), themeColor(Token::Muted));
  target->setCurrentIndex(0);
  emit target->activated(0);
  EXPECT_EQ(colour(), themeColor(Token::Warn));
  // Entry 3 is column 2, classe, counting the "- choisir -" entry at the top. Having a target
  // again must bring the quiet colour back.
  emit target->activated(3);
  EXPECT_EQ(columnRole(ws, 2), FieldRole::target);
  EXPECT_EQ(colour(), themeColor(Token::Muted));
  // The style sheet belongs to the application and would outlast this fixture, so it is emptied
  // for the tests that follow.
  qApp->setStyleSheet(QString());
}

TEST_F(DataViewTest, RoleListChangesTheColumnsRole) {
  install(ws, QStringLiteral("a,b\n1,x\n2,y\n"));
  writable(ws).encoding().fields = {field("a", "input"), field("b", "target")};
  ws.notify(WorkspaceChange::Encoding);
  // value(0) gives null on an empty list where [0] would be out of bounds, and the assertion below
  // then reports it.
  QComboBox* roles = view.findChildren<QComboBox*>(QStringLiteral("RoleList")).value(0);
  ASSERT_NE(roles, nullptr);
  EXPECT_EQ(roles->currentText(), QStringLiteral("Entrée"));
  // The entry is looked up by its stored role name, so the test does not depend on its position or
  // its French caption.
  const int ignored = roles->findData(QStringLiteral("ignore"));
  roles->setCurrentIndex(ignored);
  emit roles->activated(ignored);
  EXPECT_EQ(columnRole(ws, 0), FieldRole::ignore);
  // The list is drawn again from the plan.
  EXPECT_EQ(view.findChildren<QComboBox*>(QStringLiteral("RoleList")).value(0)->currentText(),
            QStringLiteral("Ignorée"));
}

TEST_F(DataViewTest, EachProportionEntryKeepsItsOwnRange) {
  install(ws, numberedRows(10));
  const struct {
    const char* entry;
    // A pointer to member lets one loop check three different proportions of the same settings.
    double SplitSettings::*member;
    int lowest, highest;
  } cases[] = {{"TrainProportion", &SplitSettings::train, 5, 95},
               {"ValidationProportion", &SplitSettings::validation, 0, 90},
               {"TestProportion", &SplitSettings::test, 0, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    auto* spin = child<QSpinBox>(view, c.entry);
    EXPECT_EQ(spin->minimum(), c.lowest);
    EXPECT_EQ(spin->maximum(), c.highest);
    // Five above the maximum must be held to it: 100 becomes 95 for training, and 95 becomes 90
    // for the other two.
    spin->setValue(c.highest + 5);  // 95 in "Validation (%)" is not taken
    EXPECT_EQ(spin->value(), c.highest);
    EXPECT_DOUBLE_EQ(ws.split().*c.member, c.highest / 100.0);
  }
  // A proportion stored outside an entry's range (an older project) is shown as it is.
  ws.edit(WorkspaceChange::Split, [&] { writable(ws).split().test = 0.95; });
  // QSpinBox holds setValue to its maximum, so showing 95 takes a maximum above the 90 checked in
  // the loop: the entry has to make room for a stored value.
  EXPECT_EQ(child<QSpinBox>(view, "TestProportion")->value(), 95);
}

TEST_F(DataViewTest, ClassesFromANumberColumnWithManyValuesAreSaidBesideTheTarget) {
  QString text = QStringLiteral("age,groupe\n");
  // Ages run from 18 to 82, which gives 65 distinct numbers, while groupe has three. The note must
  // tell a number column with many classes from one with few.
  for (int i = 0; i < 65; ++i) text += QStringLiteral("%1,%2\n").arg(18 + i).arg(i % 3);
  install(ws, text);
  auto* note = child<QLabel>(view, "ManyClassesNote");
  const struct {
    const char* target;
    Task task;
    bool said;
  } cases[] = {{"age", Task::classification, true},
               {"groupe", Task::classification, false},
               {"age", Task::regression, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::string(taskName(c.task)));
    writable(ws).encoding().task = c.task;
    writable(ws).encoding().fields = {field(c.target, "target")};
    ws.notify(WorkspaceChange::Encoding);
    EXPECT_EQ(note->isVisibleTo(&view), c.said);
  }
  // The last case left the task on regression, where the note is hidden, so classification is set
  // again before its text is read.
  writable(ws).encoding().task = Task::classification;
  writable(ws).encoding().fields = {field("age", "target")};
  ws.notify(WorkspaceChange::Encoding);
  EXPECT_EQ(note->text(),
            QStringLiteral("« age » contient des nombres : cela fait 65 classes, une par valeur. "
                           "Pour prédire un nombre, choisissez plutôt « Estimer un nombre »."));
}

TEST_F(DataViewTest, CountsReadTheSameInBadgesAndFigures) {
  // 1 836 missing cells: the badge and the figure both group the digits.
  QString text = QStringLiteral("v\n");
  // Rows 0 to 1835 are missing and the last 164 hold numbers, which puts the missing count above a
  // thousand, where grouping shows.
  for (int i = 0; i < 2000; ++i) text += i < 1836 ? QStringLiteral("NA\n") : QStringLiteral("%1\n").arg(i);
  install(ws, text);
  const auto missing =
      child<QWidget>(view, "ColumnList")->findChildren<QLabel*>(QStringLiteral("MissingBadge"));
  ASSERT_EQ(missing.size(), 1);
  // The separator is a narrow no-break space, written as an escape because on screen it can hardly
  // be told from a plain one.
  const QString grouped = QStringLiteral("1\u202F836");
  EXPECT_EQ(missing.front()->text(), grouped + QStringLiteral(" ∅"));
  EXPECT_EQ(missing.front()->toolTip(), grouped + QStringLiteral(" valeur(s) manquante(s)"));
  // The figure is searched by its exact text among the labels of the detail panel, so a longer
  // sentence containing the number would not count.
  bool figureFound = false;
  for (QLabel* label : child<QWidget>(view, "ColumnDetail")->findChildren<QLabel*>())
    figureFound = figureFound || label->text() == grouped;
  EXPECT_TRUE(figureFound);
}

TEST_F(DataViewTest, DistinctOfNumberListsSaysItCountsLengths) {
  QString text;
  // The 60 lists all differ, but each has three elements. Counting distinct values here gives a
  // single length, and the caption must say so.
  for (int i = 0; i < 60; ++i) text += QStringLiteral("{\"v\": [%1, %2, 3]}\n").arg(i).arg(i * 2);
  install(ws, text, QStringLiteral("t.jsonl"));
  QStringList texts;
  for (QLabel* label : child<QWidget>(view, "ColumnDetail")->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("longueur(s) de liste")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Listes de nombres, de longueur 3.")));
}

// A new table reuses the rows already made for its columns, filled anew: names, kinds,
// badges and roles are those of the new table, and the rows beyond its columns are gone.
TEST_F(DataViewTest, ANewTableReusesTheColumnRowsAndShowsOnlyItsOwn) {
  install(ws, QStringLiteral("a,b,c\n1,x,2\nNA,y,4\n5,z,6\n"));
  auto* columns = child<QWidget>(view, "ColumnList");
  const auto first = columns->findChildren<QPushButton*>(QStringLiteral("ColumnButton"));
  ASSERT_EQ(first.size(), 3);
  ASSERT_EQ(columns->findChildren<QLabel*>(QStringLiteral("MissingBadge")).size(), 1);
  // Column b is chosen so that the check on the new table means something: its first column has to
  // take the selection back.
  QTest::mouseClick(first[1], Qt::LeftButton);
  // A QPointer turns null when its widget is deleted, so the comparison below fails if the row was
  // made anew, even if a new button got the same address.
  const QPointer<QPushButton> kept(first[0]);
  install(ws, QStringLiteral("poids,espece\n1,x\n2,y\n3,z\n"), QStringLiteral("u.csv"));
  // Widgets given to deleteLater() remain children until their deferred deletion is handled, and
  // findChildren would still count them. No event loop runs here, so those events are sent
  // explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto second = columns->findChildren<QPushButton*>(QStringLiteral("ColumnButton"));
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(second[0], kept.data());
  EXPECT_EQ(second[0]->accessibleName(), QStringLiteral("poids"));
  EXPECT_EQ(second[1]->accessibleName(), QStringLiteral("espece"));
  EXPECT_TRUE(second[0]->isChecked());  // the new table starts on its first column
  EXPECT_FALSE(second[1]->isChecked());
  EXPECT_TRUE(columns->findChildren<QLabel*>(QStringLiteral("MissingBadge")).isEmpty());
  const auto roleLists = columns->findChildren<QComboBox*>(QStringLiteral("RoleList"));
  ASSERT_EQ(roleLists.size(), 2);
  EXPECT_EQ(roleLists[1]->accessibleName(), QStringLiteral("Rôle de espece"));
  // The shown role is compared with the one columnRole gives for the new table, so a role left
  // over from the former column b would be caught.
  EXPECT_EQ(roleLists[1]->currentData().toString(), fieldRoleName(columnRole(ws, 1)));
  EXPECT_EQ(child<QLabel>(view, "ColumnHeading")->text(), QStringLiteral("poids"));
}

// The histogram of the chosen column is read on the next turn of the event loop, keeping its
// height meanwhile; a text column chosen before then leaves it unread.
TEST_F(DataViewTest, TheHistogramIsReadOnTheNextTurnAtItsHeight) {
  install(ws, QStringLiteral("x,t\n1,a\n2,b\n3,c\n4,d\n"));
  auto* histogram = child<Histogram>(view, "ColumnHistogram");
  EXPECT_TRUE(histogram->isPending());
  // The height is taken while the bins are still unread, to be compared once they are there: a
  // difference would make the panel jump.
  const int height = histogram->sizeHint().height();
  QCoreApplication::processEvents();
  EXPECT_FALSE(histogram->isPending());
  ASSERT_FALSE(histogram->bins().counts.empty());
  EXPECT_EQ(histogram->bins().min, 1);
  EXPECT_EQ(histogram->bins().max, 4);
  EXPECT_EQ(histogram->sizeHint().height(), height);

  install(ws, QStringLiteral("x,t\n5,a\n6,b\n"), QStringLiteral("u.csv"));
  const auto buttons = view.findChildren<QPushButton*>(QStringLiteral("ColumnButton"));
  ASSERT_EQ(buttons.size(), 2);
  // The click comes before any events are run, so the reading asked for by the new table's column
  // x is still waiting when the text column replaces it.
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(histogram->isVisibleTo(&view));
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  QCoreApplication::processEvents();
  // The bounds must be those of the new table, 5 and 6; 1 and 4 would be bins kept from the first
  // one.
  EXPECT_EQ(histogram->bins().min, 5);
  EXPECT_EQ(histogram->bins().max, 6);
}

// Another column, or a new table, fills the figures already there when they have the same
// captions; what they say is the new column's.
TEST_F(DataViewTest, FiguresOfTheSameCaptionsAreFilledWhereTheyStand) {
  install(ws, QStringLiteral("x,y\n1,10\n2,NA\n3,30\n"));
  auto* detail = child<QWidget>(view, "ColumnDetail");
  const auto captionOf = [&](const QString& text) -> QPointer<QLabel> {
    // Labels awaiting deletion are removed first, so a caption from a former row of figures cannot
    // be found by mistake.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLabel* label : detail->findChildren<QLabel*>())
      if (label->text() == text) return label;
    return nullptr;
  };
  const QPointer<QLabel> median = captionOf(QStringLiteral("Médiane"));
  ASSERT_FALSE(median.isNull());
  const auto valueBeside = [](QLabel* caption) {
    // Caption and value are the first and second direct child of the same parent, so a change in
    // the order they are created would break this.
    return caption->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).value(1)->text();
  };
  EXPECT_EQ(valueBeside(median), QStringLiteral("2"));
  QTest::mouseClick(view.findChildren<QPushButton*>(QStringLiteral("ColumnButton"))[1], Qt::LeftButton);
  // The same pointer means the same label: the row was filled anew and not rebuilt when column y
  // was chosen.
  EXPECT_EQ(captionOf(QStringLiteral("Médiane")), median);
  // The missing cell takes no part: the median of 10 and 30 is 20.
  EXPECT_EQ(valueBeside(median), QStringLiteral("20"));
  const QPointer<QLabel> missing = captionOf(QStringLiteral("Manquantes"));
  ASSERT_FALSE(missing.isNull());
  EXPECT_EQ(valueBeside(missing), QStringLiteral("1"));
  // The style of the figure follows its value: one missing cell makes it "warn", and none, as in
  // the text column further down, makes it "plain".
  EXPECT_EQ(missing->parentWidget()->property("figure").toString(), QStringLiteral("warn"));
  // A text column has no numeric figures: its row of figures is made anew.
  install(ws, QStringLiteral("t\na\nb\n"), QStringLiteral("u.csv"));
  // "Invalides" goes with number columns, so finding it here would mean that the former row of
  // figures was kept.
  EXPECT_TRUE(captionOf(QStringLiteral("Invalides")).isNull());
  const QPointer<QLabel> none = captionOf(QStringLiteral("Manquantes"));
  ASSERT_FALSE(none.isNull());
  EXPECT_EQ(valueBeside(none), QStringLiteral("0"));
  EXPECT_EQ(none->parentWidget()->property("figure").toString(), QStringLiteral("plain"));
}
