#include "engine/rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kelvora;

// Outputs of the published Mulberry32 function (JavaScript, run once under node), as the
// 32-bit words that next() divides by 2^32.
TEST(Rng, MatchesTheReferenceMulberry32) {
  const struct {
    uint32_t seed;
    uint32_t words[6];
  } cases[] = {
      {0u, {1144304738u, 1416247u, 958946056u, 627933444u, 2007157716u, 2340967985u}},
      {1u, {2693262067u, 11749833u, 2265367787u, 4213581821u, 4159151403u, 1207330352u}},
      {42u, {2581720956u, 1925393290u, 3661312704u, 2876485805u, 750819978u, 2261697747u}},
      {1234u, {314799534u, 3021131492u, 3877737075u, 4168477787u, 175938938u, 505788695u}},
      {4294967295u, {3850105811u, 813802916u, 3073704848u, 4054706436u, 3630262831u, 2315588663u}},
      {2147483648u, {3524353788u, 1924613307u, 3365584844u, 2199219949u, 3602660773u, 1806097541u}},
  };
  for (const auto& c : cases) {
    Rng rng(c.seed);
    for (uint32_t word : c.words) EXPECT_EQ(rng.next(), double(word) / 4294967296.0) << "seed " << c.seed;
  }
}

TEST(Rng, SeedIsTruncatedThenWrapped) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double seed;
    uint32_t state;
  } cases[] = {
      {2.9, 2},
      {-2.5, 4294967294u},
      {-1, 4294967295u},
      {1e10, 1410065408u},
      {4294967296.0 + 5, 5},
      {std::nan(""), 0},
      {inf, 0},
      {-inf, 0},
      {-0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Rng(c.seed).state(), c.state) << c.seed;
  // A seed given as -1 runs the same sequence as 4294967295.
  Rng a(-1), b(4294967295.0);
  EXPECT_EQ(a.next(), b.next());
}

// The same algorithms written in JavaScript on the reference generator gave these values.
TEST(Rng, NormalCachesItsSpare) {
  Rng rng(42);
  const double expected[] = {-0.95616222938414897, 0.32207024932152961, -0.27302610488261042,
                             -0.49467275767671420, -1.8416271847835968};
  // sin, cos and log may differ from the browser's in the last bit.
  for (double e : expected) EXPECT_NEAR(rng.normal(), e, 1e-15);

  Rng other(99);
  other.normal();
  EXPECT_TRUE(other.spare().has_value());
  EXPECT_EQ(other.next(), 0.54087153496220708);  // the spare consumed no draw of its own
  other.normal();
  EXPECT_FALSE(other.spare().has_value());
}

TEST(Rng, IntegerAndShuffle) {
  Rng rng(7);
  const int64_t bounds[] = {10, 10, 10, 1000, 3, 1, 2147483648};
  const int64_t expected[] = {0, 0, 9, 699, 1, 0, 1001226954};
  for (size_t i = 0; i < std::size(bounds); ++i) EXPECT_EQ(rng.integer(bounds[i]), expected[i]);

  Rng s(1234);
  std::vector<int> list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  s.shuffle(list);
  EXPECT_EQ(list, (std::vector<int>{1, 3, 2, 4, 5, 9, 8, 7, 6, 0}));
  EXPECT_EQ(s.next(), 0.12749109929427505);  // nine draws for ten elements, no more
  std::vector<int> empty;
  s.shuffle(empty);
  std::vector<int> one{5};
  s.shuffle(one);
  EXPECT_EQ(one, std::vector<int>{5});
}
