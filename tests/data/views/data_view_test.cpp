#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/views/data_view.h"
#include "interface/data/views/split_bar.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "qt_printers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace kelvora;

namespace {

void install(Workspace& ws, const QString& text, const QString& name = QStringLiteral("t.csv")) {
  auto table = std::make_shared<Table>(parseDataFile(text, name));
  ws.dataset = std::make_shared<DatasetRecord>(makeDatasetRecord(text, name, table->format));
  ws.profiles = std::make_shared<std::vector<ColumnProfile>>(profileTable(*table));
  ws.table = table;
  ws.notify(WorkspaceChange::Dataset);
}

QString numberedRows(int n) {
  QString text = QStringLiteral("x,y\n");
  for (int i = 1; i <= n; ++i) text += QStringLiteral("%1,%2\n").arg(i).arg(i % 3);
  return text;
}

// A plan kept in a map, as the encoding side would keep it.
struct FakePlan {
  Task task = Task::classification;
  QMap<int, FieldRole> roles;
  PlanEditor editor(DataView& view) {
    PlanEditor e;
    e.task = [this] { return task; };
    e.setTask = [this](Task t) { task = t; };
    e.roleOf = [this](int c) { return roles.value(c, FieldRole::ignore); };
    e.setColumnRole = [this, &view](int c, FieldRole r) {
      if (r == FieldRole::target)
        for (auto it = roles.begin(); it != roles.end(); ++it)
          if (*it == FieldRole::target) *it = FieldRole::ignore;
      roles[c] = r;
      view.setPlanEditor(editor(view));
    };
    return e;
  }
};

}  // namespace

TEST(DataView, EmptyStateShowsTheImportError) {
  Workspace ws;
  UiState ui;
  DataView view(ws, ui);
  ws.importError = QStringLiteral("Fichier vide.");
  ws.notify(WorkspaceChange::ImportError);
  EXPECT_EQ(view.importErrorLabel()->text(), QStringLiteral("Fichier vide."));
  EXPECT_FALSE(view.importErrorLabel()->isHidden());
}

TEST(DataView, HundredTwentyRowsMakeThreePages) {
  Workspace ws;
  UiState ui;
  DataView view(ws, ui);
  install(ws, numberedRows(120));
  EXPECT_EQ(view.pageCount(), 3);
  EXPECT_FALSE(view.previousPageButton()->isEnabled());
  QTest::mouseClick(view.nextPageButton(), Qt::LeftButton);
  QTest::mouseClick(view.nextPageButton(), Qt::LeftButton);
  EXPECT_EQ(view.pageLabel()->text(), QStringLiteral("page 3 / 3"));
  EXPECT_FALSE(view.nextPageButton()->isEnabled());
  ASSERT_EQ(view.preview()->rowCount(), 20);
  EXPECT_EQ(view.preview()->item(0, 0)->text(), QStringLiteral("101"));
  EXPECT_EQ(view.preview()->item(19, 0)->text(), QStringLiteral("120"));
  EXPECT_EQ(view.preview()->item(19, 1)->text(), QStringLiteral("120"));
}

TEST(DataView, ProportionsAreClampedAndTheBarUsesTheirSum) {
  Workspace ws;
  UiState ui;
  DataView view(ws, ui);
  install(ws, numberedRows(10));
  view.trainInput()->setValue(2);
  EXPECT_DOUBLE_EQ(ws.split.train, 0.05);
  EXPECT_EQ(view.trainInput()->value(), 5);
  EXPECT_TRUE(ws.project.dirty);
  view.testInput()->setValue(99);
  EXPECT_DOUBLE_EQ(ws.split.test, 0.95);
  ws.edit(WorkspaceChange::Split, [&] {
    ws.split.train = 0.7;
    ws.split.validation = 0.15;
    ws.split.test = 0.3;
  });
  EXPECT_EQ(view.splitBar()->segmentTexts(),
            (QStringList{QStringLiteral("Entraînement 61 %"), QStringLiteral("Validation 13 %"),
                         QStringLiteral("Test 26 %")}));
}

TEST(DataView, SeedEntryStaysANumber) {
  Workspace ws;
  UiState ui;
  DataView view(ws, ui);
  install(ws, numberedRows(10));
  for (const QString& entry : {QStringLiteral(""), QStringLiteral("abc")}) {
    view.seedInput()->setText(entry);
    emit view.seedInput()->editingFinished();
    EXPECT_DOUBLE_EQ(ws.split.seed, 1234);
    EXPECT_EQ(view.seedInput()->text(), QStringLiteral("1234"));
  }
  view.seedInput()->setText(QStringLiteral("42"));
  emit view.seedInput()->editingFinished();
  EXPECT_DOUBLE_EQ(ws.split.seed, 42);
}

TEST(DataView, MissingAndInvalidBadges) {
  Workspace ws;
  UiState ui;
  DataView view(ws, ui);
  install(ws, QStringLiteral("v\n1\nNA\n-\n?\nabc\nxyz\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
  const auto missing = view.columnsPanel()->findChildren<QLabel*>(QStringLiteral("MissingBadge"));
  const auto invalid = view.columnsPanel()->findChildren<QLabel*>(QStringLiteral("InvalidBadge"));
  ASSERT_EQ(missing.size(), 1);
  ASSERT_EQ(invalid.size(), 1);
  EXPECT_EQ(missing.front()->text(), QStringLiteral("3 ∅"));
  EXPECT_EQ(invalid.front()->text(), QStringLiteral("2 !"));
  EXPECT_EQ(missing.front()->toolTip(), QStringLiteral("3 valeur(s) manquante(s)"));
}

TEST(DataView, TargetListAndAutoencoder) {
  Workspace ws;
  UiState ui;
  DataView view(ws, ui);
  install(ws, QStringLiteral("a,b,classe\n1,2,x\n3,4,y\n"));
  FakePlan plan;
  plan.roles = {{0, FieldRole::input}, {1, FieldRole::input}, {2, FieldRole::target}};
  view.setPlanEditor(plan.editor(view));
  EXPECT_TRUE(view.targetList()->isVisibleTo(&view));
  EXPECT_EQ(view.targetList()->currentText(), QStringLiteral("classe"));
  // "- choisir -" turns the current target column to ignored.
  view.targetList()->setCurrentIndex(0);
  emit view.targetList()->activated(0);
  EXPECT_EQ(plan.roles[2], FieldRole::ignore);
  // The autoencoder has no target list and no "Cible" choice.
  plan.task = Task::autoencoder;
  view.setPlanEditor(plan.editor(view));
  EXPECT_FALSE(view.targetList()->isVisibleTo(&view));
  for (QComboBox* roles : view.columnsPanel()->findChildren<QComboBox*>(QStringLiteral("RoleList")))
    EXPECT_EQ(roles->findText(QStringLiteral("Cible")), -1);
}
