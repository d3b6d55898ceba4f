// The parallel loop's promises: every part once, all ended when the call returns, and the
// failure a plain loop would throw, on workers started for the call and on kept workers.
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelvora {
namespace {

struct Setting {
  const char* name;
  int kept;     // setThreads
  int threads;  // asked by the call
};

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

class ParallelLoop : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override { parallel::setThreads(GetParam().kept); }
  void TearDown() override { parallel::setThreads(1); }
};

TEST_P(ParallelLoop, RunsEveryPartOnceAndReturnsWhenAllHaveEnded) {
  for (const int parts : {0, 1, 2, 3, 17, 200}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
    std::vector<int> ended(static_cast<size_t>(parts), 0);
    parallel::forEach(parts, GetParam().threads, [&](int k) {
      if (k % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++runs[size_t(k)];
      ended[size_t(k)] = 1;
    });
    for (int k = 0; k < parts; ++k) {
      EXPECT_EQ(runs[size_t(k)].load(), 1) << parts << " parts, part " << k;
      EXPECT_EQ(ended[size_t(k)], 1) << parts << " parts, part " << k;
    }
  }
}

TEST_P(ParallelLoop, ThrowsTheFailureOfTheLowestFailedPart) {
  // Part 40 fails first, part 7 later: a plain loop would throw part 7's failure.
  std::atomic<int> started{0};
  try {
    parallel::forEach(100, GetParam().threads, [&](int k) {
      ++started;
      if (k == 7) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        throw std::runtime_error("part 7");
      }
      if (k == 40) throw std::runtime_error("part 40");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    FAIL() << "no failure thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "part 7");
  }
  // Once a part has failed no further part starts: at most the ones already taken then.
  EXPECT_LT(started.load(), 100);
  if (GetParam().threads == 1) {
    EXPECT_EQ(started.load(), 8);
  }
}

TEST_P(ParallelLoop, TheCallerGoesOnAfterAFailure) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_THROW(parallel::forEach(8, GetParam().threads,
                                   [](int k) {
                                     if (k == 3) throw std::bad_alloc();
                                   }),
                 std::bad_alloc);
    int sum = 0;
    std::atomic<int> atomicSum{0};
    parallel::forEach(8, GetParam().threads, [&](int k) { atomicSum += k; });
    for (int k = 0; k < 8; ++k) sum += k;
    EXPECT_EQ(atomicSum.load(), sum);
  }
}

INSTANTIATE_TEST_SUITE_P(, ParallelLoop,
                         ::testing::Values(Setting{"oneThread", 1, 1}, Setting{"workersForTheCall", 1, 4},
                                           Setting{"keptWorkers", 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParallelDefaults, OneThreadWithNoWorker) {
  EXPECT_EQ(parallel::threads(), 1);
  EXPECT_EQ(parallel::partsFor(1e12, 1 << 20, 1), 1);
  EXPECT_GE(parallel::hardwareThreads(), 1);
}

}  // namespace
}  // namespace kelvora
