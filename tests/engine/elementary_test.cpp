#include "engine/elementary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/rng.h"

namespace kelvora {
namespace {

int64_t unitsApart(double a, double b) {
  const auto ordered = [](double v) {
    const auto bits = std::bit_cast<int64_t>(v);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
  };
  return std::llabs(ordered(a) - ordered(b));
}

// Within a few units in the last place of the C library, and the array forms give the very
// bits of the one-value forms (the layers use the first, the inspection view the second).
TEST(Elementary, CloseToTheLibraryAndTheSameBitsInArrays) {
  Rng rng(77);
  std::vector<double> xs;
  for (const double scale : {1e-9, 0.3, 1.0, 5.0, 30.0, 700.0})
    for (int k = 0; k < 2000; ++k) xs.push_back((2 * rng.next() - 1) * scale);
  std::vector<double> exps(xs.size()), tanhs(xs.size());
  elementary::expArray(xs.data(), exps.data(), xs.size());
  elementary::tanhArray(xs.data(), tanhs.data(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    EXPECT_LE(unitsApart(exps[i], std::exp(xs[i])), 1) << xs[i];
    EXPECT_LE(unitsApart(tanhs[i], std::tanh(xs[i])), 4) << xs[i];
    EXPECT_EQ(std::bit_cast<int64_t>(exps[i]), std::bit_cast<int64_t>(elementary::exp(xs[i])));
    EXPECT_EQ(std::bit_cast<int64_t>(tanhs[i]), std::bit_cast<int64_t>(elementary::tanh(xs[i])));
  }
}

TEST(Elementary, EdgesOfTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs{0.0, -0.0, 709.5,        709.9, -744.0, -746.0,
                         inf, -inf, std::nan(""), 22.0,  -23.0,  1e-310};
  std::vector<double> exps(xs.size()), tanhs(xs.size());
  elementary::expArray(xs.data(), exps.data(), xs.size());
  elementary::tanhArray(xs.data(), tanhs.data(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    if (std::isnan(xs[i])) {
      EXPECT_TRUE(std::isnan(exps[i]) && std::isnan(tanhs[i]));
      continue;
    }
    EXPECT_EQ(exps[i], std::exp(xs[i])) << xs[i];  // exact here, subnormal results included
    EXPECT_EQ(tanhs[i], std::tanh(xs[i])) << xs[i];
    EXPECT_EQ(std::signbit(tanhs[i]), std::signbit(xs[i])) << xs[i];
  }
}

}  // namespace
}  // namespace kelvora
