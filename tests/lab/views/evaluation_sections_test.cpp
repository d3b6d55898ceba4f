/*
 * Checks what the classification and regression result sections display, with no engine and no
 * training involved. The helpers build by hand the evaluation and the data context that a section
 * is shown with; each test then reads labels back by object name and compares their French text.
 * The metrics are computed from the same labels and predictions that go into the evaluation, so
 * figures and rows agree. Expected line numbers pass through sourceRows, which leads from an
 * example to its table row.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "engine/metrics.h"
#include "interface/lab/views/classification_section.h"
#include "interface/lab/views/regression_section.h"
#include "interface/lab/views/scatter_plot.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// Four rows of a two-input, two-class data set, each the example of the table row after it.
EvaluationContext context() {
  auto data = std::make_shared<EncodedData>();
  data->task = Task::classification;
  data->count = 4;
  data->inputSize = 2;
  data->outputSize = 2;
  data->X = {0, 0, 1, 1, 2, 2, 3, 3};
  data->classes = {"chat", "chien"};
  data->inputNames = {"poids", "taille"};
  data->outputNames = {"prix"};
  EvaluationContext c;
  c.data = data;
  c.table =
      std::make_shared<const Table>(Table::fromRows("t.csv", "csv", {"nom", "poids"},
                                                    {{CellValue::ofText("a"), CellValue::ofNumber(1)},
                                                     {CellValue::ofText("b"), CellValue::ofNumber(2)},
                                                     {CellValue::ofText("c"), CellValue::ofNumber(3)},
                                                     {CellValue::ofText("d"), CellValue::ofNumber(4)},
                                                     {CellValue::ofText("e"), CellValue::ofNumber(5)}}));
  c.sourceRows = {1, 2, 3, 4};
  return c;
}

Evaluation classification(const std::vector<std::pair<int, std::vector<double>>>& rows) {
  Evaluation e;
  std::vector<int32_t> labels, predicted;
  // The optional holds no vector yet, so emplace() has to come before the push_back calls that go
  // through it.
  e.predictions.emplace();
  for (size_t i = 0; i < rows.size(); ++i) {
    Prediction p;
    p.index = int(i);
    p.label = rows[i].first;
    p.output = rows[i].second;
    p.predictedClass = argmax(p.output);
    labels.push_back(p.label);
    predicted.push_back(p.predictedClass);
    e.predictions->push_back(p);
  }
  e.metrics = classificationMetrics(labels, predicted, 2, 0.5);
  return e;
}

// findChildren searches the whole subtree and gives an empty list when nothing matches, which is
// how the tests check that a label is absent.
QStringList texts(const QWidget& parent, const char* name) {
  QStringList all;
  for (QLabel* label : parent.findChildren<QLabel*>(QString::fromLatin1(name))) all << label->text();
  return all;
}

}  // namespace

TEST(EvaluationSections, ClassificationListsTheSurestErrorsWithTheirRows) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::vector<double>>> rows;
    QStringList errors;
    QStringList rowsShown;
  };
  // The 80 % error is example 2 and the 70 % error is example 1, so the expected order follows the
  // confidence in the wrong class and not the order of the examples.
  const Case cases[] = {
      {"perfect", {{0, {0.9, 0.1}}, {1, {0.2, 0.8}}}, {}, {}},
      {"two errors",
       {{0, {0.9, 0.1}}, {0, {0.3, 0.7}}, {1, {0.8, 0.2}}, {1, {0.4, 0.6}}},
       {"Prédit chat à 80 %, en réalité chien", "Prédit chien à 70 %, en réalité chat"},
       {"ligne 4 · nom = d · poids = 4", "ligne 3 · nom = c · poids = 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassificationSection section;
    section.show(classification(c.rows), context());
    EXPECT_EQ(texts(section, "ErrorText"), c.errors);
    EXPECT_EQ(texts(section, "ErrorRow"), c.rowsShown);
    EXPECT_EQ(texts(section, "NoErrors"),
              c.errors.isEmpty() ? QStringList{"Aucune erreur sur cet ensemble."} : QStringList{});
  }
}

TEST(EvaluationSections, RegressionGapsAreColouredBySign) {
  Evaluation e;
  e.predictions.emplace();
  // The gaps are predicted minus actual: 2, -6 and 0.5. Their mean absolute value, 8.5 / 3, is the
  // 2,83 expected at the end.
  const std::vector<std::pair<double, double>> rows = {{10, 12}, {10, 4}, {10, 10.5}};  // actual, predicted
  std::vector<double> actual, predicted;
  for (size_t i = 0; i < rows.size(); ++i) {
    Prediction p;
    p.index = int(i);
    p.actual = {rows[i].first};
    p.output = {rows[i].second};
    actual.push_back(rows[i].first);
    predicted.push_back(rows[i].second);
    e.predictions->push_back(p);
  }
  e.metrics = regressionMetrics(actual, predicted, 0.1, true);
  RegressionSection section;
  section.show(e, context());
  // Largest first: 4 (too low), 12 (too high), 10.5.
  EXPECT_EQ(texts(section, "ErrorLine"), QStringList({"3", "2", "4"}));
  const QList<QLabel*> gaps = section.findChildren<QLabel*>("ErrorGap");
  ASSERT_EQ(gaps.size(), 3);
  EXPECT_EQ(gaps[0]->text(), "-6");
  EXPECT_EQ(gaps[0]->property("role").toString(), "bad");
  EXPECT_EQ(gaps[1]->text(), "2");
  EXPECT_EQ(gaps[1]->property("role").toString(), "warn");
  EXPECT_EQ(gaps[0]->toolTip(), "nom = c · poids = 3");
  const ScatterPlot* scatter = section.findChild<ScatterPlot*>("PredictedVsActual");
  EXPECT_EQ(scatter->points().size(), 3u);
  EXPECT_EQ(section.findChild<QWidget*>("MaeFigure")->findChild<QLabel*>("FigureValue")->text(), "2,83");
}
