/*
 * Checks the calculations behind the evaluation views on small inputs whose results can be worked
 * out by hand. Predictions go in as plain structures, and what comes out is what a view shows:
 * chosen rows, sentences, cell shades, plot ranges and colours. No window is opened and no network
 * is trained, so each test stands alone and shares no state with the others. Many cases sit on a
 * limit, such as ties, empty rows, too few examples or a single point, and the French sentences
 * are compared literally, so rewording one means changing it here too.
 */
#include "interface/lab/evaluation_logic.h"

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "interface/data/column_profile.h"
#include "interface/guide/guide_paths.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// Sets only the index and the loss, and leaves the other fields at their defaults: the picks have
// to depend on the loss alone.
Prediction withLoss(int index, double loss) {
  Prediction p;
  p.index = index;
  p.loss = loss;
  return p;
}

}  // namespace

TEST(EvaluationLogic, ReconstructionsTakeSixPositionsWithoutRepeats) {
  using R = ReconstructionRank;
  struct Case {
    int rows;
    std::vector<size_t> sortedPositions;  // positions in the order of increasing loss
    std::vector<R> ranks;
  };
  // The three best come first, then the middle position (rows / 2), then the two worst, and a
  // position already taken is skipped. With 7 rows this gives 0 1 2, 3, 5 6. With 4 rows the
  // middle is 2, already among the best, and of the worst pair 2 and 3 only 3 is left.
  const Case cases[] = {
      {0, {}, {}},
      {1, {0}, {R::best}},
      {2, {0, 1}, {R::best, R::best}},
      {4, {0, 1, 2, 3}, {R::best, R::best, R::best, R::worst}},
      {5, {0, 1, 2, 3, 4}, {R::best, R::best, R::best, R::worst, R::worst}},
      {7, {0, 1, 2, 3, 5, 6}, {R::best, R::best, R::best, R::median, R::worst, R::worst}},
      {10, {0, 1, 2, 5, 8, 9}, {R::best, R::best, R::best, R::median, R::worst, R::worst}},
  };
  for (const Case& c : cases) {
    // Losses given in reverse order, so that sorting is what finds the best rows.
    std::vector<Prediction> predictions;
    // Row 0 gets the largest loss and the last row a loss of 1, so sorted position p is row rows −
    // 1 − p.
    for (int i = 0; i < c.rows; ++i) predictions.push_back(withLoss(i, double(c.rows - i)));
    const std::vector<ReconstructionPick> picks = reconstructionPicks(predictions);
    ASSERT_EQ(picks.size(), c.sortedPositions.size()) << c.rows;
    for (size_t k = 0; k < picks.size(); ++k) {
      // A pick holds an index into the predictions as given, not a sorted position. With 10 rows,
      // the median at position 5 is row 10 − 1 − 5 = 4.
      EXPECT_EQ(picks[k].prediction, size_t(c.rows - 1) - c.sortedPositions[k]) << c.rows << " pick " << k;
      EXPECT_EQ(picks[k].rank, c.ranks[k]) << c.rows << " pick " << k;
    }
  }
  EXPECT_EQ(reconstructionLabel(R::best), "parmi les mieux reconstruites");
  EXPECT_EQ(reconstructionLabel(R::worst), "parmi les moins bien reconstruites");
}

TEST(EvaluationLogic, TheBottleneckIsTheFirstNarrowestLayerButTheLast) {
  using kelvora::testing::makeSpec;
  // An empty layer means that no bottleneck is expected, and the units are then not compared.
  struct Case {
    ModelSpec spec;
    std::optional<int> layer;
    int units;
  };
  // Layers count from 0. For 4, 3, 3, 1 the last is set aside, the minimum of the rest is 3, and
  // the first of the two equal layers wins: layer 1. A network with a single layer has no
  // candidate left.
  const Case cases[] = {
      {makeSpec(36, {{16, "tanh"}, {2, "linear"}, {16, "tanh"}, {36, "sigmoid"}}, "mse"), 1, 2},
      {makeSpec(10, {{1, "tanh"}, {10, "sigmoid"}}, "mse"), 0, 1},
      {makeSpec(10, {{4, "tanh"}, {3, "tanh"}, {3, "tanh"}, {1, "linear"}}, "mse"), 1,
       3},  // the last is never it
      {makeSpec(10, {{10, "sigmoid"}}, "mse"), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto b = bottleneckOf(c.spec);
    ASSERT_EQ(b.has_value(), c.layer.has_value());
    if (!b) continue;
    EXPECT_EQ(b->layer, *c.layer);
    EXPECT_EQ(b->units, c.units);
  }
}

TEST(EvaluationLogic, SentencesNameThePartAndTheChanceBaseline) {
  // 100 / 3 is shown as a whole percentage, 33.
  EXPECT_EQ(chanceSentence(3),
            "Pas de seuil universel : une bonne valeur dépend des données et de ce que coûte une erreur. "
            "Comparez au "
            "hasard : 33 % de bonnes réponses avec 3 classes équiprobables.");
  EXPECT_TRUE(honestMeasureSentence(DataPart::test)
                  .startsWith("Le jeu de test n’a jamais servi à ajuster les poids ni "
                              "les réglages : "));
  EXPECT_TRUE(honestMeasureSentence(DataPart::validation)
                  .startsWith("Le jeu de validation n’a jamais servi à ajuster les poids : "));
}

TEST(EvaluationLogic, ConfusionCellsSayWhatTheyCount) {
  // Rows are the true classes and columns the predicted ones. Row 0 has 1 + 3 + 0 = 4 examples, so
  // its 3 errors make 75 % of the row.
  const std::vector<std::vector<int>> m = {{1, 3, 0}, {0, 5, 0}, {0, 0, 0}};
  const QStringList classes = {"a", "b", "c"};
  const ConfusionCell error = confusionCell(m, classes, 0, 1);
  EXPECT_EQ(error.tooltip, "3 exemple(s) « a » prédit(s) « b » (75 % de la ligne)");
  EXPECT_EQ(error.kind, ConfusionCellKind::error);
  // The shade is relative to the largest cell of the whole matrix, here 5, while the percentage in
  // the tooltip is relative to the row.
  EXPECT_DOUBLE_EQ(error.shade, 3.0 / 5.0);
  EXPECT_EQ(confusionCell(m, classes, 1, 1).kind, ConfusionCellKind::diagonal);
  EXPECT_EQ(confusionCell(m, classes, 0, 2).kind, ConfusionCellKind::empty);
  // An empty row: 0 %, and a diagonal cell stays one even at zero.
  const ConfusionCell empty = confusionCell(m, classes, 2, 2);
  EXPECT_EQ(empty.kind, ConfusionCellKind::diagonal);
  EXPECT_EQ(empty.tooltip, "0 exemple(s) « c » prédit(s) « c » (0 % de la ligne)");
  // An all-zero matrix divides by 1, not 0.
  EXPECT_EQ(confusionCell({{0, 0}, {0, 0}}, {"a", "b"}, 0, 0).shade, 0.0);
}

TEST(EvaluationLogic, ConfidentErrorsAreTheSurestWrongAnswersFirst) {
  std::vector<Prediction> predictions;
  // Appends a prediction whose index is its position in the list and whose class comes from
  // argmax, so that the expected results below can be read as line numbers of these calls.
  const auto add = [&](int label, std::vector<double> output) {
    Prediction p;
    p.index = int(predictions.size());
    p.label = label;
    p.output = std::move(output);
    p.predictedClass = argmax(p.output);
    predictions.push_back(p);
  };
  add(0, {0.9, 0.1});  // right
  add(0, {0.4, 0.6});  // wrong at 60 %
  add(1, {0.8, 0.2});  // wrong at 80 %
  add(1, {0.5, 0.5});  // a tie is class 0: wrong at 50 %
  // The results are indices into the predictions, sorted by the probability given to the wrong
  // class: 0.8, 0.6, then 0.5. Prediction 0 is right and left out.
  EXPECT_EQ(confidentErrors(predictions), (std::vector<size_t>{2, 1, 3}));
  EXPECT_EQ(confidentErrors(predictions, 2), (std::vector<size_t>{2, 1}));
  // Keeps only the correct prediction, so there is nothing to list.
  predictions.resize(1);
  EXPECT_TRUE(confidentErrors(predictions).empty());
}

TEST(EvaluationLogic, TheDecisionMapNeedsTwoInputsAndClassification) {
  EncodedData data = kelvora::testing::classificationData(10, 2, 2, 6, 2);
  const auto bounds = decisionMapBounds(data);
  ASSERT_TRUE(bounds);
  // X stores the examples one after the other, two values each, so X[2·i] is the first input of
  // example i.
  double x0 = data.X[0], x1 = data.X[0];
  for (int i = 0; i < data.count; ++i)
    x0 = std::min(x0, data.X[size_t(2 * i)]), x1 = std::max(x1, data.X[size_t(2 * i)]);
  // The map extends 8 % of the data's range beyond each side: inputs from 0 to 10 would give −0.8
  // to 10.8. This keeps the outermost points off the edge.
  EXPECT_DOUBLE_EQ(bounds->x0, x0 - 0.08 * (x1 - x0));
  EXPECT_DOUBLE_EQ(bounds->x1, x1 + 0.08 * (x1 - x0));
  EXPECT_FALSE(decisionMapBounds(kelvora::testing::classificationData(10, 3, 2, 6, 2)));
  // Only the task changes and the two inputs stay, so the refusal can only come from the task.
  data.task = Task::regression;
  EXPECT_FALSE(decisionMapBounds(data));

  // A 2 × 2 grid with a class and a confidence for each cell. The class gives the colour and the
  // confidence its opacity, from 0.12 at 0 to 0.42 at 1. Class 11 takes colour 11 − 10 = 1.
  const DecisionGrid grid{2, {0, 1, 2, 11}, {1.0, 0.5, 0.0, 0.25}};
  const PlotBackground background = decisionMapBackground(grid, *bounds);
  ASSERT_EQ(background.colors.size(), 4u);
  EXPECT_EQ(background.colors[0].rgb(), classColor(0).rgb());
  EXPECT_NEAR(background.colors[0].alphaF(), 0.42, 0.005);
  EXPECT_NEAR(background.colors[2].alphaF(), 0.12, 0.005);
  EXPECT_EQ(background.colors[3].rgb(), classColor(1).rgb());  // the palette wraps after ten
  EXPECT_EQ(classColor(0).name(), "#7c6cff");
  EXPECT_EQ(classColor(9).name(), "#64748b");
}

TEST(EvaluationLogic, ScatterRangesFollowBoundsBackgroundPointsAndTheDiagonal) {
  const std::vector<ScatterPoint> points = {{0, 10, "accent"}, {4, 12, "accent"}};
  EXPECT_EQ(*scatterRanges(points, std::nullopt, std::nullopt, false), (PlotBounds{0, 4, 10, 12}));
  // With the diagonal, both axes share one range that covers x and y together: 0 to 4 and 10 to 12
  // become 0 to 12 on each.
  EXPECT_EQ(*scatterRanges(points, std::nullopt, std::nullopt, true), (PlotBounds{0, 12, 0, 12}));
  // A background sets the ranges by its own bounds, even where points fall outside them, and
  // explicit bounds do the same in the next check.
  EXPECT_EQ(*scatterRanges(points, PlotBackground{1, {}, {-1, 1, -2, 2}}, std::nullopt, false),
            (PlotBounds{-1, 1, -2, 2}));
  EXPECT_EQ(*scatterRanges(points, std::nullopt, PlotBounds{5, 6, 7, 8}, false), (PlotBounds{5, 6, 7, 8}));
  // A single point has no extent, so each range is widened to 1 to avoid a division by zero when
  // scaling: 3 becomes 3 to 4.
  EXPECT_EQ(*scatterRanges({{3, 3, "accent"}}, std::nullopt, std::nullopt, false), (PlotBounds{3, 4, 3, 4}));
  EXPECT_FALSE(scatterRanges({}, std::nullopt, std::nullopt, false));
}

TEST(EvaluationLogic, RowsAreFoundByLineAndDescribed) {
  const Table table = Table::fromRows(
      "avis.csv", "csv", {"note", "auteur", "pays", "ville", "texte"},
      {{CellValue::ofNumber(4), CellValue::ofText("Léa"), CellValue::ofText("FR"), CellValue::ofText("Lyon"),
        CellValue::ofText("Un séjour parfait, je recommande à tous.")},
       {CellValue::ofNumber(2.5), CellValue(), CellValue::ofText("BE"), CellValue::ofText("Liège"),
        CellValue::ofText("court")}});
  const std::vector<int32_t> sourceRows = {1, 0};
  const RowReference first = rowReference(&table, sourceRows, 1);
  EXPECT_EQ(first.line, 1);
  EXPECT_EQ(first.description, "Un séjour parfait, je recommande à tous.");
  const RowReference second = rowReference(&table, sourceRows, 0);
  EXPECT_EQ(second.line, 2);
  // Table row 1 has no long text to quote, so its first four columns are listed instead. The
  // missing author stays blank, and the fifth column is left out.
  EXPECT_EQ(second.description, "note = 2.5 · auteur =  · pays = BE · ville = Liège");
}

TEST(EvaluationLogic, LatentColoursFollowFirstAppearanceAndMissingIsEmptySet) {
  const Table table = Table::fromRows(
      "t.csv", "csv", {"espece"},
      {{CellValue::ofText("b")}, {CellValue()}, {CellValue::ofText("a")}, {CellValue::ofText("b")}});
  // The last list picks the rows in the order 3, 1, 2, 0, which reads b, missing, a, b from the
  // table.
  const QStringList values = columnValues(table, "espece", {0, 1, 2, 3}, {3, 1, 2, 0});
  EXPECT_EQ(values, QStringList({"b", "∅", "a", "b"}));
  const LatentColouring colouring = latentColouring(values);
  EXPECT_EQ(colouring.values, QStringList({"b", "∅", "a"}));
  // Each number is an index into the distinct values: both "b" share 0, and the missing value has
  // a colour of its own.
  EXPECT_EQ(colouring.colorOf, (std::vector<int>{0, 1, 2, 0}));
}

// The latent map is coloured by columns the network never saw: categories and yes/no first,
// then whole numbers with few values (a digit written "7" is profiled as a number).
TEST(EvaluationLogic, ColourColumnsAddWholeNumbersWithAtMostTwentyValues) {
  std::vector<std::vector<CellValue>> rows;
  // Thirty rows that place each column on one side of the rule: "vingt" has exactly 20 distinct
  // whole numbers and is kept, "rang" has 30 and is not, and "demi" has only 3 values but they are
  // not whole.
  for (int i = 0; i < 30; ++i)
    rows.push_back({CellValue::ofText(QString::number(i % 10)), CellValue::ofText(i % 2 ? "a" : "b"),
                    CellValue::ofNumber(i % 3 + 0.5), CellValue::ofNumber(i), CellValue::ofBoolean(i % 2),
                    CellValue::ofNumber(i % 20)});
  rows[4][0] = CellValue();  // a missing digit does not stop the column
  const Table table =
      Table::fromRows("t.csv", "csv", {"chiffre", "origine", "demi", "rang", "vu", "vingt"}, std::move(rows));
  const std::vector<ColumnProfile> profiles = profileTable(table);
  EXPECT_EQ(colourColumns(profiles, &table), QStringList({"origine", "vu", "chiffre", "vingt"}));
  // Without the table the distinct numbers cannot be checked, so only the category and the yes/no
  // column are offered.
  EXPECT_EQ(colourColumns(profiles), QStringList({"origine", "vu"}));
  EXPECT_EQ(latentColourColumn(QStringLiteral("chiffres-latents")), QStringLiteral("chiffre"));
  EXPECT_EQ(latentColourColumn(QStringLiteral("glyphes")), QString());
}
