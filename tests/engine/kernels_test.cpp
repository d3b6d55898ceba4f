// Every version of the inner loops this processor can run gives the scalar reference's bits.
#include "engine/kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/rng.h"

namespace kelvora {
namespace {

using kernels::KernelSet;

// Magnitudes from 1e-3 to 1e3 and both signs, so that a sum taken in another order, or a
// product fused with its add, would change some last bits.
std::vector<double> draws(Rng& rng, size_t n, double zeroEvery = 0) {
  // zeroEvery is a probability, not a period: 0.3 turns about three values in ten into zero. At
  // its default of 0 the extra draw is skipped, so the random sequence uses two draws per element
  // instead of three.
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    // The exponent is uniform between -3 and 3, which spreads the values evenly over the decades.
    const double magnitude = std::pow(10.0, 6 * rng.next() - 3);
    v[i] = (rng.next() < 0.5 ? -1 : 1) * magnitude;
    if (zeroEvery > 0 && rng.next() < zeroEvery) v[i] = 0;
  }
  return v;
}

// Comparing bit patterns tells -0.0 from 0.0, which == would accept, and lets identical NaNs
// match. The ASSERT leaves only this helper at the first difference; the calling test goes on with
// its next comparison.
void expectSameBits(const std::vector<double>& got, const std::vector<double>& want,
                    const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(want[i]))
        << what << ", element " << i << ": " << got[i] << " instead of " << want[i];
}

std::string label(const KernelSet& set, int units, int inputs) {
  return std::string(set.name) + ", " + std::to_string(units) + " units, " + std::to_string(inputs) +
         " inputs";
}

// The order of runnable() matters: the reference is first, and the last entry is the one the
// engine must pick by default. Entries are compared by address, so these must be the same objects
// and not copies.
TEST(Kernels, TheReferenceComesFirstAndTheEngineRunsOneOfThem) {
  const auto sets = kernels::runnable();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), &kernels::reference());
  // Only the value "baseline" forces the reference. With the variable unset or holding another
  // text, the last runnable set is expected.
  const char* path = std::getenv("KELVORA_ENGINE_PATH");
  if (path != nullptr && std::string_view(path) == "baseline")
    EXPECT_EQ(&kernels::active(), &kernels::reference());
  else
    EXPECT_EQ(&kernels::active(), sets.back()) << "the widest version that runs";
}

// Widths that are not multiples of any version's blocks of neurons, inputs, rows or
// registers, with one far wider than a block.
constexpr int kWidths[] = {1, 2, 3, 7, 13, 31, 257};

TEST(Kernels, ForwardAndBackwardGiveTheReferenceBits) {
  const KernelSet& ref = kernels::reference();
  for (const KernelSet* set : kernels::runnable()) {
    for (const int units : kWidths) {
      for (const int inputs : kWidths) {
        const std::string what = label(*set, units, inputs);
        Rng rng(units * 1000 + inputs);
        const std::vector<double> w = draws(rng, size_t(units) * inputs);
        std::vector<double> b = draws(rng, size_t(units));
        b[0] = -0.0;  // a sum that starts from -0 keeps it until something is added
        const std::vector<double> x = draws(rng, size_t(inputs), 0.2);
        const std::vector<double> dz = draws(rng, size_t(units), 0.3);  // some rows skipped

        std::vector<double> sums(b.size(), 9.0), wantSums(b.size(), -9.0);
        set->weightedSums(w.data(), b.data(), units, inputs, x.data(), sums.data());
        ref.weightedSums(w.data(), b.data(), units, inputs, x.data(), wantSums.data());
        expectSameBits(sums, wantSums, "weighted sums, " + what);

        // Accumulated onto gradients that already hold something, as over a batch.
        std::vector<double> gW = draws(rng, w.size()), gb = draws(rng, b.size());
        std::vector<double> wantGW = gW, wantGb = gb;
        set->accumulateParameterGradients(dz.data(), x.data(), units, inputs, gW.data(), gb.data());
        ref.accumulateParameterGradients(dz.data(), x.data(), units, inputs, wantGW.data(), wantGb.data());
        expectSameBits(gW, wantGW, "weight gradients, " + what);
        expectSameBits(gb, wantGb, "bias gradients, " + what);

        std::vector<double> gradIn(size_t(inputs), 7.0), wantGradIn(size_t(inputs), -7.0);
        set->inputGradientSums(w.data(), dz.data(), units, inputs, gradIn.data());
        ref.inputGradientSums(w.data(), dz.data(), units, inputs, wantGradIn.data());
        expectSameBits(gradIn, wantGradIn, "input gradient, " + what);
      }
    }
  }
}

// Several rows at once must give, row by row, what the one-row reference gives, the
// parameter gradients having taken the rows in order. The forward loop reads and writes its
// examples feature by feature, in lanes rounded up to 8; the backward loops take rows wider
// than their data. A gradient of -0 and weights that are not finite where dz is 0 show
// whether a skipped term is really skipped.
TEST(Kernels, SeveralRowsGiveTheOneRowReferenceBits) {
  const KernelSet& ref = kernels::reference();
  for (const KernelSet* set : kernels::runnable()) {
    for (const int rows : {1, 2, 3, 7, 13, 31, 32, 65}) {
      for (const int units : kWidths) {
        for (const int inputs : kWidths) {
          const std::string what = label(*set, units, inputs) + ", " + std::to_string(rows) + " rows";
          Rng rng(rows * 1000000 + units * 1000 + inputs);
          const int lanes = (rows + 7) / 8 * 8, xStride = inputs + 3, dzStride = units + 1;
          std::vector<double> w = draws(rng, size_t(units) * inputs);
          const std::vector<double> b = draws(rng, size_t(units));
          const std::vector<double> X = draws(rng, size_t(rows) * xStride, 0.2);
          std::vector<double> dZ = draws(rng, size_t(rows) * dzStride, 0.5);

          std::vector<double> Xt(size_t(inputs) * lanes, 0.0);
          for (int r = 0; r < rows; ++r)
            for (int i = 0; i < inputs; ++i) Xt[size_t(i) * lanes + r] = X[size_t(r) * xStride + i];
          std::vector<double> sumsT(size_t(units) * lanes, 9.0);
          set->weightedSumsRows(w.data(), b.data(), units, inputs, Xt.data(), lanes, sumsT.data());
          std::vector<double> sums, wantSums(size_t(rows) * units);
          for (int r = 0; r < rows; ++r) {
            for (int j = 0; j < units; ++j) sums.push_back(sumsT[size_t(j) * lanes + r]);
            ref.weightedSums(w.data(), b.data(), units, inputs, X.data() + size_t(r) * xStride,
                             wantSums.data() + size_t(r) * units);
          }
          expectSameBits(sums, wantSums, "weighted sums, " + what);

          // Onto gradients that hold something, then onto cleared ones the kernel need not read.
          for (const bool cleared : {false, true}) {
            std::vector<double> gW = draws(rng, w.size()), gb = draws(rng, b.size());
            gW[0] = -0.0;
            if (cleared) std::fill(gW.begin(), gW.end(), 0.0);
            std::vector<double> wantGW = gW, wantGb = gb;
            set->accumulateParameterGradientsRows(dZ.data(), dzStride, X.data(), xStride, rows, units, inputs,
                                                  gW.data(), gb.data(), cleared);
            for (int r = 0; r < rows; ++r)
              ref.accumulateParameterGradients(dZ.data() + size_t(r) * dzStride, X.data() + size_t(r) * xStride,
                                               units, inputs, wantGW.data(), wantGb.data());
            expectSameBits(gW, wantGW, "weight gradients, " + what);
            expectSameBits(gb, wantGb, "bias gradients, " + what);
          }

          // A neuron with an infinite weight that no row uses.
          const int unused = units / 2;
          for (int r = 0; r < rows; ++r) dZ[size_t(r) * dzStride + unused] = 0;
          w[size_t(unused) * inputs + inputs / 2] = INFINITY;
          const int gradStride = inputs + 2;
          std::vector<double> gradIn(size_t(rows) * gradStride, 7.0), wantGradIn(gradIn);
          set->inputGradientSumsRows(w.data(), dZ.data(), dzStride, rows, units, inputs, gradIn.data(),
                                     gradStride, false);
          for (int r = 0; r < rows; ++r)
            ref.inputGradientSums(w.data(), dZ.data() + size_t(r) * dzStride, units, inputs,
                                  wantGradIn.data() + size_t(r) * gradStride);
          expectSameBits(gradIn, wantGradIn, "input gradient, " + what);

          // The same sums in two calls, the second going on from where the first left them.
          if (units > 1) {
            const int first = units / 3 + 1;
            std::vector<double> parts(size_t(rows) * gradStride, 7.0);
            set->inputGradientSumsRows(w.data(), dZ.data(), dzStride, rows, first, inputs, parts.data(), gradStride,
                                       false);
            set->inputGradientSumsRows(w.data() + size_t(first) * inputs, dZ.data() + first, dzStride, rows,
                                       units - first, inputs, parts.data(), gradStride, true);
            expectSameBits(parts, wantGradIn, "input gradient in two parts, " + what);
          }
        }
      }
    }
  }
}

TEST(Kernels, ElementwiseLoopsGiveTheReferenceBits) {
  const KernelSet& ref = kernels::reference();
  for (const KernelSet* set : kernels::runnable()) {
    for (const size_t n : {size_t(1), size_t(3), size_t(7), size_t(17), size_t(64), size_t(67)}) {
      const std::string what = std::string(set->name) + ", " + std::to_string(n) + " elements";
      Rng rng{double(n)};
      const std::vector<double> grad = draws(rng, n);
      const std::vector<double> zeros(n, 0.0);
      std::vector<double> w = draws(rng, n), v = draws(rng, n), m = draws(rng, n), s(n);
      for (double& e : s) e = std::fabs(rng.normal());  // a second moment is never negative
      {
        std::vector<double> w1 = w, v1 = v, w2 = w, v2 = v, g1 = grad, g2 = grad;
        set->sgdUpdate(w1.data(), g1.data(), v1.data(), n, 1.0 / 3, 1e-3, 0.9, 0.05);
        ref.sgdUpdate(w2.data(), g2.data(), v2.data(), n, 1.0 / 3, 1e-3, 0.9, 0.05);
        expectSameBits(w1, w2, "SGD weights, " + what);
        expectSameBits(v1, v2, "SGD velocity, " + what);
        expectSameBits(g1, zeros, "SGD gradients cleared, " + what);
        expectSameBits(g2, zeros, "SGD gradients cleared (reference), " + what);
      }
      // Early bias corrections, then the first one grown to exactly 1, then both.
      for (const auto& [c1, c2] : {std::pair{0.271, 0.002997}, std::pair{1.0, 0.3}, std::pair{1.0, 1.0}}) {
        std::vector<double> w1 = w, m1 = m, s1 = s, w2 = w, m2 = m, s2 = s, g1 = grad, g2 = grad;
        set->adamUpdate(w1.data(), g1.data(), m1.data(), s1.data(), n, 1.0 / 3, 1e-3, 0.01, c1, c2);
        ref.adamUpdate(w2.data(), g2.data(), m2.data(), s2.data(), n, 1.0 / 3, 1e-3, 0.01, c1, c2);
        expectSameBits(g1, zeros, "Adam gradients cleared, " + what);
        expectSameBits(g2, zeros, "Adam gradients cleared (reference), " + what);
        expectSameBits(w1, w2, "Adam weights, " + what);
        expectSameBits(m1, m2, "Adam first moment, " + what);
        expectSameBits(s1, s2, "Adam second moment, " + what);
        // The formula itself, every division taken, even by a correction of exactly 1.
        std::vector<double> w3 = w;
        for (size_t e = 0; e < n; ++e) {
          const double g = grad[e] * (1.0 / 3) + 1e-3 * w[e];
          const double me = 0.9 * m[e] + (1 - 0.9) * g, se = 0.999 * s[e] + (1 - 0.999) * (g * g);
          w3[e] = w[e] + -0.01 * (me / c1) / (std::sqrt(se / c2) + 1e-8);
        }
        expectSameBits(w2, w3, "Adam formula, " + what);
      }
      std::vector<double> in(n);
      for (double& e : in) e = 20 * (2 * rng.next() - 1);  // within both fast ranges
      std::vector<double> got(n), want(n);
      EXPECT_FALSE(set->expFastArray(in.data(), got.data(), n)) << what;
      EXPECT_FALSE(ref.expFastArray(in.data(), want.data(), n)) << what;
      expectSameBits(got, want, "exp, " + what);
      EXPECT_FALSE(set->tanhFastArray(in.data(), got.data(), n)) << what;
      EXPECT_FALSE(ref.tanhFastArray(in.data(), want.data(), n)) << what;
      expectSameBits(got, want, "tanh, " + what);
      // One element out of range: nothing written, the caller redoes them one by one.
      in[n / 2] = 800;
      std::vector<double> untouched(n, 5.0);
      EXPECT_TRUE(set->expFastArray(in.data(), untouched.data(), n)) << what;
      expectSameBits(untouched, std::vector<double>(n, 5.0), "exp out of range, " + what);
    }
  }
}

}  // namespace
}  // namespace kelvora
