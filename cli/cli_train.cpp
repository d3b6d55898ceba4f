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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <cstdio>

#include "cli/cli_registry.h"
#include "engine/diagnostics.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "engine/trainer.h"
#include "interface/data/parse_data_file.h"
#include "interface/documents/document_records.h"
#include "interface/documents/project_document.h"
#include "interface/encoding/encoding_builder.h"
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

// The encoding as the program runs it: custom steps through the sandbox process, the build
// awaited in an event loop.
EncodeResult encode(const Table& table, const ProjectDocument& document) {
  SandboxClient sandbox;
  QFuture<EncodeResult> build =
      buildEncoding(table, document.encoding, document.split, document.transforms, &sandbox);
  if (!build.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<EncodeResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(build);
    loop.exec();
  }
  return build.takeResult();
}

Json train(const ProjectDocument& document) {
  const Table table = parseDataFile(document.dataset.content, document.dataset.name);
  const EncodeResult encoded = encode(table, document);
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

void print(const Json& value) {
  const std::string out = writeJson(value);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

int runTrain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli train PROJECT.kelvora\n");
    return 1;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw KelvoraError(
          QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(QFileInfo(path).fileName()));
    const QByteArray bytes = file.readAll();
    print(train(readProjectDocument(std::string_view(bytes.constData(), size_t(bytes.size())))));
    return 0;
  } catch (const std::exception& e) {
    const auto* importError = dynamic_cast<const ImportError*>(&e);
    const auto* own = dynamic_cast<const KelvoraError*>(&e);
    Json hint = nullptr;
    if (importError && importError->hint()) hint = importError->hint()->toStdString();
    print(
        Json{{"error", (own ? own->message() : QString::fromUtf8(e.what())).toStdString()}, {"hint", hint}});
    return 2;
  }
}

const CliRegistrar registrar("train", "PROJECT.kelvora", &runTrain);

}  // namespace
}  // namespace kelvora::cli
