// kelvora-cli train PROJECT.kelvora [--model OUT.kvmodel]: opens a project as the program does
// (the document's checks, its embedded data, the plan with its transforms, the split), builds
// the network from fresh weights drawn with the training seed, trains it to the end with the
// engine's own trainer (dropout layers and early stopping included) and prints one JSON
// object. A teacher checks that a prepared project trains before a class, and the engine is
// checked end to end against independent computations. With --model, the trained network is
// also written as a model document, which kelvora-cli predict reads.
//   success: {"split": {"train", "validation", "test"}, "classes", "inputNames", "initialParams",
//            "tracked": [{"layer", "neuron", "input"} x 6], "lossCurve": [{"step", "epoch", "loss"}],
//            "epochs": [{"epoch", "trainLoss", "valLoss", "valMetric", "trainMetric"}], "finalParams",
//            "testOutputs" (raw outputs on the first three test examples), "testMetrics" (the
//            metrics record of the test part, with its kind, or null when that part is empty),
//            "validationMetrics" (the same for the validation part, with the final weights),
//            "earlyStop" ({"bestEpoch", "stoppedAfter"}, 0-based epochs, or null)}
//   failure: {"error": message, "hint": hint or null}, exit status 2
// Nothing depends on the clock: two runs on one machine print the same bytes.
#include <QSaveFile>
#include <cstdio>
#include <string_view>

#include "cli/cli_project.h"
#include "cli/cli_registry.h"
#include "engine/diagnostics.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "engine/trainer.h"
#include "interface/data/parse_data_file.h"
#include "interface/documents/document_records.h"
#include "interface/documents/model_document.h"
#include "interface/documents/project_document.h"
#include "interface/documents/weights_text.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/json_text.h"

namespace kelvora::cli {
namespace {

Json indices(const std::vector<int32_t>& rows) { return Json(rows); }

Json numbers(std::span<const double> values) {
  Json out = Json::array();
  for (double v : values) out.push_back(v);
  return out;
}

Json texts(const std::vector<std::string>& list) { return Json(list); }

Json optionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// The model document of the trained network, named after the project, as the experiments
// view would write it for a run.
void writeModel(const QString& path, const ProjectDocument& document, const EncodeResult& encoded,
                const ModelSpec& spec, const Network& network, const Json& testMetrics) {
  ModelDocument model;
  model.savedAt = documentTimestampNow();
  model.name = document.name;
  model.task = encoded.data->task;
  model.model = spec;
  model.weights = encodeWeights(network.flatten());
  model.fitted = *encoded.fitted;
  for (const CustomTransform& t : document.transforms)
    if (encoded.fitted->customVersions.count(t.id)) model.transforms.push_back(t);
  model.test = testMetrics.is_null() ? std::nullopt : metricsFromJson(testMetrics);
  model.datasetName = document.dataset.name;
  model.datasetSha256 = document.dataset.sha256;
  const std::string text = writeModelDocument(model);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
    throw KelvoraError(
        QStringLiteral("Écriture du modèle impossible : « %1 » (%2).").arg(path, file.errorString()));
}

Json train(const ProjectDocument& document, const QString& modelPath) {
  const Table table = parseDataFile(document.dataset.content, document.dataset.name);
  SandboxClient sandbox;
  const EncodeResult encoded =
      encodeProject(table, document.encoding, document.split, document.transforms, sandbox);
  if (!encoded.data) throw KelvoraError(encoded.report.errors.join(u' '));
  const EncodedData& data = *encoded.data;
  // The document's network; without one, the architecture the program would suggest.
  const ModelSpec spec = document.model
                             ? *document.model
                             : suggestArchitecture({data.task, data.inputSize, data.outputSize}).spec;
  Rng rng(document.training.seed);
  Network network = Network::create(spec, rng);
  const std::vector<double> initial = network.flatten();
  Trainer trainer(network, data, document.training);
  while (!trainer.finished()) trainer.trainEpoch();

  Json tracked = Json::array();
  for (const TrackedParam& p : trainer.tracked)
    tracked.push_back(Json{{"layer", p.layer}, {"neuron", p.neuron}, {"input", p.input}});
  Json curve = Json::array();
  for (const LossPoint& p : trainer.lossCurve)
    curve.push_back(Json{{"step", p.step}, {"epoch", p.epoch}, {"loss", p.loss}});
  Json epochs = Json::array();
  for (const EpochRecord& e : trainer.epochs)
    epochs.push_back(Json{{"epoch", e.epoch},
                          {"trainLoss", e.trainLoss},
                          {"valLoss", optionalNumber(e.valLoss)},
                          {"valMetric", optionalNumber(e.valMetric)},
                          {"trainMetric", e.trainMetric}});
  Json outputs = Json::array();
  Network copy = network.clone();
  for (size_t k = 0; k < std::min<size_t>(3, data.split.test.size()); ++k)
    outputs.push_back(numbers(copy.forward(data.inputRow(size_t(data.split.test[k])))));
  Json validationMetrics = nullptr;
  if (!data.split.validation.empty())
    validationMetrics = metricsToJson(evaluateSplit(copy, data, data.split.validation, false).metrics);
  Json testMetrics = nullptr;
  if (!data.split.test.empty())
    testMetrics = metricsToJson(evaluateSplit(copy, data, data.split.test, false).metrics);

  Json out = Json::object();
  out["split"] = Json{{"train", indices(data.split.train)},
                      {"validation", indices(data.split.validation)},
                      {"test", indices(data.split.test)}};
  out["classes"] = texts(data.classes);
  out["inputNames"] = texts(data.inputNames);
  out["initialParams"] = numbers(initial);
  out["tracked"] = std::move(tracked);
  out["lossCurve"] = std::move(curve);
  out["epochs"] = std::move(epochs);
  out["finalParams"] = numbers(network.flatten());
  out["testOutputs"] = std::move(outputs);
  out["testMetrics"] = testMetrics;
  out["validationMetrics"] = std::move(validationMetrics);
  out["earlyStop"] = trainer.stoppedEarlyAt
                         ? Json{{"bestEpoch", *trainer.bestEpoch}, {"stoppedAfter", *trainer.stoppedEarlyAt}}
                         : Json(nullptr);
  if (!modelPath.isEmpty()) writeModel(modelPath, document, encoded, spec, network, testMetrics);
  return out;
}

int runTrain(int argc, char** argv) {
  QString modelPath;
  if (argc == 4 && std::string_view(argv[2]) == "--model") modelPath = QString::fromLocal8Bit(argv[3]);
  if (argc != 2 && modelPath.isEmpty()) {
    std::fprintf(stderr, "usage: kelvora-cli train PROJECT.kelvora [--model OUT.kvmodel]\n");
    return 1;
  }
  try {
    printJson(train(readProjectFile(QString::fromLocal8Bit(argv[1])), modelPath));
    return 0;
  } catch (const std::exception& e) {
    printJson(failureJson(e));
    return 2;
  }
}

const CliRegistrar registrar("train", "PROJECT.kelvora [--model OUT.kvmodel]", &runTrain);

}  // namespace
}  // namespace kelvora::cli
