// The data view's workspace actions: roles by column on the plan's fields, the target, and
// the split settings with their bounds.
#include "interface/shell/workspace/data_actions.h"

#include <gtest/gtest.h>

#include "encoding/encoding_fixtures.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// The labels of the plan's fields and their roles, "label:role".
QStringList fieldsOf(const EncodingSpec& plan) {
  QStringList out;
  for (const FieldSpec& f : plan.fields) out << fieldLabel(f) + QLatin1Char(':') + fieldRoleName(f.role);
  return out;
}

// The fixture holds a workspace with a table and its column profiles but no encoding plan, so a
// test that needs fields writes its own plan first. Column numbers follow the table: bec 0, ile 1,
// masse 2, espece 3.
class DataViewActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::vector<CellValue>> rows;
    const char* species[] = {"Adélie", "Papou", "Jugulaire"};
    const char* islands[] = {"Biscoe", "Dream", "Torgersen", "Biscoe"};
    // Islands repeat every 4 rows and species every 3. Over 12 rows, Biscoe comes 6 times, Dream
    // and Torgersen 3 times, and each species 4 times. bec runs from 30 to 57.5 and masse from
    // 3000 to 4650.
    for (int i = 0; i < 12; ++i)
      rows.push_back({num(30 + i * 2.5), text(QString::fromUtf8(islands[i % 4])), num(3000 + 150 * i),
                      text(QString::fromUtf8(species[i % 3]))});
    writable(workspace).table() = std::make_shared<Table>(table({"bec", "ile", "masse", "espece"}, rows));
    // The profiles are computed from the table stored just above, so the table has to be set
    // first: the pointer is dereferenced here.
    writable(workspace).profiles() =
        std::make_shared<std::vector<ColumnProfile>>(profileTable(*workspace.table()));
    // Changes are gathered with a bitwise or, so a flag stays set until a test clears it. A test
    // that expects silence must therefore reset notified first.
    QObject::connect(&workspace, &Workspace::changed, [this](WorkspaceChanges what) { notified |= what; });
  }

  Workspace workspace;
  WorkspaceChanges notified;
};

TEST_F(DataViewActionsTest, RolesActOnTheColumnsPrimaryField) {
  // bec has two labelled fields, to show which one gives the column its role, and masse has none,
  // to exercise the case where a field must be created.
  writable(workspace).encoding() =
      plan(Task::classification,
           {field("bec", FieldRole::input, {step(StepType::standardize)}, "bec (1)"),
            field("bec", FieldRole::input, {step(StepType::minmax)}, "bec (2)"),
            field("ile", FieldRole::input, {step(StepType::oneHot)}), field("espece", FieldRole::target)});
  EXPECT_EQ(columnRole(workspace, 0), FieldRole::input);   // bec: its first field
  EXPECT_EQ(columnRole(workspace, 2), FieldRole::ignore);  // masse: no field
  EXPECT_EQ(columnRole(workspace, 3), FieldRole::target);
  EXPECT_EQ(columnRole(workspace, 4), FieldRole::ignore);  // no such column
  EXPECT_EQ(targetColumn(workspace), 3);
  // A column without a primary field gets one, appended, before taking the role.
  setColumnRole(workspace, 2, FieldRole::target);
  // Only one target may remain: when masse takes the role, espece goes back to input instead of
  // being ignored, and the new masse field comes last.
  EXPECT_EQ(fieldsOf(workspace.encoding()),
            QStringList({"bec (1):input", "bec (2):input", "ile:input", "espece:input", "masse:target"}));
  EXPECT_EQ(workspace.encoding().fields[3].steps.size(), 2u);  // the former target got input steps
  EXPECT_EQ(targetColumn(workspace), 2);
  // Neither labelled bec field changes here. A further field is appended for the column, and it is
  // the one that takes the ignore role.
  setColumnRole(workspace, 0, FieldRole::ignore);
  EXPECT_EQ(fieldsOf(workspace.encoding()).mid(0, 2), QStringList({"bec (1):input", "bec (2):input"}));
  EXPECT_EQ(workspace.encoding().fields.back().column, "bec");
  EXPECT_EQ(workspace.encoding().fields.back().role, FieldRole::ignore);
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_TRUE(notified.testFlag(WorkspaceChange::Encoding));
  setTask(workspace, Task::regression);
  EXPECT_EQ(workspace.encoding().task, Task::regression);
}

// Clearing differs from choosing another target: the former target's field stays in the plan but
// becomes ignored, where a replaced target becomes an input.
TEST_F(DataViewActionsTest, ClearingTheTargetLeavesTheColumnIgnored) {
  writable(workspace).encoding() =
      plan(Task::classification, {field("bec", FieldRole::input), field("espece", FieldRole::target)});
  clearTarget(workspace);
  EXPECT_EQ(targetColumn(workspace), -1);
  EXPECT_EQ(fieldsOf(workspace.encoding()), QStringList({"bec:input", "espece:ignore"}));
}

TEST_F(DataViewActionsTest, ProportionsStayWithinTheirBounds) {
  // Train and test are held between 0.05 and 0.95 in these cases, while validation may go down to
  // 0, so a split without a validation part is allowed.
  const struct {
    SplitPart part;
    double asked;
    double kept;
  } cases[] = {
      {SplitPart::Train, 0.02, 0.05},    {SplitPart::Train, 0.6, 0.6},  {SplitPart::Validation, -0.1, 0.0},
      {SplitPart::Validation, 0.0, 0.0}, {SplitPart::Test, 0.99, 0.95}, {SplitPart::Test, 0.3, 0.3},
  };
  for (const auto& c : cases) {
    // A new workspace for each case keeps the modified mark of one case from satisfying the check
    // of the next.
    Workspace fresh;
    setSplitProportion(fresh, c.part, c.asked);
    const double kept = c.part == SplitPart::Train        ? fresh.split().train
                        : c.part == SplitPart::Validation ? fresh.split().validation
                                                          : fresh.split().test;
    EXPECT_DOUBLE_EQ(kept, c.kept) << c.asked;
    EXPECT_TRUE(fresh.project().dirty) << c.asked;
  }
}

TEST_F(DataViewActionsTest, ASplitSettingAlreadySetChangesNothing) {
  // The value is stored after bounding, and later requests are compared in that form: 0.97 also
  // becomes 0.95, so it counts as no change. This first call does change the split, hence the two
  // resets that follow it.
  setSplitProportion(workspace, SplitPart::Test, 0.99);  // kept at 0.95
  notified = {};
  writable(workspace).project().dirty = false;
  setSplitProportion(workspace, SplitPart::Test, 0.97);  // kept at 0.95 again
  // The fixture never writes the split, so these four calls repeat the values a new workspace
  // starts with.
  setSplitProportion(workspace, SplitPart::Train, 0.7);
  setSplitSeed(workspace, 1234);
  setSplitStratify(workspace, true);
  setSplitGroupDuplicates(workspace, true);
  EXPECT_FALSE(workspace.project().dirty);
  EXPECT_FALSE(notified.testFlag(WorkspaceChange::Split));
  setSplitSeed(workspace, 42);
  setSplitStratify(workspace, false);
  setSplitGroupDuplicates(workspace, false);
  EXPECT_EQ(workspace.split().seed, 42);
  EXPECT_FALSE(workspace.split().stratify);
  EXPECT_FALSE(workspace.split().groupDuplicates);
  EXPECT_TRUE(workspace.project().dirty);
  EXPECT_TRUE(notified.testFlag(WorkspaceChange::Split));
}

}  // namespace
}  // namespace kelvora
