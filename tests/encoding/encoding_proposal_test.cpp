// The first plan after an import and the task and role edits, on tables profiled for real.
#include "interface/encoding/encoding_proposal.h"

#include <gtest/gtest.h>

#include "encoding_fixtures.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Reduces a chain to its step names, so that a test can compare order and types in one line.
// Parameters such as the strategy are checked separately.
QStringList types(const FieldSpec& f) {
  QStringList out;
  for (const StepSpec& s : f.steps) out.append(stepTypeName(s.type));
  return out;
}

QStringList roles(const EncodingSpec& spec) {
  QStringList out;
  for (const FieldSpec& f : spec.fields) out.append(fieldRoleName(f.role));
  return out;
}

// Keeps a table beside the profiles computed from it, since proposeEncoding takes both.
struct Profiled {
  Table table;
  std::vector<ColumnProfile> profiles;
};

// The profiles must be computed before the table is moved into the result; afterwards t no longer
// holds its rows.
Profiled profiled(const QStringList& columns, const std::vector<std::vector<CellValue>>& rows) {
  Table t = table(columns, rows);
  auto profiles = profileTable(t);
  return {std::move(t), std::move(profiles)};
}

// produit (category), prix (number), stock (number).
Profiled shop() {
  // Thirty rows: each product occurs ten times, the prices are texts running from "1,20" to "7,20"
  // and then starting over, and the stock runs from 0 to 29. The decimal comma makes the price a
  // number only if the profiler reads it as one.
  std::vector<std::vector<CellValue>> rows;
  const char* products[] = {"pomme", "poire", "kiwi"};
  for (int i = 0; i < 30; ++i)
    rows.push_back({text(products[i % 3]), text(QString::number(1 + i % 7) + ",20"), num(i)});
  return profiled({"produit", "prix", "stock"}, rows);
}

TEST(ProposeEncoding, CategoryTargetMakesAClassification) {
  const Profiled p = shop();
  const EncodingSpec spec = proposeEncoding(p.table, p.profiles);
  EXPECT_EQ(spec.task, Task::classification);
  EXPECT_EQ(spec.onRowError, RowErrorPolicy::drop);
  // The category is chosen as target although it is the first column, and both numeric columns
  // become inputs.
  EXPECT_EQ(roles(spec), QStringList({"target", "input", "input"}));
  // A class target is used as it is, without any step.
  EXPECT_TRUE(spec.fields[0].steps.empty());
  EXPECT_EQ(types(spec.fields[1]), QStringList({"impute", "standardize"}));
  EXPECT_EQ(spec.fields[1].steps[0].strategy, ImputeStrategy::median);
  EXPECT_FALSE(spec.fields[1].label);
}

TEST(ProposeEncoding, NumbersOnlyMakeARegressionOnTheLastColumn) {
  std::vector<std::vector<CellValue>> rows;
  // No column here is a category or a yes/no, so the choice falls back on position: the last
  // column becomes the target.
  for (int i = 0; i < 10; ++i) rows.push_back({num(30 + i), num(1 + i % 4), num(1000 * i)});
  const Profiled p = profiled({"surface", "pieces", "prix"}, rows);
  const EncodingSpec spec = proposeEncoding(p.table, p.profiles);
  EXPECT_EQ(spec.task, Task::regression);
  EXPECT_EQ(roles(spec), QStringList({"input", "input", "target"}));
  // A numeric target starts with number where a numeric input starts with impute, so its chain has
  // no filling step.
  EXPECT_EQ(types(spec.fields[2]), QStringList({"number", "standardize"}));
}

TEST(ProposeEncoding, NamedTargetIdentifiersAndFreeText) {
  std::vector<std::vector<CellValue>> rows;
  // Each column calls for a different decision. "code" has 40 distinct texts in 40 rows, "CIBLE"
  // holds 0, 1 and 2, "vide" is entirely missing, and "ok" alternates between two answers. "avis"
  // has 25 distinct texts, 15 of which occur twice, so it is not unique per row as "code" is.
  for (int i = 0; i < 40; ++i)
    rows.push_back(
        {text(QString("id-%1").arg(i)), num(i % 3), missing(),
         text(QString("un avis assez long numéro %1 sur le produit, qui se répète parfois").arg(i % 25)),
         text(i % 2 ? "oui" : "non")});
  const Profiled p = profiled({"code", "CIBLE", "vide", "avis", "ok"}, rows);
  const EncodingSpec spec = proposeEncoding(p.table, p.profiles);
  // A column named like a target wins over the last yes/no column, even holding numbers.
  EXPECT_EQ(spec.task, Task::classification);
  // The unique texts and the empty column are ignored. "CIBLE" is recognised in capitals, and its
  // three numbers serve as classes.
  EXPECT_EQ(roles(spec), QStringList({"ignore", "target", "ignore", "input", "input"}));
  EXPECT_TRUE(spec.fields[0].steps.empty());
  EXPECT_EQ(types(spec.fields[3]), QStringList{"bagOfWords"});
  EXPECT_EQ(spec.fields[3].steps[0].vocabSize, 50);
  EXPECT_EQ(types(spec.fields[4]), QStringList({"impute", "boolean"}));
  // A yes/no gap is filled with the most frequent answer, where a numeric column uses the median.
  EXPECT_EQ(spec.fields[4].steps[0].strategy, ImputeStrategy::mode);
}

TEST(ProposeEncoding, VectorsOnlyMakeAnAutoencoder) {
  std::vector<std::vector<CellValue>> rows;
  // Neither vector column can serve as a target, which leaves the autoencoder, with both columns
  // as inputs.
  for (int i = 0; i < 5; ++i) rows.push_back({vec({1, 2, 3}), vec({double(i)})});
  const Profiled p = profiled({"pixels", "code"}, rows);
  const EncodingSpec spec = proposeEncoding(p.table, p.profiles);
  EXPECT_EQ(spec.task, Task::autoencoder);
  EXPECT_EQ(roles(spec), QStringList({"input", "input"}));
  EXPECT_EQ(types(spec.fields[0]), QStringList{"vector"});
  // Index 1 is the step after impute. An autoencoder scales its numeric inputs with minmax, where
  // the other tasks use standardize.
  EXPECT_EQ(defaultSteps(ColumnKind::number, FieldRole::input, Task::autoencoder)[1].type, StepType::minmax);
  EXPECT_EQ(defaultSteps(ColumnKind::category, FieldRole::input, Task::regression)[1].maxCategories, 20);
  EXPECT_TRUE(defaultSteps(ColumnKind::empty, FieldRole::input, Task::regression).empty());
}

TEST(PlanEdits, TaskSwitchesResetChains) {
  std::vector<std::vector<CellValue>> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({num(30 + i), text(i % 2 ? "a" : "b"), num(1000 * i)});
  const Profiled p = profiled({"surface", "zone", "prix"}, rows);
  // The input chains differ from the defaults on purpose, so that a reset shows. The column
  // "surface" is used twice, the second time under a label, to check that both fields are reset
  // from the same profile.
  EncodingSpec spec =
      plan(Task::regression,
           {field("surface", FieldRole::input, {step(StepType::log1p)}),
            field("surface", FieldRole::input, {step(StepType::number)}, "surface (2)"),
            field("zone", FieldRole::ignore, {step(StepType::oneHot)}),
            field("prix", FieldRole::target, {step(StepType::number), step(StepType::standardize)})});
  changeTask(spec, Task::autoencoder, p.profiles);
  // An autoencoder has no target, so the former one becomes ignored instead of joining the inputs.
  EXPECT_EQ(roles(spec), QStringList({"input", "input", "ignore", "ignore"}));
  EXPECT_EQ(types(spec.fields[0]), QStringList({"impute", "minmax"}));
  EXPECT_EQ(types(spec.fields[1]), QStringList({"impute", "minmax"}));
  EXPECT_EQ(types(spec.fields[2]), QStringList{"oneHot"});                   // ignored fields are left alone
  EXPECT_EQ(types(spec.fields[3]), QStringList({"number", "standardize"}));  // so is the former target
  changeTask(spec, Task::regression, p.profiles);
  EXPECT_EQ(spec.task, Task::regression);
  // Switching back does not restore the role lost above; a target has to be chosen again with
  // changeRole.
  EXPECT_EQ(roles(spec), QStringList({"input", "input", "ignore", "ignore"}));  // no target any more
  // The inputs are reset a second time, and their scaling follows the new task: minmax gives way
  // to standardize.
  EXPECT_EQ(types(spec.fields[0]), QStringList({"impute", "standardize"}));
}

TEST(PlanEdits, ASecondTargetTurnsTheFormerOneIntoAnInput) {
  const Profiled p = shop();
  EncodingSpec spec = proposeEncoding(p.table, p.profiles);
  // The index is a position in spec.fields, here "stock". A plan keeps at most one target, so
  // "produit" has to give up the role in the same call.
  changeRole(spec, 2, FieldRole::target, p.profiles);
  EXPECT_EQ(roles(spec), QStringList({"input", "input", "target"}));
  // The former target had no steps; as an input it receives the default chain of a category.
  EXPECT_EQ(types(spec.fields[0]), QStringList({"impute", "oneHot"}));
  EXPECT_TRUE(spec.fields[2].steps.empty());  // a classification target has no steps
  // Here the field's chain is cleared, unlike in changeTask, which leaves the steps of ignored
  // fields as they are.
  changeRole(spec, 1, FieldRole::ignore, p.profiles);
  EXPECT_TRUE(spec.fields[1].steps.empty());
  // A column without profile counts as a number.
  spec.fields.push_back(field("ailleurs", FieldRole::ignore));
  changeRole(spec, 3, FieldRole::input, p.profiles);
  EXPECT_EQ(types(spec.fields[3]), QStringList({"impute", "standardize"}));
}

}  // namespace
}  // namespace kelvora
