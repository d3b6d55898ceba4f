// The encoding view on a small table of penguins, shown offscreen with a real sandbox
// worker: the fixture and helpers of its tests.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

#include "interface/data/column_profile.h"
#include "interface/encoding/views/encoding_view.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/new_transform.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/views/encoding_view_parts.h"
#include "interface/encoding/views/encoding_view_rules.h"
#include "interface/encoding/views/result_section.h"
#include "interface/encoding/views/trace_panel.h"
#include "interface/encoding/views/transform_editor.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/plan_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "qt_printers.h"

namespace kelvora::encoding_view_test {

// Builds small plans and a table, finds widgets by text or name, and drives the view as a user
// would. SetUp() fills the workspace with data, then start() sets the plan and creates the view;
// the fixture's other helpers look inside that view, so start() has to come first. Actions go
// through the widgets, and their effects are read back from the workspace or the widgets.
// Encodings and traces finish later, so their helpers wait on signals.
inline const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

inline StepSpec step(StepType type) { return defaultStep(type); }

inline FieldSpec field(const QString& column, FieldRole role, std::vector<StepSpec> steps = {}) {
  FieldSpec f;
  f.column = column;
  f.role = role;
  f.steps = std::move(steps);
  return f;
}

// Twelve penguins: a number, a category and a class.
inline std::shared_ptr<const Table> penguins() {
  std::vector<std::vector<CellValue>> rows;
  const char* species[] = {"Adélie", "Papou", "Jugulaire"};
  // Biscoe is listed twice, so it falls on six of the twelve rows while Dream and Torgersen get
  // three each.
  const char* islands[] = {"Biscoe", "Dream", "Torgersen", "Biscoe"};
  // Row i = 5, for example, is 42.5, Dream, 3750 and Jugulaire. The two texts cycle at different
  // lengths, 4 and 3, so each island and species pair occurs once or twice.
  for (int i = 0; i < 12; ++i)
    rows.push_back({CellValue::ofNumber(30 + i * 2.5), CellValue::ofText(QString::fromUtf8(islands[i % 4])),
                    CellValue::ofNumber(3000 + 150 * i),
                    CellValue::ofText(QString::fromUtf8(species[i % 3]))});
  return std::make_shared<Table>(Table::fromRows(
      QStringLiteral("manchots.csv"), QStringLiteral("csv"),
      {QStringLiteral("bec"), QStringLiteral("ile"), QStringLiteral("masse"), QStringLiteral("espece")},
      rows));
}

inline QPushButton* buttonByText(QWidget& root, const QString& text) {
  QCoreApplication::processEvents();  // widgets added to a shown layout are shown by a queued call
  // isVisibleTo() asks whether the button would show if root did, so a button on a hidden tab is
  // passed over.
  for (QPushButton* b : root.findChildren<QPushButton*>())
    if (b->text() == text && b->isVisibleTo(&root)) return b;
  // The failure message lists every button under root, with + for those visible and - for the
  // hidden ones.
  QStringList all;
  for (QPushButton* b : root.findChildren<QPushButton*>())
    all << b->text() + (b->isVisibleTo(&root) ? "+" : "-");
  ADD_FAILURE() << "no button " << text.toStdString() << " among " << all.join(",").toStdString();
  return nullptr;
}

// Unlike buttonByText(), finding nothing is not a failure here: tests use the null result to check
// that a button is absent.
inline QPushButton* buttonByName(QWidget& root, const QString& name) {
  QCoreApplication::processEvents();
  for (QPushButton* b : root.findChildren<QPushButton*>())
    if (b->accessibleName() == name && b->isVisibleTo(&root)) return b;
  return nullptr;
}

// Without a name, every label below root is considered. Texts come in the order of the widget
// tree, which need not be their order on screen.
inline QStringList visibleTexts(QWidget& root, const QString& objectName = {}) {
  QCoreApplication::processEvents();
  QStringList texts;
  for (QLabel* label : root.findChildren<QLabel*>(objectName))
    if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

// The labels of the plan's fields and their roles, "label:role".
inline QStringList fieldsOf(const EncodingSpec& plan) {
  QStringList out;
  for (const FieldSpec& f : plan.fields) out << fieldLabel(f) + QLatin1Char(':') + fieldRoleName(f.role);
  return out;
}

class EncodingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace.table = penguins();
    // Profiles are computed from the table, so the table has to be set first.
    workspace.profiles = std::make_shared<std::vector<ColumnProfile>>(profileTable(*workspace.table));
    workspace.dataset = std::make_shared<DatasetRecord>();
  }

  void start(EncodingSpec plan) {
    // The plan is in place before the view is built, so the view opens on it.
    workspace.encoding = std::move(plan);
    view = std::make_unique<EncodingView>(workspace, ui, sandbox);
    view->resize(1200, 900);
    view->show();
  }

  template <class T>
  T* find(const QString& name) {
    QCoreApplication::processEvents();
    T* found = view->findChild<T*>(name);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the caller still gets null.
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }

  void applyAndWait() {
    // The spy exists before the click so that no signal is missed. The signal may also come for
    // other changes, so busy is read again after each one. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    QSignalSpy changed(&workspace, &Workspace::changed);
    find<QPushButton>(QStringLiteral("ApplyEncoding"))->click();
    while (workspace.encode.busy) ASSERT_TRUE(changed.wait(20000));
    ASSERT_TRUE(workspace.encode.error.isEmpty()) << workspace.encode.error.toStdString();
    // The report writes its examples on the next turn of the event loop.
    auto* result = view->findChild<ResultSection*>();
    ASSERT_NE(result, nullptr);
    // Waiting only while examples are pending avoids a timeout when they are already written.
    QSignalSpy examples(result, &ResultSection::examplesShown);
    if (result->examplesPending()) ASSERT_TRUE(examples.wait(20000));
  }

  // The used fields' buttons, by label.
  QPushButton* fieldButton(const QString& label) { return buttonByName(*find<QWidget>("FieldList"), label); }
  void selectField(const QString& label) {
    QPushButton* button = fieldButton(label);
    ASSERT_NE(button, nullptr) << label.toStdString();
    button->click();
  }
  // The label of the field checked in the list, empty without one.
  QString selectedField() {
    QCoreApplication::processEvents();
    for (QPushButton* b : find<QWidget>("FieldList")->findChildren<QPushButton*>())
      if (b->isChecked() && b->isVisibleTo(view.get())) return b->accessibleName();
    return {};
  }
  // Chooses a step type in the add list, as a click on it does.
  void chooseStep(StepType type) {
    auto* list = find<QComboBox>("AddStepList");
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so the signal is emitted by hand. The item is found by the step type's name, kept as its
    // data.
    list->setCurrentIndex(list->findData(stepTypeName(type)));
    emit list->activated(list->currentIndex());
  }
  void addStepOfType(StepType type) {
    chooseStep(type);
    buttonByText(*find<QWidget>("FieldPanel"), QStringLiteral("Ajouter l’étape"))->click();
  }
  QString tab() { return find<QTabBar>("EncodingTabs")->currentIndex() == 1 ? "js" : "etapes"; }
  TransformEditor* editor() { return view->findChild<TransformEditor*>(); }
  // Runs a trace of the selected field and waits for its end.
  void traceAndWait() {
    auto* panel = find<TracePanel>("TracePanel");
    QSignalSpy traced(panel, &TracePanel::traceFinished);
    find<QPushButton>("TraceButton")->click();
    // The trace may end during the click; the spy then already holds the signal, and waiting for
    // another would time out.
    if (traced.isEmpty()) ASSERT_TRUE(traced.wait(10000));
  }

  // Members are destroyed in reverse order, so the view goes before the workspace, UI state and
  // sandbox it was built on. Keep it declared last.
  Workspace workspace;
  UiState ui;
  SandboxClient sandbox{kWorker};
  std::unique_ptr<EncodingView> view;
};

}  // namespace kelvora::encoding_view_test
