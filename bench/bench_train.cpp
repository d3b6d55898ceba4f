// kelvora-bench train [--repeat N] [--no-peers] [--only a|b|c]
// Trains three networks shaped like the guided examples with the program's own engine, then
// the same trainings in PyTorch and scikit-learn (bench/train_peers.py, one thread each), and
// prints the examples per second of each, the last line being
//   train: examples/s ours a/b/c, torch a/b/c, sklearn a/b/c, worst ratio r
// Examples per second = training rows x epochs / wall time, the epoch-end evaluations on the
// validation and training parts included. Each figure is the best of N runs (default 3).
#include <unistd.h>

#include <algorithm>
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
#include "bench/c_number.h"
#include "bench/train_cases.h"
#include "engine/encoded_data.h"
#include "engine/metrics.h"
#include "engine/network.h"
#include "engine/trainer.h"

#ifndef KELVORA_SOURCE_DIR
#define KELVORA_SOURCE_DIR "."
#endif

namespace kelvora::bench {
namespace {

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
    // "RESULT peer case rate metric"
    const std::vector<std::string> w = words(line);
    const auto rate = w.size() == 5 ? readDouble(w[3]) : std::nullopt;
    const auto metric = w.size() == 5 ? readDouble(w[4]) : std::nullopt;
    if (w.size() == 5 && w[0] == "RESULT" && rate && metric)
      figures[w[1]][w[2]] = {*rate, *metric};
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
    std::printf("ours %s: %s examples/s (%zu training rows x %s epochs), last validation metric %s\n",
                c.name.c_str(), fixed(best.examplesPerSecond, 0).c_str(), c.data.split.train.size(),
                shortest(c.config.epochs).c_str(), fixed(best.lastValMetric, 4).c_str());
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
  const std::string ratio = std::isfinite(worst) ? fixed(worst, 2) : "-";
  std::printf("%s, worst ratio %s\n", line.c_str(), ratio.c_str());
  return std::isfinite(worst) ? 0 : 1;
}

const BenchRegistrar registrar("train", &runTrainBench);

}  // namespace
}  // namespace kelvora::bench
