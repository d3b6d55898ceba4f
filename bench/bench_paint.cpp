// kelvora-bench paint [--repeat N] [--busy] [--width W]
// The training view's network drawing (67-55-28-10 with live values and errors, as case b
// of the training benchmark draws it) painted again after each of N small changes of its
// weights and values, the way snapshots arrive during a training. --busy keeps one more
// thread spinning, as the engine thread does while it trains. Last line:
//   paint: <ms> ms per paint (longest <ms>), <ms> ms of processor time per paint
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "interface/lab/views/network_view.h"
#include "interface/shell/widgets/fonts.h"

namespace kelvora::bench {
namespace {

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int runPaintBench(int argc, char** argv) {
  int repeat = 100;
  int width = 1100;
  bool busy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) width = std::max(200, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--busy") == 0) busy = true;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  installApplicationFonts();

  const std::vector<double> sizes{67, 55, 28, 10};
  size_t count = 0;
  for (size_t l = 1; l < sizes.size(); ++l) count += size_t(sizes[l] * sizes[l - 1] + sizes[l]);
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0, 0.3);
  std::vector<double> params(count);
  for (double& w : params) w = normal(random);
  std::vector<std::vector<double>> values, errors;
  for (double s : sizes) values.emplace_back(size_t(s), 0.0);
  for (size_t l = 1; l < sizes.size(); ++l) errors.emplace_back(size_t(sizes[l]), 0.0);

  NetworkView view;
  view.setStructure(sizes, {"relu", "relu", "softmax"});
  view.setDrawingHeight(340);
  QStringList outputs;
  for (int o = 0; o < 10; ++o) outputs << QStringLiteral("classe %1").arg(o + 1);
  view.setOutputNames(outputs);
  view.resize(width, view.heightForWidth(width));
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);

  std::atomic<bool> spinning{busy};
  double spinnerSeconds = 0;
  std::thread spinner([&] {
    volatile double x = 0;
    while (spinning.load(std::memory_order_relaxed)) x = x + 1;
    spinnerSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  });

  double longest = 0;
  QElapsedTimer all;
  all.start();
  const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int r = 0; r < repeat; ++r) {
    // A training step: every weight and value moves a little.
    for (double& w : params) w += normal(random) * 0.02;
    for (auto& column : values)
      for (double& v : column) v = normal(random);
    for (auto& layer : errors)
      for (double& e : layer) e = normal(random) * 0.1;
    view.setParams(params);
    view.setValues(values);
    view.setErrors(errors);
    QElapsedTimer once;
    once.start();
    image.fill(Qt::white);
    view.render(&image);
    longest = std::max(longest, double(once.nsecsElapsed()) / 1e6);
  }
  const double wall = double(all.nsecsElapsed()) / 1e9;
  spinning = false;
  spinner.join();
  // Processor time of every thread but the spinner: the drawing's, wherever Qt runs it.
  const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart - spinnerSeconds;
  std::printf("paint: %s ms per paint (longest %s), %s ms of processor time per paint\n",
              fixed(wall * 1000 / repeat, 2).c_str(), fixed(longest, 2).c_str(),
              fixed(cpu * 1000 / repeat, 2).c_str());
  return 0;
}

const BenchRegistrar registrar("paint", &runPaintBench);

}  // namespace
}  // namespace kelvora::bench
