// kelvora-bench predict: a trained model on a whole file of 200 000 records, as a teacher runs
// it: "kelvora-cli predict MODEL FILE", which reads and parses the file as an import does,
// takes every record through the fitted encoding and the network and writes the CSV of
// predictions (to /dev/null here). The file holds six measures, two categories, a comment and
// the class; the model's encoding is fitted on its first 5 000 records. Each run is a fresh
// process, so its peak resident memory is the prediction's own.
// Last line: predict: <rows> rows (<MiB> MiB) in <s> s, peak memory <m> x file size
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "bench/bench_registry.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "interface/data/parse_data_file.h"
#include "interface/documents/model_document.h"
#include "interface/documents/weights_text.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/step_catalogue.h"

namespace kelvora::bench {
namespace {

constexpr int kRows = 200'000;
constexpr int kFitRows = 5'000;
constexpr int kRepeats = 3;

const char* const kRegions[] = {"Nord", "Sud", "Est", "Ouest", "Centre"};
const char* const kColours[] = {"rouge", "vert", "bleu", "jaune"};
const char* const kWords[] = {"livraison", "rapide", "abîmé", "conforme", "prix", "service", "très", "bien"};
const char* const kClasses[] = {"faible", "moyen", "fort"};

std::string makeCsv(int rows) {
  Rng rng(2024);
  std::string out = "m1,m2,m3,m4,m5,m6,region,couleur,commentaire,classe\n";
  char buffer[64];
  for (int r = 0; r < rows; ++r) {
    const int label = int(rng.integer(3));
    for (int m = 0; m < 6; ++m) {
      // Never the process's locale: a decimal comma would split the field.
      const double v = rng.normal() + (m % 3 == label ? 1.5 : 0.0);
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3).ptr;
      out.append(buffer, end);
      out += ',';
    }
    out += kRegions[rng.integer(5)];
    out += ',';
    out += kColours[rng.integer(4)];
    out += ',';
    for (int w = 0; w < 4; ++w) {
      if (w) out += ' ';
      out += kWords[rng.integer(8)];
    }
    out += ',';
    out += kClasses[label];
    out += '\n';
  }
  return out;
}

FieldSpec field(const char* column, FieldRole role, std::vector<StepType> steps) {
  FieldSpec f;
  f.column = QString::fromUtf8(column);
  f.role = role;
  for (StepType type : steps) f.steps.push_back(defaultStep(type));
  return f;
}

// A model whose encoding was fitted on the first records, with weights drawn at random.
std::string makeModel(const std::string& csv) {
  size_t end = 0;
  for (int n = 0; n <= kFitRows; ++n) end = csv.find('\n', end) + 1;
  const Table head = parseDataFile(QString::fromStdString(csv.substr(0, end)), QStringLiteral("essai.csv"));
  EncodingSpec spec;
  spec.task = Task::classification;
  for (const char* m : {"m1", "m2", "m3", "m4", "m5", "m6"})
    spec.fields.push_back(field(m, FieldRole::input, {StepType::impute, StepType::standardize}));
  spec.fields.push_back(field("region", FieldRole::input, {StepType::oneHot}));
  spec.fields.push_back(field("couleur", FieldRole::input, {StepType::oneHot}));
  spec.fields.push_back(field("classe", FieldRole::target, {}));
  SplitSettings split;
  split.train = 1;
  split.validation = 0;
  split.test = 0;
  const EncodeResult encoded = buildEncodingNow(head, spec, split, {});
  if (!encoded.fitted) {
    std::fprintf(stderr, "encoding failed: %s\n", qPrintable(encoded.report.errors.join(u' ')));
    return {};
  }
  ModelDocument model;
  model.name = QStringLiteral("banc d’essai");
  model.task = Task::classification;
  model.model.inputSize = encoded.data->inputSize;
  model.model.layers = {LayerSpec{"dense", "cache", 32, "relu"}, LayerSpec{"dense", "sortie", 3, "softmax"}};
  model.model.loss = "crossEntropy";
  Rng rng(7);
  model.weights = encodeWeights(Network::create(model.model, rng).flatten());
  model.fitted = *encoded.fitted;
  return writeModelDocument(model);
}

bool write(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

int runPredictBench(int, char**) {
  QTemporaryDir dir;
  const std::string csv = makeCsv(kRows);
  const std::string model = makeModel(csv);
  const QString csvPath = dir.filePath(QStringLiteral("donnees.csv"));
  const QString modelPath = dir.filePath(QStringLiteral("modele.kvmodel"));
  if (model.empty() || !write(csvPath, csv) || !write(modelPath, model)) return 1;

  const QString cli = QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli");
  double best = 1e300;
  for (int run = 0; run < kRepeats; ++run) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(cli, {QStringLiteral("predict"), modelPath, csvPath});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
      std::fprintf(stderr, "kelvora-cli predict failed: %s\n", process.readAllStandardError().constData());
      return 1;
    }
    best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const double peak = double(usage.ru_maxrss) * 1024.0;
  std::printf("predict: %d rows (%.1f MiB) in %.2f s, peak memory %.2f x file size\n", kRows,
              double(csv.size()) / 1048576.0, best, peak / double(csv.size()));
  return 0;
}

const BenchRegistrar registrar("predict", &runPredictBench);

}  // namespace
}  // namespace kelvora::bench
