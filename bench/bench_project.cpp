// kelvora-bench project: opening and saving a project that embeds a 50 MiB CSV and holds 20
// recorded runs, through the program's own actions (the store in a temporary data folder, the
// open with its checks, the data parsed again and the plan encoded again, then a save).
//
// The document is written once by the program's writer and saved into the store; each
// measurement runs in a fresh process (this executable, "project --measure"), so that its peak
// resident memory is the open's and the save's own. While they run, a 2 ms timer on the
// interface thread records the longest time the event loop went without turning: the time the
// window would not be drawn. The best times of a few runs are kept, and the worst gap.
// Last line: project: open <s> s, save <s> s, peak memory <m> x document size
//   kelvora-bench project                      the whole benchmark
//   kelvora-bench project --prepare DIR        only saves the document into the data folder DIR
//   kelvora-bench project --measure DIR ID     one open and save (for a profiler)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "interface/documents/document_store.h"
#include "interface/documents/project_document.h"
#include "interface/documents/weights_text.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "src/command_bridge.h"

namespace kelvora::bench {
namespace {

constexpr long long kTargetBytes = 51'000'000;  // just under the 50 MiB import limit
constexpr int kRows = 199'000;
constexpr int kRuns = 20;
constexpr int kRepeats = 3;

const char* const kWords[] = {"le",        "client", "a",       "trouvé",      "la",
                              "livraison", "rapide", "mais",    "l’emballage", "était",
                              "abîmé",     "très",   "bien",    "produit",     "conforme",
                              "prix",      "élevé",  "service", "réactif",     "recommande"};
const char* const kRegions[] = {"Nord", "Sud", "Est", "Ouest", "Centre"};
const char* const kColours[] = {"rouge", "vert", "bleu", "jaune", "noir", "blanc"};
const char* const kShops[] = {"Paris", "Lyon", "Marseille", "Lille", "Nantes", "Bordeaux"};
const char* const kClasses[] = {"faible", "moyen", "fort"};

template <size_t N>
const char* pick(Rng& rng, const char* const (&list)[N]) {
  return list[size_t(rng.integer(int64_t(N)))];
}

// Eight measures, three categories, a free comment that fills the file to its size, a class.
QString makeCsv() {
  std::string text = "id,m1,m2,m3,m4,m5,m6,m7,m8,region,couleur,magasin,commentaire,classe\n";
  text.reserve(size_t(kTargetBytes) + 4096);
  Rng rng(20241215);
  char number[32];
  for (int i = 0; i < kRows; ++i) {
    text += std::to_string(i + 1);
    double sum = 0;
    for (int m = 0; m < 8; ++m) {
      const double x = std::round(rng.normal() * (m + 1) * 1000) / 100;
      sum += x / (m + 1);
      std::snprintf(number, sizeof number, ",%s", fixed(x, 2).c_str());
      text += number;
    }
    text +=
        ',' + std::string(pick(rng, kRegions)) + ',' + pick(rng, kColours) + ',' + pick(rng, kShops) + ',';
    const long long wanted = kTargetBytes * (i + 1) / kRows - 12;
    while ((long long)text.size() < wanted) text += std::string(pick(rng, kWords)) + ' ';
    text += sum < -1 ? ",faible\n" : sum < 1 ? ",moyen\n" : ",fort\n";
  }
  return QString::fromStdString(text);
}

EncodingSpec makePlan() {
  EncodingSpec plan;
  plan.task = Task::classification;
  for (int m = 1; m <= 8; ++m)
    plan.fields.push_back({QStringLiteral("m%1").arg(m),
                           FieldRole::input,
                           std::nullopt,
                           {defaultStep(StepType::number), defaultStep(StepType::standardize)}});
  for (const char* column : {"region", "couleur", "magasin"})
    plan.fields.push_back(
        {QString::fromLatin1(column), FieldRole::input, std::nullopt, {defaultStep(StepType::oneHot)}});
  plan.fields.push_back({QStringLiteral("classe"), FieldRole::target, std::nullopt, {}});
  return plan;
}

// A finished run of a 25-64-32-3 network: its weights, 20 epochs and a full loss curve.
Run makeRun(const ProjectDocument& project, int n, Rng& rng) {
  Run run;
  run.id = QStringLiteral("essai-%1").arg(n);
  run.name = QStringLiteral("Essai %1").arg(n);
  run.createdAt = QStringLiteral("2024-12-15T10:00:00.000Z");
  run.datasetName = project.dataset.name;
  run.datasetSha256 = project.dataset.sha256;
  run.split = project.split;
  run.encoding = project.encoding;
  run.model = *project.model;
  run.training = project.training;
  std::vector<double> weights(Network(run.model).parameterCount());
  for (double& w : weights) w = rng.normal() * 0.1;
  run.parameterCount = qint64(weights.size());
  run.weights = encodeWeights(weights);
  for (int e = 0; e < 20; ++e)
    run.epochs.push_back({e, 1.0 / (e + 1), 1.1 / (e + 1), 0.5 + e * 0.02, 0.5, 800});
  for (int s = 0; s < 1500; ++s)
    run.lossCurve.push_back({s * 100, s / 75, 1.0 / (1 + s * 0.01) + rng.next() * 0.05});
  run.check = {{0, 1, 2}, {{0.2, 0.3, 0.5}, {0.1, 0.8, 0.1}, {0.6, 0.2, 0.2}}};
  run.completed = true;
  run.splitSizes = {139300, 29850, 29850};
  return run;
}

std::string makeDocument() {
  ProjectDocument d;
  d.savedAt = documentTimestampNow();
  d.name = QStringLiteral("Banc d’essai");
  d.dataset = makeDatasetRecord(makeCsv(), QStringLiteral("avis.csv"), QStringLiteral("csv"));
  d.split.seed = 42;
  d.encoding = makePlan();
  ModelSpec model;
  model.inputSize = 8 + 5 + 6 + 6;
  model.layers = {
      {"dense", "c1", 64, "relu"}, {"dense", "c2", 32, "relu"}, {"dense", "sortie", 3, "softmax"}};
  model.loss = "crossEntropy";
  d.model = model;
  Rng rng(7);
  for (int n = 1; n <= kRuns; ++n) d.runs.push_back(makeRun(d, n, rng));
  return writeProjectDocument(d);
}

template <class Start>
bool runAction(Start&& start) {
  std::optional<bool> result;
  QEventLoop loop;
  start([&](bool ok) {
    result = ok;
    loop.quit();
  });
  if (!result) loop.exec();
  return result.value_or(false);
}

// The longest interval between two turns of the event loop while it is running.
class GapMonitor {
 public:
  GapMonitor() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6);
      clock_.restart();
    });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  double stop() {
    timer_.stop();
    return std::max(longest_, clock_.nsecsElapsed() / 1e6);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double longest_ = 0;
};

// One open and one save in this process; prints "open save gapMs peakBytes".
int measureOnce(int argc, char** argv, const QString& folder, const QString& id) {
  QCoreApplication app(argc, argv);
  CommandBridge bridge(folder);
  DocumentStore store(bridge);
  Workspace workspace;
  UiState ui;
  ProjectActions actions(workspace, ui, store, nullptr);
  GapMonitor monitor;
  QElapsedTimer clock;

  monitor.start();
  clock.start();
  const bool opened = runAction([&](ActionDone done) { actions.openProject(id, done); });
  const double openSeconds = clock.nsecsElapsed() / 1e9;
  const double gapMs = monitor.stop();
  if (!opened || !workspace.encode().result || !workspace.encode().result->data) {
    std::fprintf(stderr, "project: the open failed: %s %s\n",
                 ui.toasts().isEmpty() ? "" : ui.toasts().back().text.toUtf8().constData(),
                 workspace.encode().error.toUtf8().constData());
    return 1;
  }
  clock.restart();
  if (!runAction([&](ActionDone done) { actions.saveProject(done); })) {
    std::fprintf(stderr, "project: the save failed: %s\n", ui.toasts().back().text.toUtf8().constData());
    return 1;
  }
  const double saveSeconds = clock.nsecsElapsed() / 1e9;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %s %s %lld\n", fixed(openSeconds, 6).c_str(), fixed(saveSeconds, 6).c_str(),
              fixed(gapMs, 3).c_str(), (long long)usage.ru_maxrss * 1024);
  return 0;
}

int runProjectBench(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0)
    return measureOnce(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  const bool prepareOnly = argc >= 3 && std::strcmp(argv[1], "--prepare") == 0;
  const QString folder =
      prepareOnly ? QString::fromLocal8Bit(argv[2]) : tmp.filePath(QStringLiteral("donnees"));
  CommandBridge bridge(folder);
  DocumentStore store(bridge);
  std::string document = makeDocument();
  const double documentBytes = double(document.size());
  std::optional<QString> id;
  {
    QEventLoop loop;
    store.saveUtf8(
        DocumentKind::Project, std::nullopt, std::move(document), &app, [&](StoreReply<QString> reply) {
          if (reply.ok())
            id = *reply.value;
          else
            std::fprintf(stderr, "project: the first save failed: %s\n", reply.error.toUtf8().constData());
          loop.quit();
        });
    loop.exec();
  }
  if (!id) return 1;
  if (prepareOnly) {
    std::printf("%s\n", id->toUtf8().constData());
    return 0;
  }
  std::printf("project: document of %s MiB (data %s MiB, %d runs)\n",
              fixed(documentBytes / 1048576, 1).c_str(), fixed(double(kTargetBytes) / 1048576, 1).c_str(),
              kRuns);

  double open = 1e9, save = 1e9, gap = 0, peak = 0;
  for (int r = 0; r < kRepeats; ++r) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"project", "--measure", folder, *id});
    if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
      std::fprintf(stderr, "%s", child.readAllStandardError().constData());
      return 1;
    }
    // "open save gap peak", as measureOnce writes them.
    std::vector<double> figures;
    for (const std::string& word : words(child.readAllStandardOutput().toStdString()))
      if (const auto x = readDouble(word)) figures.push_back(*x);
    if (figures.size() != 4) return 1;
    const double o = figures[0], s = figures[1], g = figures[2];
    const long long p = (long long)figures[3];
    std::printf("project: run %d: open %s s, save %s s, longest gap %s ms, peak %s MiB\n", r + 1,
                fixed(o, 2).c_str(), fixed(s, 2).c_str(), fixed(g, 1).c_str(),
                fixed(double(p) / 1048576, 0).c_str());
    open = std::min(open, o);
    save = std::min(save, s);
    gap = std::max(gap, g);
    peak = std::max(peak, double(p));
  }
  std::printf("project: longest gap of the event loop during the open %s ms (bar 50 ms)\n",
              fixed(gap, 1).c_str());
  std::printf("project: open %s s, save %s s, peak memory %s x document size\n", fixed(open, 2).c_str(),
              fixed(save, 2).c_str(), fixed(peak / documentBytes, 1).c_str());
  return 0;
}

const BenchRegistrar reg("project", &runProjectBench);

}  // namespace
}  // namespace kelvora::bench
