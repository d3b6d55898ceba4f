// The builder: the plan's errors, the drops and their reasons in order, the assembly of X and
// Y for the three tasks, the target steps, custom steps through a runner, and the single-row
// path with a fitted encoding.
#include "interface/encoding/encoding_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "encoding_fixtures.h"
#include "engine/metrics.h"
#include "interface/encoding/row_encoding.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Doubles as the default argument of build() and as the "no custom steps" list handed to the
// validation and the single-row path.
const std::vector<CustomTransform> kNoTransforms;

// The empty default runner suffices for plans without custom steps; a plan that has one throws
// when no runner is given, as CustomStepsGoThroughTheSandbox checks.
EncodeResult build(const Table& t, const EncodingSpec& spec, SplitSettings split = {},
                   const std::vector<CustomTransform>& transforms = kNoTransforms,
                   const TransformRunner& runner = {}) {
  return buildEncodingNow(t, spec, split, transforms, runner);
}

// Keeps the report's order, so comparing this list checks the sorting of the reasons as well as
// their texts.
QStringList reasons(const EncodeResult& r) {
  QStringList out;
  for (const DroppedRows& d : r.report.dropped) out.append(d.reason);
  return out;
}

// n rows: an age (number text), a colour among three, a class alternating a/b.
Table people(int n) {
  // Ages are written as text so that reading numbers is part of the tests. Row i holds 20 + i,
  // colour i % 3 and class i % 2: row 1 is "21", "vert", "b".
  std::vector<std::vector<CellValue>> rows;
  const char* colours[] = {"rouge", "vert", "bleu"};
  for (int i = 0; i < n; ++i)
    rows.push_back({text(QString::number(20 + i)), text(colours[i % 3]), text(i % 2 ? "b" : "a")});
  return table({"age", "couleur", "classe"}, rows);
}

// Gives four inputs on people(): one for the age and one for each of the three colours. The class
// takes no step, as classification refuses steps on its target.
EncodingSpec peoplePlan() {
  return plan(
      Task::classification,
      {field("age", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
       field("couleur", FieldRole::input, {step(StepType::oneHot)}), field("classe", FieldRole::target)});
}

TEST(ValidateEncoding, EveryPlanErrorInOrder) {
  const Table t = people(5);
  struct Case {
    EncodingSpec spec;
    QStringList errors;
  };
  // Names a transform that is in no list, which must be reported as a plan error rather than fail
  // later.
  StepSpec custom = step(StepType::custom);
  custom.transformId = "js-absent";
  // An ignored column must still exist in the table, hence the error on "poids". Errors follow the
  // order of the plan's fields, and within a field that of its steps. The last plan is the valid
  // one: number, standardize, minmax and log1p are accepted on a regression target.
  const Case cases[] = {
      {plan(Task::classification, {field("classe", FieldRole::target)}),
       {"Aucune colonne choisie comme entrée."}},
      {plan(Task::autoencoder,
            {field("age", FieldRole::input, {step(StepType::number)}), field("classe", FieldRole::target)}),
       {"Un autoencodeur n’a pas de cible : il reconstruit ses propres entrées. Repassez la colonne cible en "
        "entrée "
        "ou en « ignorée »."}},
      {plan(Task::regression, {field("age", FieldRole::input)}),
       {"Choisissez la colonne à prédire (la cible)."}},
      {plan(Task::classification, {field("age", FieldRole::input), field("couleur", FieldRole::target),
                                   field("classe", FieldRole::target)}),
       {"Une seule colonne cible est prise en charge."}},
      {plan(Task::classification,
            {field("poids", FieldRole::ignore), field("age", FieldRole::input, {custom}),
             field("classe", FieldRole::target, {step(StepType::number)})}),
       {"Colonne « poids » absente des données.",
        "Colonne « age » : transformation personnalisée introuvable.",
        "Cible « classe » : en classification, chaque valeur distincte devient une classe ; aucune étape "
        "n’est "
        "appliquée."}},
      {plan(Task::regression,
            {field("couleur", FieldRole::input),
             field("age", FieldRole::target,
                   {step(StepType::impute), step(StepType::number), step(StepType::clip)})}),
       {"Cible « age » : « Compléter les valeurs manquantes » n’est pas réversible, on ne pourrait plus "
        "exprimer les "
        "prédictions dans l’unité d’origine.",
        "Cible « age » : « Borner » n’est pas réversible, on ne pourrait plus exprimer les prédictions dans "
        "l’unité "
        "d’origine."}},
      {plan(Task::regression,
            {field("couleur", FieldRole::input), field("age", FieldRole::target,
                                                       {step(StepType::number), step(StepType::standardize),
                                                        step(StepType::minmax), step(StepType::log1p)})}),
       {}},
  };
  // Whole lists are compared, so an extra, missing or misplaced error fails too.
  for (const Case& c : cases) EXPECT_EQ(validateEncoding(t, c.spec, kNoTransforms), c.errors);
}

TEST(BuildEncoding, PlanErrorsStopBeforeAnythingIsComputed) {
  const EncodeResult r = build(people(10), plan(Task::classification, {field("classe", FieldRole::target)}));
  EXPECT_EQ(r.report.errors, QStringList{"Aucune colonne choisie comme entrée."});
  // The row count is filled in even when the plan is refused; the split, the drops, the data and
  // the fitted encoding stay empty.
  EXPECT_EQ(r.report.totalRows, 10);
  EXPECT_EQ(r.report.split, EncodeSplitCounts{});
  EXPECT_TRUE(r.report.dropped.empty());
  EXPECT_FALSE(r.data || r.fitted);
  EXPECT_TRUE(r.sourceRows.empty());
}

TEST(BuildEncoding, ClassificationAssemblyAndFittedEncoding) {
  const EncodeResult r = build(people(20), peoplePlan());
  ASSERT_TRUE(r.report.errors.isEmpty()) << r.report.errors.join('\n').toStdString();
  const EncodedData& d = *r.data;
  EXPECT_EQ(d.task, Task::classification);
  EXPECT_EQ(d.count, 20);
  // One column for the age plus three for the colours. The names below show the categories in
  // alphabetical order, not in their order of appearance.
  EXPECT_EQ(d.inputSize, 4);
  EXPECT_EQ(d.outputSize, 2);
  EXPECT_EQ(d.inputNames,
            (std::vector<std::string>{"age", "couleur = bleu", "couleur = rouge", "couleur = vert"}));
  EXPECT_EQ(d.outputNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.classes, d.outputNames);
  // Row 1: age 21, vert, class b.
  EXPECT_EQ(std::vector<double>(d.X.begin() + 5, d.X.begin() + 8), (std::vector<double>{0, 0, 1}));
  // X and Y are stored row after row. With four inputs, row 1 starts at X[4] with its age and has
  // its colours at 5 to 7; with two classes it owns Y[2] and Y[3].
  EXPECT_EQ((std::vector<double>{d.Y[2], d.Y[3]}), (std::vector<double>{0, 1}));
  EXPECT_EQ((*d.labels)[1], 1);
  // Standardized on the training rows only.
  double sum = 0;
  // Column 0 is the age. Its mean is zero over the training rows because the mean was taken from
  // them; one taken from the whole table would in general leave a remainder here.
  for (int32_t i : d.split.train) sum += d.X[size_t(i) * 4];
  EXPECT_NEAR(sum, 0, 1e-9);
  // The three parts together hold as many entries as there are examples.
  EXPECT_EQ(d.split.train.size() + d.split.validation.size() + d.split.test.size(), 20u);
  EXPECT_TRUE(std::is_sorted(d.split.test.begin(), d.split.test.end()));
  EXPECT_EQ(r.report.usedRows, 20);
  EXPECT_EQ(r.report.split.train, qsizetype(d.split.train.size()));
  EXPECT_EQ(r.sourceRows.size(), 20u);
  // Class outputs have nothing to invert; these steps come with regression.
  EXPECT_FALSE(d.targetSteps);

  const FittedEncoding& f = *r.fitted;
  ASSERT_EQ(f.fields.size(), 3u);
  EXPECT_EQ(f.fields[2].role, FieldRole::target);
  // For the target, the names are the classes, in the order of the outputs.
  EXPECT_EQ(f.fields[2].names, QStringList({"a", "b"}));
  EXPECT_TRUE(f.fields[2].steps.empty());
  EXPECT_EQ(f.targetColumn, "classe");
  EXPECT_EQ(f.fields[0].steps.size(), 2u);
}

TEST(BuildEncoding, DropsWithFirstReasonOnlyCountedAndSortedByFrequency) {
  std::vector<std::vector<CellValue>> rows;
  for (int i = 0; i < 30; ++i) {
    // Of the 30 rows, ten lose their target (20 to 29) and rows 4, 7 and 9 fail on an input, which
    // leaves 17. Row 5 is "NA", a missing value that impute fills, whereas "xyz" is present but
    // unreadable and impute lets it through to the next step.
    QString age = QString::number(20 + i);
    if (i == 4) age = "xyz";
    if (i == 5) age = "NA";  // filled by the median
    QString cls = i % 2 ? "b" : "a";
    if (i >= 20) cls = "NA";  // ten rows without target
    // Row 7 fails in two fields: only its first reason counts.
    rows.push_back({text(i == 7 ? "abc" : age), text(i == 7 || i == 9 ? "" : "x"), text(cls)});
  }
  const Table t = table({"age", "note", "classe"}, rows);
  const EncodingSpec spec =
      plan(Task::classification,
           {field("age", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
            field("note", FieldRole::input, {step(StepType::oneHot)}), field("classe", FieldRole::target)});
  const EncodeResult r = build(t, spec);
  ASSERT_TRUE(r.report.errors.isEmpty());
  // The ten rows without target come first. The three reasons with one row each follow in the
  // order of their rows: 4, 7, 9.
  EXPECT_EQ(reasons(r),
            QStringList({"cible « classe » manquante", "« age », standardiser : « xyz » n’est pas un nombre",
                         "« age », standardiser : « abc » n’est pas un nombre",
                         "« note », one-hot (une colonne par catégorie) : catégorie manquante (ajoutez "
                         "« Compléter les valeurs manquantes »)"}));
  EXPECT_EQ(r.report.dropped[0].count, 10);
  // Examples are numbered from 1 and stop at eight: rows 20 to 27 appear as 21 to 28, while the
  // count above still says ten.
  EXPECT_EQ(r.report.dropped[0].examples, (std::vector<qsizetype>{21, 22, 23, 24, 25, 26, 27, 28}));
  // Row 7, shown as 8, is listed under its age only. Its empty note is not counted again, so the
  // next group holds just row 9, shown as 10.
  EXPECT_EQ(r.report.dropped[2].examples, (std::vector<qsizetype>{8}));
  EXPECT_EQ(r.report.dropped[3].examples, (std::vector<qsizetype>{10}));
  EXPECT_EQ(r.report.usedRows, 17);
  EXPECT_EQ(std::count(r.sourceRows.begin(), r.sourceRows.end(), 5), 1);  // the filled row is kept
}

TEST(BuildEncoding, BuildFailuresInTheReport) {
  struct Case {
    Table table;
    EncodingSpec spec;
    QString error;
  };
  std::vector<std::vector<CellValue>> oneClass, twoRows;
  // Six good rows with a single class: the numbers are fine, but there is nothing to tell apart.
  for (int i = 0; i < 6; ++i) oneClass.push_back({num(i), text("seule")});
  // Only rows 0 and 1 have a class. The other three are dropped for their missing target, which
  // leaves two usable rows, one short of the minimum.
  for (int i = 0; i < 5; ++i) twoRows.push_back({num(i), text(i < 2 ? "a" : "")});
  // A clip whose lower bound, 3, is above its upper bound, 1. The plan itself is accepted; the
  // error comes while building.
  StepSpec flipped = step(StepType::clip);
  flipped.min = 3;
  flipped.max = 1;
  // The first plan gives the colour no step, so its text cannot become numbers in any row. The
  // second uses "age" twice without labels, and both encodings would get the same name.
  const Case cases[] = {
      {people(6),
       plan(Task::classification, {field("couleur", FieldRole::input), field("classe", FieldRole::target)}),
       "Colonne « couleur » : aucune ligne n’a pu être encodée en nombres."},
      {people(6),
       plan(Task::classification,
            {field("age", FieldRole::input, {step(StepType::number)}),
             field("age", FieldRole::input, {step(StepType::number)}), field("classe", FieldRole::target)}),
       "Deux encodages portent le même nom : donnez un libellé distinct à chaque encodage d’une même "
       "colonne."},
      {people(6),
       plan(Task::classification,
            {field("age", FieldRole::input, {flipped}), field("classe", FieldRole::target)}),
       "Colonne « age », étape « Borner » : borne minimale supérieure à la borne maximale."},
      {table({"x", "c"}, oneClass),
       plan(Task::classification, {field("x", FieldRole::input), field("c", FieldRole::target)}),
       "Il faut au moins deux classes différentes dans le jeu d’entraînement."},
      {table({"x", "c"}, twoRows),
       plan(Task::classification, {field("x", FieldRole::input), field("c", FieldRole::target)}),
       "Moins de trois lignes utilisables : impossible de séparer entraînement, validation et test."},
  };
  for (const Case& c : cases) {
    const EncodeResult r = build(c.table, c.spec);
    // One error exactly: the build stops at the first of these failures and returns it in the
    // report instead of throwing.
    EXPECT_EQ(r.report.errors, QStringList{c.error});
    EXPECT_FALSE(r.data || r.fitted);
  }
  // A failure before the list of drops is made leaves it empty.
  EXPECT_TRUE(build(cases[0].table, cases[0].spec).report.dropped.empty());
}

TEST(BuildEncoding, BlockModeRefusesOneUnreadableRow) {
  std::vector<std::vector<CellValue>> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back({text(i == 3 ? "xyz" : QString::number(i)), text(i % 2 ? "a" : "b")});
  const Table t = table({"x", "c"}, rows);
  EncodingSpec spec =
      plan(Task::classification,
           {field("x", FieldRole::input, {step(StepType::number)}), field("c", FieldRole::target)},
           RowErrorPolicy::block);
  // Row 3 is the one unreadable cell among ten rows, enough to refuse the whole build under this
  // policy.
  const EncodeResult blocked = build(t, spec);
  EXPECT_EQ(blocked.report.errors,
            QStringList{"1 ligne(s) ne peuvent pas être encodées et le plan demande de ne rien écarter."});
  // The drops are still listed when the build is refused, so that the report can say which row is
  // in the way.
  EXPECT_EQ(reasons(blocked), QStringList{"« x », lire comme un nombre : « xyz » n’est pas un nombre"});
  EXPECT_FALSE(blocked.data);
  // The same plan and table under the other policy: the row is left out and the nine others are
  // used.
  spec.onRowError = RowErrorPolicy::drop;
  EXPECT_EQ(build(t, spec).report.usedRows, 9);
}

TEST(BuildEncoding, ThreeUsableRowsLeaveTheTestPartEmpty) {
  const EncodingSpec spec = plan(
      Task::autoencoder, {field("age", FieldRole::input, {step(StepType::impute), step(StepType::minmax)}),
                          field("couleur", FieldRole::input, {step(StepType::oneHot)})});
  // Three rows are the fewest the builder takes. The default proportions share them as 2, 1 and 0,
  // and an empty test part is a warning, not an error.
  const EncodeResult r = build(people(3), spec);
  ASSERT_TRUE(r.report.errors.isEmpty());
  EXPECT_EQ(r.report.split.train, 2);
  EXPECT_EQ(r.report.split.validation, 1);
  EXPECT_EQ(r.report.split.test, 0);
  EXPECT_EQ(r.report.warnings.back(), "Le jeu de test est vide : l’évaluation finale sera impossible.");
}

TEST(BuildEncoding, ClassSeenOnlyOutsideTrainingIsDropped) {
  // Without stratification nor identical rows, the split does not depend on the class texts:
  // find a test row first, then give it a class of its own.
  Table t = people(20);
  // Used both for the trial split and for the build, which must cut the table the same way for the
  // chosen row to land in the test part again.
  const SplitSettings settings{7, 0.7, 0.15, 0.15, false, true};
  std::vector<qsizetype> all(20);
  std::iota(all.begin(), all.end(), 0);
  // All twenty rows are usable, so this list matches the rows that the builder will split.
  const SplitResult parts = splitRows(t, all, {0, 1, 2}, settings);
  const qsizetype lone = parts.test.front();
  std::vector<std::vector<CellValue>> rows;
  for (qsizetype r = 0; r < 20; ++r) rows.push_back(t.row(r));
  // Changed only now that the row's part is known. Two classes remain in training, so the build
  // itself succeeds.
  rows[size_t(lone)][2] = text("rare");
  const EncodeResult r = build(table(t.columns, rows), peoplePlan(), settings);
  ASSERT_TRUE(r.report.errors.isEmpty());
  // Classes are taken from the training rows, so "rare" has no output and its row is dropped
  // rather than given a third one.
  EXPECT_EQ(reasons(r), QStringList{"classe absente du jeu d’entraînement"});
  // Examples count from 1, the split's indices from 0.
  EXPECT_EQ(r.report.dropped[0].examples, (std::vector<qsizetype>{lone + 1}));
  EXPECT_EQ(r.data->classes, (std::vector<std::string>{"a", "b"}));
}

TEST(BuildEncoding, SecondEncodingOfAColumnSitsBesideTheFirst) {
  // The distinct labels are what makes this plan valid: the same column twice without them is
  // refused in BuildFailuresInTheReport.
  const EncodingSpec spec =
      plan(Task::classification,
           {field("age", FieldRole::input, {step(StepType::number)}, "age (1)"),
            field("age", FieldRole::input, {step(StepType::number), step(StepType::minmax)}, "age (2)"),
            field("classe", FieldRole::target)});
  const EncodeResult r = build(people(10), spec);
  ASSERT_TRUE(r.report.errors.isEmpty());
  EXPECT_EQ(r.data->inputNames, (std::vector<std::string>{"age (1)", "age (2)"}));
  // Two inputs per row: index 2 * i is the plain age, 2 * i + 1 the rescaled one.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.data->X[size_t(i) * 2], 20 + i);
  const auto minmaxOf = [&](int i) { return r.data->X[size_t(i) * 2 + 1]; };
  // Only the order is checked, not the values that the rescaling gives.
  EXPECT_LT(minmaxOf(0), minmaxOf(9));
}

TEST(BuildEncoding, AutoencoderReconstructsItsInputs) {
  const EncodingSpec spec = plan(
      Task::autoencoder,
      {field("age", FieldRole::input, {step(StepType::impute), step(StepType::minmax)}),
       field("couleur", FieldRole::input, {step(StepType::oneHot)}), field("classe", FieldRole::ignore)});
  const EncodeResult r = build(people(12), spec);
  ASSERT_TRUE(r.report.errors.isEmpty());
  // The target matrix equals the input matrix, names included, and the ignored class column
  // appears in neither. There are then no labels and no target column to record.
  EXPECT_EQ(r.data->Y, r.data->X);
  EXPECT_EQ(r.data->outputNames, r.data->inputNames);
  EXPECT_FALSE(r.data->labels);
  EXPECT_FALSE(r.fitted->targetColumn);
}

TEST(BuildEncoding, RegressionTargetStepsBringOutputsBackToTheColumnUnit) {
  std::vector<std::vector<CellValue>> rows;
  // Prices are text with a decimal comma: "100,5", "107,5" and so on, which the number step has to
  // read.
  for (int i = 0; i < 20; ++i) rows.push_back({num(i), text(QString::number(100 + 7 * i) + ",5")});
  const Table t = table({"x", "prix"}, rows);
  const EncodingSpec spec =
      plan(Task::regression,
           {field("x", FieldRole::input, {step(StepType::standardize)}),
            field("prix", FieldRole::target,
                  {step(StepType::number), step(StepType::log1p), step(StepType::standardize)})});
  const EncodeResult r = build(t, spec);
  ASSERT_TRUE(r.report.errors.isEmpty());
  const EncodedData& d = *r.data;
  EXPECT_EQ(d.outputNames, (std::vector<std::string>{"prix"}));
  ASSERT_TRUE(d.targetSteps);
  ASSERT_EQ(d.targetSteps->size(), 1u);
  const auto& steps = (*d.targetSteps)[0];
  // Three steps in the plan but two here: reading a number leaves nothing to invert.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].type, TargetStepType::log1p);
  EXPECT_EQ(steps[1].type, TargetStepType::standardize);
  // The same step sits at index 2 in the fitted field, where the number step is kept, and at index
  // 1 here.
  EXPECT_EQ(steps[1].mean, r.fitted->fields[1].steps[2].params.mean[0]);
  // Inverting undoes the steps from last to first: standardize, then log1p. sourceRows leads from
  // example i back to its table row; row 2 must give 100.5 + 14 = 114.5, the price as first
  // written.
  for (int i = 0; i < d.count; ++i)
    EXPECT_NEAR(invertTarget(steps, d.Y[size_t(i)]), 100.5 + 7 * r.sourceRows[size_t(i)], 1e-9);
}

TEST(BuildEncoding, CustomStepsGoThroughTheSandbox) {
  // The script's text is not run in this test: the runner below computes the double in C++ and
  // records what it was handed.
  CustomTransform doubler{"js-1", "Doubleur", 3, "function transform(v) { return 2 * v; }", {}};
  StepSpec custom = step(StepType::custom);
  custom.transformId = "js-1";
  const EncodingSpec spec = plan(
      Task::classification,
      {field("age", FieldRole::input, {step(StepType::number), custom}), field("classe", FieldRole::target)});
  std::vector<std::pair<Json, Json>> seen;
  const TransformRunner runner = [&](const CustomTransform& t, std::vector<SandboxItem> items) {
    EXPECT_EQ(t.id, "js-1");
    TransformRunResult out;
    // Outputs and errors run parallel to the items: each item appends to both, and exactly one of
    // the two is set. The value 25, from row 5, is the one made to fail.
    for (const SandboxItem& item : items) {
      seen.push_back({item.value, item.row});
      // The number step comes first in the plan, so the script's value is already a number.
      const double v = item.value.get<double>();
      out.outputs.push_back(v == 25 ? std::nullopt : std::optional<TransformOutput>(2 * v));
      out.errors.push_back(v == 25 ? std::optional<QString>("boum") : std::nullopt);
    }
    return out;
  };
  const std::vector<CustomTransform> transforms{doubler};
  const EncodeResult r = build(people(10), spec, {}, transforms, runner);
  ASSERT_TRUE(r.report.errors.isEmpty());
  ASSERT_EQ(seen.size(), 10u);  // every usable row, training or not
  // The second argument is the whole row as it stands in the table: the age is still the text
  // "21", and the target is included.
  EXPECT_EQ(seen[1].second, Json::parse(R"({"age":"21","couleur":"vert","classe":"b"})"));
  // An error on one item costs that row alone, and the script's message is quoted in the reason.
  EXPECT_EQ(reasons(r), QStringList{"« age » : Doubleur a échoué (boum)"});
  // Row 0 has age 20, doubled by the runner.
  EXPECT_EQ(r.data->X[0], 40);
  // The version is stored with the fitted encoding, so it can be known later which script the
  // parameters belong to.
  EXPECT_EQ(r.fitted->customVersions, (std::map<QString, int>{{"js-1", 3}}));
  EXPECT_EQ(r.fitted->fields[0].steps[1].explanation, "Transformation JavaScript « Doubleur » (version 3).");

  // Unlike an error on one item, a missing runner is thrown as an exception instead of being
  // written in the report.
  try {
    build(people(10), spec, {}, transforms);
    ADD_FAILURE() << "a custom step without sandbox must fail";
  } catch (const KelvoraError& e) {
    EXPECT_EQ(e.message(), "Bac à sable JavaScript indisponible.");
  }
  // A runner that throws has lost its whole batch: its exception leaves the build unchanged, with
  // its type and its message.
  try {
    build(people(10), spec, {}, transforms,
          [](const CustomTransform&, std::vector<SandboxItem>) -> TransformRunResult {
            throw SandboxError("syntax", "Erreur de syntaxe : x");
          });
    ADD_FAILURE() << "a failing batch must fail the build";
  } catch (const SandboxError& e) {
    EXPECT_EQ(e.message(), "Erreur de syntaxe : x");
  }
}

// Large tables are written in parts of rows by several threads and the kept rows moved up in
// place: every kept example must still be the row's own encoding, and every drop counted once
// with its first reason, whichever part the row fell in.
TEST(BuildEncoding, RowsDroppedAcrossALargeTableLeaveTheOthersAsTheSingleRowPathEncodesThem) {
  const int n = 20000;
  // Rows that fail, each for one reason: in the last step of a chain, in the final check, or in
  // the regression target.
  const auto unreadable = [](int i) { return i % 997 == 3; };
  // The periods differ, so the bad rows are scattered over the table: unreadable() hits 3, 1000,
  // 1997 and so on, noColour() 7, 1506, 3005.
  const auto noColour = [](int i) { return i % 1499 == 7; };
  const auto shortVector = [](int i) { return i % 2503 == 11; };
  const auto noPrice = [](int i) { return i % 3001 == 13; };
  std::vector<std::vector<CellValue>> rows;
  const char* colours[] = {"rouge", "vert", "bleu", "jaune"};
  for (int i = 0; i < n; ++i) {
    // The products spread the values over the table instead of letting them rise with the row
    // number. "xyz" is not a missing value, so impute passes it on and standardize is the step
    // that fails.
    const QString x = unreadable(i) ? QStringLiteral("xyz") : QString::number((i * 37) % 1000) + ",5";
    rows.push_back({text(x), noColour(i) ? text("") : text(colours[(i * 7) % 4]),
                    shortVector(i) ? vec({1.0}) : vec({double(i % 13), double(i % 5)}),
                    noPrice(i) ? text("?") : num(double((i * 11) % 301))});
  }
  const Table t = table({"x", "couleur", "v", "prix"}, rows);
  // "v" has no step, so its vector of length 1 among vectors of length 2 is caught by the final
  // check. The price fails in the target's own chain.
  const EncodingSpec spec =
      plan(Task::regression,
           {field("x", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
            field("couleur", FieldRole::input, {step(StepType::oneHot)}), field("v", FieldRole::input),
            field("prix", FieldRole::target, {step(StepType::standardize)})});
  const EncodeResult r = build(t, spec);
  ASSERT_TRUE(r.report.errors.isEmpty()) << r.report.errors.join('\n').toStdString();

  // The expected rows come from the four conditions alone, independently of the builder. A row
  // that met two of them would count once, as in the report.
  std::vector<int32_t> kept;
  qsizetype bad = 0;
  for (int i = 0; i < n; ++i) {
    if (unreadable(i) || noColour(i) || shortVector(i) || noPrice(i))
      ++bad;
    else
      kept.push_back(i);
  }
  // Checks the order as well as the choice: the kept rows must stay in table order after being
  // moved up.
  EXPECT_EQ(r.sourceRows, kept);
  qsizetype counted = 0;
  for (const DroppedRows& d : r.report.dropped) {
    counted += d.count;
    // Examples stay in ascending order although several threads may have found them.
    EXPECT_TRUE(std::is_sorted(d.examples.begin(), d.examples.end()));
  }
  EXPECT_EQ(counted, bad);

  const EncodedData& d = *r.data;
  const FittedEncoding& f = *r.fitted;
  ASSERT_EQ(d.count, int(kept.size()));
  // One kept row in seven is encoded again, which reaches all over the table without repeating the
  // whole work. Here i is the position in X and Y, kept[i] the row in the table.
  for (size_t i = 0; i < kept.size(); i += 7) {
    const NamedRow row{t.columns, t.row(kept[i])};
    const EncodedRow again = encodeRowNow(f, row, kNoTransforms);
    ASSERT_TRUE(again.x) << again.error->toStdString();
    const auto x = d.inputRow(i);
    // Exact equality, with no tolerance: both paths must do the same arithmetic with the same
    // fitted parameters.
    EXPECT_EQ(*again.x, std::vector<double>(x.begin(), x.end())) << "row " << kept[i];
    // Field 3 of the plan and cell 3 of the row are both the price. The last entry of the trace is
    // the value after the final step, and with a single output it is Y[i].
    const auto target = traceFieldNow(f.fields[3], row.cells[3], row, kNoTransforms);
    ASSERT_TRUE(target.back().value);
    EXPECT_EQ(target.back().value->number(), d.Y[i]) << "row " << kept[i];
  }
}

TEST(BuildEncoding, InvalidProportionsFailTheBuild) {
  // The first proportion is zero. This is thrown, not returned among the report's errors like a
  // bad plan.
  EXPECT_THROW(build(people(10), peoplePlan(), SplitSettings{1, 0, 1, 1, true, true}), KelvoraError);
}

TEST(RowEncoding, NewRowsUseTheTrainingParameters) {
  std::vector<std::vector<CellValue>> rows;
  // Four columns that encode to five inputs: x, two colours, and the two numbers of the vector.
  for (int i = 0; i < 20; ++i)
    rows.push_back({text(QString::number(i)), text(i % 2 ? "rouge" : "vert"), vec({double(i), 1}),
                    text(i % 2 ? "a" : "b")});
  const Table t = table({"x", "couleur", "v", "c"}, rows);
  const EncodingSpec spec =
      plan(Task::classification,
           {field("x", FieldRole::input, {step(StepType::impute), step(StepType::standardize)}),
            field("couleur", FieldRole::input, {step(StepType::oneHot)}),
            field("v", FieldRole::input, {step(StepType::vector)}), field("c", FieldRole::target)});
  const EncodeResult r = build(t, spec);
  ASSERT_TRUE(r.report.errors.isEmpty());
  const FittedEncoding& f = *r.fitted;

  // A row of the table encodes exactly as in X.
  const int32_t first = r.sourceRows[0];
  NamedRow same{t.columns, t.row(first)};
  const EncodedRow again = encodeRowNow(f, same, kNoTransforms);
  ASSERT_TRUE(again.x);
  // The first example occupies the first inputSize values of X.
  EXPECT_EQ(*again.x, std::vector<double>(r.data->X.begin(), r.data->X.begin() + r.data->inputSize));

  // An unseen category gives zeros; a missing number the training median.
  NamedRow unseen{{"couleur", "v"}, {text("bleu"), vec({1, 2})}};
  // The row leaves out "x" altogether, which counts as a missing number that impute can fill. It
  // has no "c" either: the target is not needed to encode the inputs.
  const EncodedRow encoded = encodeRowNow(f, unseen, kNoTransforms);
  ASSERT_TRUE(encoded.x) << encoded.error->toStdString();
  // Input 0 is x; 1 and 2 are the columns of the two colours known from the build, and "bleu"
  // matches neither.
  EXPECT_EQ(std::vector<double>(encoded.x->begin() + 1, encoded.x->begin() + 3), (std::vector<double>{0, 0}));

  NamedRow wrongLength{{"x", "couleur", "v"}, {num(3), text("vert"), vec({1, 2, 3})}};
  // The length, 2, was fixed when the encoding was fitted; a longer vector is refused, not cut.
  // The message begins with the field and the step.
  EXPECT_EQ(encodeRowNow(f, wrongLength, kNoTransforms).error,
            "« v », vecteur de nombres : vecteur de longueur 3 au lieu de 2");
  EXPECT_FALSE(encodeRowNow(f, wrongLength, kNoTransforms).x);

  // The trace has the original value first, then one entry per step. "xyz" leaves impute
  // unchanged, as it is not missing, and fails at standardize, which has an error and no value.
  const auto trace = traceFieldNow(f.fields[0], text("xyz"), wrongLength, kNoTransforms);
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].label, "Valeur d’origine");
  EXPECT_EQ(trace[1].value, text("xyz"));
  EXPECT_EQ(trace[2].label, "Standardiser");
  // No field or step in front of this text, unlike the error of encodeRowNow(): the entry's label
  // already tells where it is.
  EXPECT_EQ(trace[2].error, "« xyz » n’est pas un nombre");
  EXPECT_FALSE(trace[2].value);
}

TEST(RowEncoding, CustomStepsInTheSingleRowPath) {
  CustomTransform square{"js-2", "Carré", 1, "", {}};
  StepSpec custom = step(StepType::custom);
  custom.transformId = "js-2";
  // Fitted by hand, without a build, so that the single-row path is tested alone: one custom step
  // whose transform is looked up by its id.
  FittedField field{"x",
                    "x",
                    FieldRole::input,
                    {FittedStep{custom, {}, "Transformation JavaScript « Carré » (version 1).", {}, {}}},
                    {"x"}};
  FittedEncoding fitted;
  fitted.fields = {field};
  const NamedRow row{{"x"}, {num(3)}};
  // A single row makes a batch of one item, so the runner reads items[0] and returns one output
  // and one empty error.
  const TransformRunner runner = [](const CustomTransform&, std::vector<SandboxItem> items) {
    const double v = items[0].value.get<double>();
    return TransformRunResult{{TransformOutput(v * v)}, {std::nullopt}};
  };
  EXPECT_EQ(encodeRowNow(fitted, row, {square}, runner).x, (std::vector<double>{9}));
  // No runner here: the single-row path reports the step as unavailable, where a build would
  // throw.
  const auto unavailable = traceFieldNow(field, num(3), row, {square});
  EXPECT_EQ(unavailable.back().error, "transformation indisponible");
  // A runner but no transform with that id gives the same words, now behind the names of the field
  // and the step.
  EXPECT_EQ(encodeRowNow(fitted, row, {}, runner).error,
            "« x », transformation javascript : transformation indisponible");
  // A SandboxError thrown by the runner becomes the error of the last trace entry, whereas a build
  // lets it through to its caller.
  const TransformRunner failing = [](const CustomTransform&, std::vector<SandboxItem>) -> TransformRunResult {
    throw SandboxError("timeout",
                       "Temps de calcul dépassé (3 s par lot) : boucle infinie ou calcul trop coûteux.");
  };
  EXPECT_EQ(traceFieldNow(field, num(3), row, {square}, failing).back().error,
            "Temps de calcul dépassé (3 s par lot) : boucle infinie ou calcul trop coûteux.");
}

}  // namespace
}  // namespace kelvora
