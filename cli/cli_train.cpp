// kelvora-cli train PROJECT.kelvora: opens a project as the program does (the document's checks,
// its embedded data, the plan with its transforms, the split), builds the network from fresh
// weights drawn with the training seed, trains it to the end with the engine's own trainer and
// prints one JSON object. A teacher checks that a prepared project trains before a class, and
// the engine is checked end to end against independent computations.
//   success: {"split": {"train", "validation", "test"}, "classes", "inputNames", "initialParams",
//            "tracked": [{"layer", "neuron", "input"} x 6], "lossCurve": [{"step", "epoch", "loss"}],
//            "epochs": [{"epoch", "trainLoss", "valLoss", "valMetric", "trainMetric"}], "finalParams",
//            "testOutputs" (raw outputs on the first three test examples), "testMetrics" (the
//            metrics record of the test part, with its kind, or null when that part is empty)}
//   failure: {"error": message, "hint": hint or null}, exit status 2
// Nothing depends on the clock: two runs on one machine print the same bytes.
#include <cstdio>

#include "cli/cli_project.h"
#include "cli/cli_registry.h"
#include "engine/diagnostics.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "engine/trainer.h"
#include "interface/data/parse_data_file.h"
#include "interface/documents/document_records.h"
#include "interface/documents/project_document.h"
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

// `doing` follows the work, for the message of a failure.
Json train(const ProjectDocument& document, QString& doing) {
  doing = QStringLiteral("lire les données du projet");
  const Table table = parseDataFile(document.dataset.content, document.dataset.name);
  doing = QStringLiteral("encoder les données du projet");
  SandboxClient sandbox;
  const EncodeResult encoded =
      encodeProject(table, document.encoding, document.split, document.transforms, sandbox);
  if (!encoded.data) throw KelvoraError(encoded.report.errors.join(u' '));
  doing = QStringLiteral("entraîner le réseau");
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
  doing = QStringLiteral("écrire le résultat de l’entraînement");
  Json outputs = Json::array();
  Network copy = network.clone();
  for (size_t k = 0; k < std::min<size_t>(3, data.split.test.size()); ++k)
    outputs.push_back(numbers(copy.forward(data.inputRow(size_t(data.split.test[k])))));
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
  out["testMetrics"] = std::move(testMetrics);
  return out;
}

int runTrain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli train PROJECT.kelvora\n");
    return 1;
  }
  QString doing = QStringLiteral("lire le projet");
  try {
    printJson(train(readProjectFile(QString::fromLocal8Bit(argv[1])), doing));
    return 0;
  } catch (const std::exception& e) {
    printJson(failureJson(e, doing));
    return 2;
  }
}

const CliRegistrar registrar("train", "PROJECT.kelvora", &runTrain);

}  // namespace
}  // namespace kelvora::cli
