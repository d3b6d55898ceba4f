// The logarithms the Windows build gives Math.log and Math.log10 are the Linux C library's:
// on Linux, with the C library they were taken from, both builds (fused and not) give the very
// bits of log and log10 on integers, values near 1, subnormals and random doubles.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "sandbox/c_log.h"

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

bool same(double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

// Integers (as incomes and prices are), values around 1 (the routine's own branch), the
// smallest numbers, the special values, then random bit patterns.
template <class Check>
void forEachInput(Check check) {
  for (int i = 0; i <= 100001; ++i) check(double(i));
  for (int i = -100000; i <= 100000; ++i) check(1.0 + i * 1e-6);
  for (double x : {5e-324, 1e-310, 2.2250738585072014e-308, -1.0, -0.0, double(HUGE_VAL), -double(HUGE_VAL), double(NAN)})
    check(x);
  std::uint64_t s = 88172645463325252ull;
  for (int i = 0; i < 1000000; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    double x;
    const std::uint64_t b = s & 0x7fffffffffffffffull;
    std::memcpy(&x, &b, sizeof x);
    check(x);
  }
}

bool fused() { return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2"); }

TEST(WindowsLogarithms, EqualTheLinuxLibrarysToTheBit) {
  if (std::string(gnu_get_libc_version()) != "2.36") GTEST_SKIP() << "taken from the C library 2.36";
  long logs = 0, log10s = 0;
  forEachInput([&](double x) {
    if (!same(kelvora_log(x), std::log(x)) && logs++ < 3) ADD_FAILURE() << "log " << std::hexfloat << x;
    if (!same(kelvora_log10(x), std::log10(x)) && log10s++ < 3) ADD_FAILURE() << "log10 " << std::hexfloat << x;
  });
  EXPECT_EQ(logs, 0);
  EXPECT_EQ(log10s, 0);
}

// The build that is not chosen here is the one the library chooses on other processors: both
// are its own, and they do differ (which is why the choice is made as the library makes it).
TEST(WindowsLogarithms, TheTwoBuildsDifferWhereTheLibrarysDo) {
  long differ = 0;
  forEachInput([&](double x) { differ += !same(kelvora_log_fma(x), kelvora_log_sse2(x)); });
  EXPECT_GT(differ, 0);
  if (fused()) {
    EXPECT_TRUE(same(kelvora_log(2.5), kelvora_log_fma(2.5)));
  }
}

}  // namespace
