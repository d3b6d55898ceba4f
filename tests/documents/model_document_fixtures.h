// Model documents made by the program's own pieces: a small CSV parsed as an import parses it,
// encoded by the real builder (a custom step doubling « n », run here in-process with the same
// arithmetic as its script), a network of the matching size with fixed weights, and the
// document the export writes from them.
#pragma once

#include <cmath>

#include "documents/project_document_fixtures.h"
#include "interface/data/parse_data_file.h"
#include "interface/documents/model_document.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/step_catalogue.h"

namespace kelvora::testing {

inline QString penguinCsv() {
  QString text = QStringLiteral("bec,île,note,n,masse,espèce\n");
  const char* const islands[] = {"Biscoe", "Dream", "Torgersen"};
  for (int i = 0; i < 30; ++i) {
    text += (i % 7 == 3 ? QString() : QString::number(38 + (i * 37 % 17) * 0.5)) + u',' +
            QString::fromUtf8(islands[i % 3]) + u',' +
            (i % 2 ? QStringLiteral("petit bec fin") : QStringLiteral("grand bec")) + u',' +
            QString::number(i) + u',' + QString::number(3000 + i * 41) + u',' +
            (i % 3 ? QStringLiteral("Adélie") : QStringLiteral("Gentoo")) + u'\n';
  }
  return text;
}

// The doubling transform's arithmetic, without the sandbox.
inline TransformRunResult doubleInProcess(const CustomTransform&, std::vector<SandboxItem> items) {
  TransformRunResult result;
  for (const SandboxItem& item : items) {
    result.outputs.push_back(TransformOutput(item.value.get<double>() * 2));
    result.errors.push_back(std::nullopt);
  }
  return result;
}

// Every kind of fitted step: impute, number, standardize, one-hot, bag of words, the custom step
// then min-max; a classification target, or a standardized regression target.
inline EncodingSpec penguinPlan(Task task) {
  StepSpec custom = defaultStep(StepType::custom);
  custom.transformId = QStringLiteral("js-double");
  EncodingSpec plan;
  plan.task = task;
  plan.fields = {
      {QStringLiteral("bec"),
       FieldRole::input,
       std::nullopt,
       {defaultStep(StepType::impute), defaultStep(StepType::number), defaultStep(StepType::standardize)}},
      {QStringLiteral("île"), FieldRole::input, std::nullopt, {defaultStep(StepType::oneHot)}},
      {QStringLiteral("note"), FieldRole::input, std::nullopt, {defaultStep(StepType::bagOfWords)}},
      {QStringLiteral("n"),
       FieldRole::input,
       std::nullopt,
       {defaultStep(StepType::number), custom, defaultStep(StepType::minmax)}}};
  if (task == Task::regression)
    plan.fields.push_back({QStringLiteral("masse"),
                           FieldRole::target,
                           std::nullopt,
                           {defaultStep(StepType::number), defaultStep(StepType::standardize)}});
  else
    plan.fields.push_back({QStringLiteral("espèce"), FieldRole::target, std::nullopt, {}});
  return plan;
}

inline EncodeResult penguinEncoding(Task task) {
  const Table table = parseDataFile(penguinCsv(), QStringLiteral("manchots.csv"));
  SplitSettings split;
  return buildEncodingNow(table, penguinPlan(task), split, {doubling()}, &doubleInProcess);
}

inline ModelSpec penguinModel(int inputSize, Task task) {
  ModelSpec m;
  m.inputSize = inputSize;
  if (task == Task::regression)
    m.layers = {{"dense", "c1", 5, "tanh"}, {"dense", "sortie", 1, "linear"}}, m.loss = "mse";
  else
    m.layers = {{"dense", "c1", 5, "relu"}, {"dense", "sortie", 2, "softmax"}}, m.loss = "crossEntropy";
  return m;
}

// The run "Essai 2" of a trained penguin network, with weights fixed by a formula.
inline Run penguinRun(const EncodeResult& encoded, Task task) {
  Run run;
  run.id = QStringLiteral("essai-2");
  run.name = QStringLiteral("Essai 2");
  run.task = task;
  run.datasetName = QStringLiteral("manchots.csv");
  run.datasetSha256 = QString(64, u'a');
  run.transforms = {doubling()};
  run.model = penguinModel(encoded.data->inputSize, task);
  const Network network(run.model);
  std::vector<double> weights(network.parameterCount());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = std::sin(double(i) * 0.7 + 0.3) / 2;
  run.parameterCount = qint64(weights.size());
  run.weights = encodeWeights(weights);
  return run;
}

inline ModelDocument penguinModelDocument(Task task) {
  const EncodeResult encoded = penguinEncoding(task);
  return modelDocumentFromRun(QStringLiteral("Manchots"), penguinRun(encoded, task), *encoded.fitted);
}

}  // namespace kelvora::testing
