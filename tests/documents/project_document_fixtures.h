// A project document with something in every member: a JSON dataset with a vector column, a
// plan that uses a custom transform, another transform left unused, a model, and two runs whose
// metrics hold values that are not finite.
#pragma once

#include <cmath>
#include <limits>

#include "interface/documents/project_document.h"
#include "interface/documents/weights_text.h"

namespace kelvora::testing {

// Builds a JSON list in which each value follows from the row number i, so the text and its
// fingerprint are the same on each call. Row 8 reads
// {"mesures":[3,2.5,-1],"n":8,"espèce":"Gentoo"}: 8 % 5 = 3, 8 % 3 = 2 and 8 % 7 = 1, and even
// rows are Gentoo. Zero rows give "[]".
inline QString vectorDataset(int rows) {
  QString text = QStringLiteral("[");
  for (int i = 0; i < rows; ++i) {
    if (i) text += u',';
    text += QStringLiteral("{\"mesures\":[%1,%2.5,-%3],\"n\":%4,\"espèce\":\"%5\"}")
                .arg(i % 5)
                .arg(i % 3)
                .arg(i % 7)
                .arg(i)
                .arg(i % 2 ? QStringLiteral("Adélie") : QStringLiteral("Gentoo"));
  }
  return text + u']';
}

inline CustomTransform doubling() {
  CustomTransform t;
  t.id = QStringLiteral("js-double");
  t.name = QStringLiteral("Double « n »");
  t.version = 3;
  // The line break and the inner quotes have to be escaped in JSON, so this text also exercises
  // the writer.
  t.code = QStringLiteral("function transform(value, row) {\n  return value * 2; // \"deux\"\n}");
  t.tests.push_back({QStringLiteral("t1"), QStringLiteral("2"), QString(), QStringLiteral("4")});
  t.tests.push_back(
      {QStringLiteral("t2"), QStringLiteral("0.5"), QStringLiteral("{\"n\":1}"), QStringLiteral("1")});
  return t;
}

inline CustomTransform unused() {
  CustomTransform t;
  t.id = QStringLiteral("js-rien");
  t.name = QStringLiteral("Inutilisée");
  t.code = QStringLiteral("function transform(v) { return 0; }");
  return t;
}

inline EncodingSpec vectorPlan() {
  EncodingSpec plan;
  plan.task = Task::classification;
  StepSpec custom;
  custom.type = StepType::custom;
  // Must stay equal to the id in doubling(); this text is the only tie between the step and its
  // transform.
  custom.transformId = QStringLiteral("js-double");
  StepSpec standardize;
  standardize.type = StepType::standardize;
  StepSpec vector;
  vector.type = StepType::vector;
  // Tests reach fields and steps by position, such as fields[1].steps[1] for the standardize step,
  // so a new order here changes what they damage.
  plan.fields = {{QStringLiteral("mesures"), FieldRole::input, std::nullopt, {vector}},
                 {QStringLiteral("n"), FieldRole::input, std::nullopt, {custom, standardize}},
                 {QStringLiteral("espèce"), FieldRole::target, std::nullopt, {}}};
  return plan;
}

// With 4 inputs (three from mesures, one from n) the layers hold 4·4 + 4 = 20 and 4·2 + 2 = 10
// weights, the 30 that sampleRun() counts and encodes.
inline ModelSpec smallModel(int inputSize) {
  ModelSpec m;
  m.inputSize = inputSize;
  m.layers = {{"dense", "c1", 4, "relu"}, {"dense", "sortie", 2, "softmax"}};
  m.loss = "crossEntropy";
  return m;
}

inline Run sampleRun(const DatasetRecord& dataset, const QString& name, double lossValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Run run;
  // The id ends with the last character of the name: "Essai 1" gives "essai-1". Names that end
  // alike would share an id.
  run.id = QStringLiteral("essai-") + name.right(1);
  run.name = name;
  run.createdAt = QStringLiteral("2024-05-01T10:00:00.000Z");
  run.task = Task::classification;
  run.datasetName = dataset.name;
  run.datasetSha256 = dataset.sha256;
  run.encoding = vectorPlan();
  run.transforms = {doubling()};
  run.inputNames = {QStringLiteral("mesures[0]"), QStringLiteral("mesures[1]"), QStringLiteral("mesures[2]"),
                    QStringLiteral("n")};
  run.outputNames = {QStringLiteral("Adélie"), QStringLiteral("Gentoo")};
  run.classes = run.outputNames;
  run.encodingSummary = {QStringLiteral("n (entrée), 1. Script : Double « n » v3")};
  run.model = smallModel(4);
  run.parameterCount = 30;
  std::vector<double> weights(30);
  for (int i = 0; i < 30; ++i) weights[size_t(i)] = std::sin(i + 0.5) / 3;
  run.weights = encodeWeights(weights);
  run.epochs = {{0, lossValue, std::nullopt, std::nullopt, 0.5, 12.25}, {1, 0.7, 0.8, 0.55, 0.6, 11}};
  run.lossCurve = {{0, 0, 1e-9}, {1, 0, 42}, {2, 1, nan}};
  // Apart from the values that are not finite, the figures agree with the confusion table: 3 + 4
  // right out of 8 is 0.875, and each row adds up to 4.
  ClassificationMetrics metrics;
  metrics.count = 8;
  metrics.loss = std::numeric_limits<double>::infinity();
  metrics.accuracy = 0.875;
  metrics.perClass = {{1, 0.75, nan, 4}, {0.8, 1, 0.888, 4}};
  metrics.confusion = {{3, 1}, {0, 4}};
  run.test = metrics;
  RegressionMetrics odd;  // another kind, with a NaN
  odd.r2 = nan;
  odd.originalUnits = true;
  run.validation = odd;
  run.check = {{0, 3, 5}, {{0.25, 0.75}, {1, 0}, {0.5, nan}}};
  run.durationMs = 1234.5;
  run.samplesSeen = 480;
  // Only a name ending in 1 counts as completed, so the two sample runs cover both values.
  run.completed = name.endsWith(u'1');
  run.splitSizes = {24, 4, 4};
  return run;
}

inline ProjectDocument sampleProject() {
  ProjectDocument d;
  d.savedAt = QStringLiteral("2024-05-02T08:09:10.123Z");
  d.name = QStringLiteral("Manchots « essai » 2");
  d.dataset = makeDatasetRecord(vectorDataset(40), QStringLiteral("manchots.json"), QStringLiteral("json"));
  d.split.seed = 7;
  d.split.train = 0.6;
  d.split.validation = 0.2;
  d.split.test = 0.2;
  d.encoding = vectorPlan();
  d.transforms = {doubling(), unused()};
  d.model = smallModel(4);
  d.training.optimizer = OptimizerKind::sgd;
  d.training.learningRate = 0.05;
  d.training.epochs = 5;
  // The runs copy the name and fingerprint of d.dataset, so it has to be filled first. The first
  // run's NaN loss must be written as null, the second's 0.9 as a number.
  d.runs = {sampleRun(d.dataset, QStringLiteral("Essai 1"), std::numeric_limits<double>::quiet_NaN()),
            sampleRun(d.dataset, QStringLiteral("Essai 2"), 0.9)};
  return d;
}

}  // namespace kelvora::testing
