// kelvora-bench train [--repeat N] [--no-peers] [--small] [--only a|b|c|d|e] [--threads T]
// Trains three networks shaped like the guided examples and two large ones (400-256-128-10
// and 400-1024-1024-10, unless --small) with the program's own engine, then the same
// trainings in PyTorch and scikit-learn (bench/train_peers.py, one thread each), and prints
// the examples per second of each, the last line being
//   train: examples/s ours a/b/c/d/e, torch a/b/c/d/e, sklearn a/b/c/d/e, worst ratio r
// Examples per second = training rows x epochs / wall time of the training, the epoch-end
// evaluations on the validation and training parts included, the drawing of the weights and
// the building of the trainer left out (as in the peers' timings). Each figure is the best of
// N runs (default 3).
// For the large networks it also prints the floating-point operations per second reached
// (multiply-adds counted as two) as a fraction of this core's peak, which it measures first
// with a loop of independent fused multiply-adds on the widest registers the processor has.
// With --threads T (0: every core) the large networks are also trained with the engine's
// work split over T threads, which gives the same bits; every other figure is one thread's.
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"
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

#if defined(__x86_64__) && defined(__GNUC__)
// Independent chains of fused multiply-adds, as many as hide their latency: the most a core
// can compute. Each call does `rounds` x kChains x 8 (or 4) multiply-adds.
constexpr int kChains = 12;

__attribute__((target("avx512f"))) double fmaLoop512(long rounds) {
  __m512d acc[kChains];
  for (int c = 0; c < kChains; ++c) acc[c] = _mm512_set1_pd(1.0 + c * 1e-3);
  const __m512d a = _mm512_set1_pd(0.999999), b = _mm512_set1_pd(1e-7);
  for (long k = 0; k < rounds; ++k) {
    for (int c = 0; c < kChains; ++c) acc[c] = _mm512_fmadd_pd(acc[c], a, b);
    __asm__ volatile("" : "+v"(acc[0]), "+v"(acc[1]), "+v"(acc[2]), "+v"(acc[3]));
  }
  double sum = 0;
  // (The header's reduction sets off a false "used uninitialized" warning in this compiler.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  for (int c = 0; c < kChains; ++c) sum += _mm512_reduce_add_pd(acc[c]);
#pragma GCC diagnostic pop
  return sum;
}

__attribute__((target("avx2,fma"))) double fmaLoop256(long rounds) {
  __m256d acc[kChains];
  for (int c = 0; c < kChains; ++c) acc[c] = _mm256_set1_pd(1.0 + c * 1e-3);
  const __m256d a = _mm256_set1_pd(0.999999), b = _mm256_set1_pd(1e-7);
  for (long k = 0; k < rounds; ++k) {
    for (int c = 0; c < kChains; ++c) acc[c] = _mm256_fmadd_pd(acc[c], a, b);
    __asm__ volatile("" : "+x"(acc[0]), "+x"(acc[1]), "+x"(acc[2]), "+x"(acc[3]));
  }
  double sum = 0;
  for (int c = 0; c < kChains; ++c) {
    const __m128d half = _mm_add_pd(_mm256_castpd256_pd128(acc[c]), _mm256_extractf128_pd(acc[c], 1));
    sum += _mm_cvtsd_f64(half) + _mm_cvtsd_f64(_mm_unpackhi_pd(half, half));
  }
  return sum;
}

// The one-core double-precision peak in operations per second (best of five tenths of a
// second), and the registers it was measured with; 0 where no fused multiply-add exists.
std::pair<double, const char*> measurePeak() {
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx512f");
  if (!wide && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) return {0, "none"};
  const int lanes = wide ? 8 : 4;
  const long rounds = 20'000'000;
  double best = 0;
  volatile double sink = 0;
  for (int k = 0; k < 5; ++k) {
    const auto start = std::chrono::steady_clock::now();
    sink = sink + (wide ? fmaLoop512(rounds) : fmaLoop256(rounds));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, double(rounds) * kChains * lanes * 2 / seconds);
  }
  return {best, wide ? "AVX-512" : "AVX2 FMA"};
}
#else
std::pair<double, const char*> measurePeak() { return {0, "none"}; }
#endif

// The resident memory of this process in bytes: "VmRSS" now, or "VmHWM" its peak since the
// last resetPeakMemory (Linux; 0 elsewhere).
double residentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return readDouble(std::string_view(line).substr(std::strlen(field))).value_or(0) * 1024;
  return 0;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Large blocks are then always mapped afresh and given back when freed (glibc otherwise
// raises its threshold after the first frees and serves them from memory it kept), so that
// the resident memory shows what a training holds.
void mapLargeBlocksAfresh() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  malloc_trim(0);  // and what the earlier cases freed is given back
#endif
}

struct TrainOptions {
  int repeat = 3;
  bool peers = true, small = false;
  int threads = 1;
  std::string only;
};

TrainOptions readOptions(int argc, char** argv) {
  TrainOptions o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) o.repeat = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--no-peers") == 0) o.peers = false;
    if (std::strcmp(argv[i], "--small") == 0) o.small = true;
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      o.threads = std::atoi(argv[++i]);
      if (o.threads <= 0) o.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    }
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) o.only = argv[++i];
  }
  return o;
}

// The best of `repeat` trainings of a case on one thread; for a large case also the peak
// memory of its first training, its rate on o.threads threads and the operations per second
// it reached. Returns the examples per second.
double runOurs(const TrainCase& c, const TrainOptions& o, double peak) {
  OurRun best;
  const bool large = c.spec.inputSize >= 400;
  double before = 0, peakDuring = 0;
  for (int r = 0; r < o.repeat; ++r) {
    if (large && r == 0) {
      mapLargeBlocksAfresh();  // from the first large case on: the small ones run as they always have
      resetPeakMemory();
      before = residentBytes("VmRSS:");
    }
    const OurRun run = trainOurs(c);
    if (large && r == 0) peakDuring = residentBytes("VmHWM:");
    if (run.examplesPerSecond > best.examplesPerSecond) best = run;
  }
  std::printf("ours %s: %s examples/s (%zu training rows x %s epochs), last validation metric %s\n",
              c.name.c_str(), fixed(best.examplesPerSecond, 0).c_str(), c.data.split.train.size(),
              shortest(c.config.epochs).c_str(), fixed(best.lastValMetric, 4).c_str());
  if (large && before > 0) {
    // What the training added at its peak: the network, its gradients, the optimizer's
    // moments and the buffers of a batch.
    const double parameters = specParameterCount(c.spec) * sizeof(double);
    std::printf("ours %s: peak memory of the training %s MiB, %s x the parameters (%s MiB)\n", c.name.c_str(),
                fixed((peakDuring - before) / 1048576, 1).c_str(), fixed((peakDuring - before) / parameters, 2).c_str(),
                fixed(parameters / 1048576, 1).c_str());
  }
  if (large && o.threads > 1) {
    parallel::setThreads(o.threads);
    OurRun split;
    for (int r = 0; r < o.repeat; ++r) {
      const OurRun run = trainOurs(c);
      if (run.examplesPerSecond > split.examplesPerSecond) split = run;
    }
    parallel::setThreads(1);
    std::printf("ours %s: %s examples/s on %d threads (%s x one thread), last validation metric %s\n",
                c.name.c_str(), fixed(split.examplesPerSecond, 0).c_str(), o.threads,
                fixed(split.examplesPerSecond / best.examplesPerSecond, 2).c_str(),
                fixed(split.lastValMetric, 4).c_str());
  }
  if (large) {
    const double flops = trainingFlops(c) * best.examplesPerSecond /
                         (double(c.data.split.train.size()) * c.config.epochs);
    if (peak > 0)
      std::printf("ours %s: %s GFLOP/s, %s %% of the one-core peak\n", c.name.c_str(), fixed(flops / 1e9, 1).c_str(),
                  fixed(100 * flops / peak, 0).c_str());
    else
      std::printf("ours %s: %s GFLOP/s\n", c.name.c_str(), fixed(flops / 1e9, 1).c_str());
  }
  return best.examplesPerSecond;
}

using PeerFigures = std::map<std::string, std::map<std::string, std::pair<double, double>>>;

// The last line: every rate, and the worst of ours over the best peer's; returns that ratio
// (infinite when no peer ran).
double printSummary(const std::vector<TrainCase>& cases, const std::vector<double>& ours, PeerFigures& figures) {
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
  return worst;
}

int runTrainBench(int argc, char** argv) {
  const TrainOptions o = readOptions(argc, argv);
  std::vector<TrainCase> cases = makeCases();
  if (!o.small)
    for (TrainCase& c : makeLargeCases()) cases.push_back(std::move(c));
  if (!o.only.empty()) std::erase_if(cases, [&](const TrainCase& c) { return c.name != o.only; });
  const auto [peak, peakRegisters] = o.small ? std::pair<double, const char*>{0, "none"} : measurePeak();
  if (peak > 0)
    std::printf("peak: %s GFLOP/s on one core (%s fused multiply-adds)\n", fixed(peak / 1e9, 1).c_str(), peakRegisters);
  std::vector<double> ours;
  for (const auto& c : cases) ours.push_back(runOurs(c, o, peak));
  PeerFigures figures;
  if (o.peers) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kelvora-bench-train-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    writeCases(dir, cases);
    const bool ok = runPeers(dir, o.repeat, figures);
    std::filesystem::remove_all(dir);
    if (!ok)
      std::fprintf(stderr,
                   "train: the Python peers failed (scripts/install-deps.sh --bench installs them)\n");
  }
  return std::isfinite(printSummary(cases, ours, figures)) ? 0 : 1;
}

const BenchRegistrar registrar("train", &runTrainBench);

}  // namespace
}  // namespace kelvora::bench
