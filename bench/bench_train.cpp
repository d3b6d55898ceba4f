// kelvora-bench train [--repeat N] [--no-peers] [--only a|b|c]
// Trains three networks shaped like the guided examples with the program's own engine, then
// the same trainings in PyTorch and scikit-learn (bench/train_peers.py, one thread each), and
// prints the examples per second of each, the last line being
//   train: examples/s ours a/b/c, torch a/b/c, sklearn a/b/c, worst ratio r
// Examples per second = training rows x epochs / wall time, the epoch-end evaluations on the
// validation and training parts included. Each figure is the best of N runs (default 3).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_registry.h"
#include "engine/diagnostics.h"
#include "engine/encoded_data.h"
#include "engine/metrics.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "engine/trainer.h"

#ifndef KELVORA_SOURCE_DIR
#define KELVORA_SOURCE_DIR "."
#endif

namespace kelvora::bench {
namespace {

struct TrainCase {
  std::string name;
  ModelSpec spec;
  TrainingSettings config;
  EncodedData data;
};

// The 70/15/15 split of the program, on shuffled rows, each part ascending.
void splitRows(EncodedData& data, Rng& rng) {
  std::vector<int32_t> rows(size_t(data.count));
  for (int32_t r = 0; r < data.count; ++r) rows[size_t(r)] = r;
  rng.shuffle(rows);
  const auto cut1 = size_t(std::floor(data.count * 0.7 + 0.5)),
             cut2 = size_t(std::floor(data.count * 0.85 + 0.5));
  data.split.train.assign(rows.begin(), rows.begin() + long(cut1));
  data.split.validation.assign(rows.begin() + long(cut1), rows.begin() + long(cut2));
  data.split.test.assign(rows.begin() + long(cut2), rows.end());
  for (auto* part : {&data.split.train, &data.split.validation, &data.split.test})
    std::sort(part->begin(), part->end());
}

void addOneHot(EncodedData& data, int label) {
  for (int c = 0; c < data.outputSize; ++c) data.Y.push_back(c == label ? 1.0 : 0.0);
  data.labels->push_back(label);
}

// Two standardised measures per juice, three fruits with overlapping clouds.
EncodedData fruitData(Rng& rng) {
  EncodedData data;
  data.task = Task::classification;
  data.count = 450;
  data.inputSize = 2;
  data.outputSize = 3;
  data.labels.emplace();
  const double centres[3][2] = {{-1.2, -1.0}, {0.0, 0.6}, {1.2, 0.3}};
  for (int r = 0; r < data.count; ++r) {
    const int label = int(rng.integer(3));
    for (int i = 0; i < 2; ++i) data.X.push_back(centres[label][i] + 0.45 * rng.normal());
    addOneHot(data, label);
  }
  data.classes = {"citron", "pomme", "raisin"};
  return data;
}

// 8 x 8 images in [0, 1]: one stroke template per digit plus noise; optionally three
// standardised features as the digits example computes them in JavaScript.
EncodedData digitData(Rng& rng, bool withFeatures) {
  EncodedData data;
  data.count = 5620;
  data.inputSize = withFeatures ? 67 : 64;
  std::vector<std::array<double, 64>> templates(10);
  for (auto& t : templates)
    for (double& p : t) p = rng.next() < 0.35 ? 0.6 + 0.4 * rng.next() : 0.1 * rng.next();
  std::vector<int> labels;
  for (int r = 0; r < data.count; ++r) {
    const int label = int(rng.integer(10));
    labels.push_back(label);
    double ink = 0;
    for (int p = 0; p < 64; ++p) {
      const double v = std::clamp(templates[size_t(label)][size_t(p)] + 0.18 * rng.normal(), 0.0, 1.0);
      data.X.push_back(v);
      ink += v;
    }
    if (withFeatures) {
      data.X.push_back((ink - 20) / 5);
      data.X.push_back(rng.normal() + 0.2 * label - 0.9);
      data.X.push_back(rng.normal());
    }
  }
  if (withFeatures) {
    data.task = Task::classification;
    data.outputSize = 10;
    data.labels.emplace();
    for (int label : labels) addOneHot(data, label);
    for (int c = 0; c < 10; ++c) data.classes.push_back(std::to_string(c));
  } else {
    data.task = Task::autoencoder;
    data.outputSize = 64;
    data.Y = data.X;
  }
  return data;
}

TrainingSettings settings(OptimizerKind optimizer, double learningRate, int batchSize, int epochs,
                          double seed) {
  TrainingSettings config;
  config.optimizer = optimizer;
  config.learningRate = learningRate;
  config.batchSize = batchSize;
  config.epochs = epochs;
  config.seed = seed;
  return config;
}

ModelSpec spec(int inputs, std::vector<std::pair<int, const char*>> layers, const char* loss) {
  ModelSpec s;
  s.inputSize = inputs;
  for (const auto& [units, activation] : layers) s.layers.push_back(denseLayer(units, activation, "couche"));
  s.loss = loss;
  return s;
}

std::vector<TrainCase> makeCases() {
  Rng rng(2024);
  std::vector<TrainCase> cases;
  cases.push_back({"a", spec(2, {{8, "relu"}, {3, "softmax"}}, "crossEntropy"),
                   settings(OptimizerKind::sgd, 0.1, 16, 40, 11), fruitData(rng)});
  cases.push_back({"b", spec(67, {{55, "relu"}, {28, "relu"}, {10, "softmax"}}, "crossEntropy"),
                   settings(OptimizerKind::adam, 0.003, 32, 15, 8), digitData(rng, true)});
  cases.push_back({"c", spec(64, {{32, "tanh"}, {2, "linear"}, {32, "tanh"}, {64, "sigmoid"}}, "mse"),
                   settings(OptimizerKind::adam, 0.005, 32, 30, 9), digitData(rng, false)});
  for (auto& c : cases) splitRows(c.data, rng);
  return cases;
}

struct OurRun {
  double examplesPerSecond = 0;
  double lastValMetric = 0;
};

OurRun trainOurs(const TrainCase& c) {
  const auto start = std::chrono::steady_clock::now();
  Rng weights(c.config.seed);
  Network model = Network::create(c.spec, weights);
  Trainer trainer(model, c.data, c.config);
  {
    // As the engine does: batches in a loop inside one measured stretch.
    Trainer::MeasuredStretch stretch(trainer);
    while (!trainer.finished()) trainer.trainBatch();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  OurRun run;
  run.examplesPerSecond = double(c.data.split.train.size()) * c.config.epochs / seconds;
  run.lastValMetric = trainer.epochs.back().valMetric.value_or(0);
  return run;
}

template <typename T>
void writeBinary(const std::filesystem::path& path, const std::vector<T>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(T)));
}

// One line per case for the Python script: name task rows inputs outputs optimizer lr
// momentum batch epochs seed loss units:activation,...
void writeCases(const std::filesystem::path& dir, const std::vector<TrainCase>& cases) {
  std::ofstream manifest(dir / "cases.txt");
  for (const auto& c : cases) {
    manifest << c.name << ' ' << taskName(c.data.task) << ' ' << c.data.count << ' ' << c.data.inputSize
             << ' ' << c.data.outputSize << ' ' << optimizerName(c.config.optimizer) << ' '
             << c.config.learningRate << ' ' << c.config.momentum << ' ' << c.config.batchSize << ' '
             << c.config.epochs << ' ' << c.config.seed << ' ' << c.spec.loss << ' ';
    for (size_t l = 0; l < c.spec.layers.size(); ++l)
      manifest << (l ? "," : "") << c.spec.layers[l].units << ':' << c.spec.layers[l].activation;
    manifest << '\n';
    writeBinary(dir / (c.name + "_X.bin"), c.data.X);
    writeBinary(dir / (c.name + "_Y.bin"), c.data.Y);
    writeBinary(dir / (c.name + "_labels.bin"), c.data.labels.value_or(std::vector<int32_t>{}));
    writeBinary(dir / (c.name + "_train.bin"), c.data.split.train);
    writeBinary(dir / (c.name + "_validation.bin"), c.data.split.validation);
  }
}

// Runs the peers; fills figures[peer][case] from their "RESULT peer case examples/s metric" lines.
bool runPeers(const std::filesystem::path& dir, int repeat,
              std::map<std::string, std::map<std::string, std::pair<double, double>>>& figures) {
  // Some machines set the OpenBLAS variables for older libraries; they slow a current numpy,
  // so the peers run without them (and print which kernel they got).
  const std::string command =
      "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" KELVORA_SOURCE_DIR
      "/bench/train_peers.py' '" +
      dir.string() + "' " + std::to_string(repeat);
  std::fflush(stdout);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    char peer[64], name[16];
    double rate = 0, metric = 0;
    if (std::sscanf(line, "RESULT %63s %15s %lf %lf", peer, name, &rate, &metric) == 4)
      figures[peer][name] = {rate, metric};
    else
      std::fputs(line, stdout);
  }
  return pclose(pipe) == 0;
}

int runTrainBench(int argc, char** argv) {
  int repeat = 3;
  bool peers = true;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--no-peers") == 0) peers = false;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  std::vector<TrainCase> cases = makeCases();
  if (!only.empty()) std::erase_if(cases, [&](const TrainCase& c) { return c.name != only; });
  std::vector<double> ours;
  for (const auto& c : cases) {
    OurRun best;
    for (int r = 0; r < repeat; ++r) {
      const OurRun run = trainOurs(c);
      if (run.examplesPerSecond > best.examplesPerSecond) best = run;
    }
    ours.push_back(best.examplesPerSecond);
    std::printf("ours %s: %.0f examples/s (%zu training rows x %g epochs), last validation metric %.4f\n",
                c.name.c_str(), best.examplesPerSecond, c.data.split.train.size(), c.config.epochs,
                best.lastValMetric);
  }
  std::map<std::string, std::map<std::string, std::pair<double, double>>> figures;
  if (peers) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kelvora-bench-train-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    writeCases(dir, cases);
    const bool ok = runPeers(dir, repeat, figures);
    std::filesystem::remove_all(dir);
    if (!ok)
      std::fprintf(stderr,
                   "train: the Python peers failed (scripts/install-deps.sh --bench installs them)\n");
  }
  std::string line = "train: examples/s ours ";
  double worst = INFINITY;
  for (size_t k = 0; k < cases.size(); ++k) line += (k ? "/" : "") + std::to_string(std::lround(ours[k]));
  for (const char* peer : {"torch", "sklearn"}) {
    line += std::string(", ") + peer + " ";
    for (size_t k = 0; k < cases.size(); ++k) {
      const auto found = figures[peer].find(cases[k].name);
      line += k ? "/" : "";
      line += found == figures[peer].end() ? "-" : std::to_string(std::lround(found->second.first));
    }
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    double bestPeer = 0;
    for (const char* peer : {"torch", "sklearn"}) {
      const auto found = figures[peer].find(cases[k].name);
      if (found != figures[peer].end()) bestPeer = std::max(bestPeer, found->second.first);
    }
    if (bestPeer > 0) worst = std::min(worst, ours[k] / bestPeer);
  }
  char ratio[32];
  if (std::isfinite(worst))
    std::snprintf(ratio, sizeof ratio, "%.2f", worst);
  else
    std::snprintf(ratio, sizeof ratio, "-");
  std::printf("%s, worst ratio %s\n", line.c_str(), ratio);
  return std::isfinite(worst) ? 0 : 1;
}

const BenchRegistrar registrar("train", &runTrainBench);

}  // namespace
}  // namespace kelvora::bench
