// The build against its plain twin: buildEncodingNow (each field's encoder, its numbers read
// once from texts, the last step written straight into the dataset from threads) against
// buildEncodingReference (fitStep and applyStep on a value per row), on one table with every
// kind of defect and a table of plans, each named after the rule it shows.
#include <gtest/gtest.h>

#include "encoding_fixtures.h"
#include "interface/encoding/encoding_builder.h"
#include "qt_printers.h"

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// Rows enough for the numbers to be written in several parts at once, with defects spread
// over them: unreadable and missing numbers, texts of numbers, vectors of two widths, rare
// categories, empty texts, rows without target.
Table defectTable() {
  std::vector<std::vector<CellValue>> rows;
  for (int i = 0; i < 20000; ++i) {
    CellValue age = i % 97 == 3   ? text("abc")
                    : i % 53 == 0 ? missing()
                                  : text(QString::number(18 + i % 60) + ",5");
    CellValue ville = i % 41 == 0 ? text("") : text(QStringList{"Lyon", "Nice", "Brest", "Pau"}[i % 4]);
    if (i == 7) ville = text("Ajaccio");
    CellValue avis = text(QStringLiteral("très bon produit %1").arg(i % 11 == 0 ? "" : "livré vite"));
    CellValue mesure = i % 89 == 5 ? vec({1, 2, 3}) : vec({double(i % 7), -1.5});
    CellValue prix = i % 61 == 0 ? num(std::numeric_limits<double>::infinity()) : num(10 + (i * 7919) % 500);
    CellValue classe = i % 73 == 0 ? missing() : text(i % 3 ? "oui" : "non");
    rows.push_back({age, ville, avis, mesure, prix, classe});
  }
  return table({"age", "ville", "avis", "mesure", "prix", "classe"}, rows);
}

StepSpec impute(ImputeStrategy strategy) {
  StepSpec s = step(StepType::impute);
  s.strategy = strategy;
  return s;
}

struct PlanCase {
  const char* rule;
  EncodingSpec spec;
};

}  // namespace

TEST(BuildReference, EachPlanBuildsTheSameBothWays) {
  const Table t = defectTable();
  const FieldSpec target = field("classe", FieldRole::target);
  const PlanCase cases[] = {
      {"NumericTextsReadOnceForAChainOfNumericSteps",
       plan(Task::classification,
            {field("age", FieldRole::input, {impute(ImputeStrategy::median), step(StepType::standardize)}),
             target})},
      {"ImputationLastLeavesTextsToTheCheck",
       plan(Task::classification, {field("age", FieldRole::input, {impute(ImputeStrategy::mean)}), target})},
      {"OneHotAfterAConstantImputation",
       plan(Task::classification,
            {field("ville", FieldRole::input, {impute(ImputeStrategy::constant), step(StepType::oneHot)}),
             target})},
      {"BagOfWordsAndTextStatistics",
       plan(Task::classification,
            {field("avis", FieldRole::input, {step(StepType::bagOfWords)}),
             field("avis", FieldRole::input, {step(StepType::textStats)}, QStringLiteral("avis (2)")),
             target})},
      {"VectorsOfAnotherWidthFailTheCheck",
       plan(Task::classification, {field("mesure", FieldRole::input, {step(StepType::vector)}), target})},
      {"InfinitiesClippedOrDropped",
       plan(Task::regression,
            {field("age", FieldRole::input, {step(StepType::number), step(StepType::minmax)}),
             field("prix", FieldRole::target, {step(StepType::clip), step(StepType::log1p)})})},
      {"BlockModeRefusesTheDrops",
       plan(Task::classification, {field("age", FieldRole::input, {step(StepType::number)}), target},
            RowErrorPolicy::block)},
      {"AutoencoderOfNumbers",
       plan(Task::autoencoder,
            {field("prix", FieldRole::input, {step(StepType::standardize)}),
             field("age", FieldRole::input, {step(StepType::number), impute(ImputeStrategy::median)})})},
      {"AFieldWithNoEncodableRowStops",
       plan(Task::classification, {field("ville", FieldRole::input), target})},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.rule);
    const EncodeResult want = buildEncodingReference(t, c.spec, {});
    const EncodeResult got = buildEncodingNow(t, c.spec, {}, {});
    EXPECT_EQ(got.report, want.report);
    EXPECT_EQ(got.fitted, want.fitted);
    EXPECT_EQ(got.sourceRows, want.sourceRows);
    EXPECT_TRUE(got == want);
  }
}
