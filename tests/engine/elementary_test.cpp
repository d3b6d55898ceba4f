#include "engine/elementary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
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

// How far a result is from the exact value, in units in the last place of the double
// nearest to it. The exact value comes from the long-double functions (64 bits of
// precision: 11 more than a double, so their own error counts for at most 1/1000 ulp).
long double ulpError(double got, long double exact) {
  const double nearest = double(exact);
  const double magnitude = std::fabs(nearest);
  const long double ulp =
      std::max<long double>(std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude,
                            std::numeric_limits<double>::denorm_min());
  return std::fabs((long double)got - exact) / ulp;
}

// The largest error over the arguments, printed so that the documented bounds can be
// checked against the measure.
template <typename Ours, typename Exact>
long double worstError(const char* name, const std::vector<double>& xs, Ours ours, Exact exact) {
  long double worst = 0;
  double where = 0;
  for (double x : xs) {
    const long double e = ulpError(ours(x), exact((long double)x));
    if (e > worst) worst = e, where = x;
  }
  std::printf("%s: at most %.3Lf ulp (at %.17g)\n", name, worst, where);
  return worst;
}

// Magnitudes spread evenly over [10^lo, 10^hi], n of them.
std::vector<double> logSpread(Rng& rng, double lo, double hi, int n) {
  std::vector<double> xs;
  for (int k = 0; k < n; ++k) xs.push_back(std::pow(10.0, lo + (hi - lo) * rng.next()));
  return xs;
}

bool longDoubleIsWider() { return std::numeric_limits<long double>::digits >= 64; }

TEST(Elementary, LogarithmsWithinTheirBound) {
  if (!longDoubleIsWider()) GTEST_SKIP() << "long double no wider than double here: no exact reference";
  Rng rng(11);
  std::vector<double> xs = logSpread(rng, -307, 308, 200000);
  for (int k = 0; k < 200000; ++k) xs.push_back(0.5 + 1.5 * rng.next());  // around 1, where ln is small
  for (int k = 0; k < 1000; ++k) xs.push_back(std::numeric_limits<double>::denorm_min() * (1 + k * 7919.0));
  EXPECT_LE(
      worstError(
          "log", xs, [](double x) { return elementary::log(x); }, [](long double x) { return std::log(x); }),
      1.0);

  std::vector<double> ys = logSpread(rng, -30, 15, 300000);
  for (int k = 0; k < 300000; ++k) ys.push_back(-ys[size_t(k)] * 0.9999999 / std::max(1.0, ys[size_t(k)]));
  for (int k = 0; k < 200000; ++k) ys.push_back(-1 + std::pow(10.0, -15 * rng.next()));  // close to -1
  EXPECT_LE(worstError(
                "log1p", ys, [](double x) { return elementary::log1p(x); },
                [](long double x) { return std::log1p(x); }),
            1.0);
}

TEST(Elementary, ExpMinusOneWithinItsBound) {
  if (!longDoubleIsWider()) GTEST_SKIP() << "long double no wider than double here: no exact reference";
  Rng rng(12);
  std::vector<double> xs = logSpread(rng, -30, 2.85, 400000);  // up to 708
  for (int k = 0; k < 400000; ++k) xs.push_back(-xs[size_t(k)]);
  for (int k = 0; k < 400000; ++k) xs.push_back(4 * rng.next() - 2);  // where k is -3 to 3
  EXPECT_LE(worstError(
                "expm1", xs, [](double x) { return elementary::expm1(x); },
                [](long double x) { return std::expm1(x); }),
            2.0);
}

// The reference reduces the angle itself, exactly, to the nearest quarter turn, and takes the
// long-double sine and cosine of the rest.
TEST(Elementary, SineAndCosineOfTurnsWithinTheirBound) {
  if (!longDoubleIsWider()) GTEST_SKIP() << "long double no wider than double here: no exact reference";
  const long double twoPi = 6.283185307179586476925286766559005768L;
  const auto exact = [&](long double t, bool sine) {
    const long double q = std::nearbyint(4 * t);
    const long double angle = (t - q / 4) * twoPi;
    const int quadrant = int(std::fmod(q, 4.0L) + 4) % 4;
    const long double s = std::sin(angle), c = std::cos(angle);
    const long double turned[4][2] = {{s, c}, {c, -s}, {-s, -c}, {-c, s}};
    return turned[quadrant][sine ? 0 : 1];
  };
  Rng rng(13);
  std::vector<double> ts;
  for (int k = 0; k < 200000; ++k) ts.push_back(rng.next());  // as the generator draws them
  for (int k = 0; k < 100000; ++k) ts.push_back(2000 * rng.next() - 1000);
  EXPECT_LE(worstError(
                "sin of turns", ts, [](double t) { return elementary::sinCosTurns(t).sin; },
                [&](long double t) { return exact(t, true); }),
            1.0);
  EXPECT_LE(worstError(
                "cos of turns", ts, [](double t) { return elementary::sinCosTurns(t).cos; },
                [&](long double t) { return exact(t, false); }),
            1.0);
  // The quarter turns are exact.
  const struct {
    double turns, sin, cos;
  } quarters[] = {{0, 0, 1}, {0.25, 1, 0}, {0.5, 0, -1}, {0.75, -1, 0}, {-0.25, -1, 0}, {3, 0, 1}};
  for (const auto& q : quarters) {
    EXPECT_EQ(elementary::sinCosTurns(q.turns).sin, q.sin) << q.turns;
    EXPECT_EQ(elementary::sinCosTurns(q.turns).cos, q.cos) << q.turns;
  }
}

TEST(Elementary, IntegerPowersWithinTheirBound) {
  if (!longDoubleIsWider()) GTEST_SKIP() << "long double no wider than double here: no exact reference";
#ifdef _WIN32
  GTEST_SKIP() << "the C library's long double pow is no exact reference here";
#endif
  Rng rng(14);
  for (const double base : {0.9, 0.999, 0.5 + 0.5 * rng.next(), rng.next()}) {
    long double worst = 0;
    for (int64_t n = 0; n < 200000; n += 1 + int64_t(n / 50)) {
      const long double exact = std::pow((long double)base, (long double)n);
      if (exact < 0x1p-969L) break;
      worst = std::max(worst, ulpError(elementary::powInteger(base, n), exact));
    }
    std::printf("powInteger(%.17g, n): at most %.3Lf ulp\n", base, worst);
    EXPECT_LE(worst, 1.0) << base;
  }
  EXPECT_EQ(elementary::powInteger(0.9, 0), 1.0);
  EXPECT_EQ(elementary::powInteger(0.5, 10), 0x1p-10);
}

TEST(Elementary, LogarithmAndExpMinusOneEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(elementary::log(1.0), 0.0);
  EXPECT_EQ(elementary::log(0.0), -inf);
  EXPECT_EQ(elementary::log(-0.0), -inf);
  EXPECT_TRUE(std::isnan(elementary::log(-1.0)));
  EXPECT_TRUE(std::isnan(elementary::log(std::nan(""))));
  EXPECT_EQ(elementary::log(inf), inf);
  EXPECT_EQ(elementary::log1p(-1.0), -inf);
  EXPECT_TRUE(std::isnan(elementary::log1p(-2.0)));
  EXPECT_EQ(elementary::log1p(inf), inf);
  EXPECT_TRUE(std::signbit(elementary::log1p(-0.0)));
  EXPECT_EQ(elementary::log1p(1e-300), 1e-300);
  EXPECT_TRUE(std::signbit(elementary::expm1(-0.0)));
  EXPECT_EQ(elementary::expm1(1e-300), 1e-300);
  EXPECT_EQ(elementary::expm1(-800.0), -1.0);
  EXPECT_EQ(elementary::expm1(800.0), inf);
  EXPECT_TRUE(std::isnan(elementary::sinCosTurns(inf).sin));
}

}  // namespace
}  // namespace kelvora
