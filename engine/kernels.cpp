/*
 * Holds the scalar loops that fix the result bits for every other set, and chooses the set the
 * engine runs. A call to active() runs choose() once, which takes either the reference or the last
 * entry of the list built by findRunnable(). runnable() hands out that same cached list, so a set
 * chosen by width is also one a caller can find there. The sets are constant tables of function
 * pointers, and the two function-local statics don't change once initialised.
 */
#include "engine/kernels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "engine/kernel_loops.h"

namespace kelvora::kernels {

namespace {

using namespace detail;

// --- The scalar reference -------------------------------------------------------------------

void weightedSumsReference(const double* W, const double* b, int units, int inSize, const double* x,
                           double* sums) {
  for (int j = 0; j < units; ++j) {
    const double* wRow = W + size_t(j) * inSize;
    // Starting from the bias is part of the contract, since floating-point addition depends on
    // order: adding b[j] last could round differently.
    double sum = b[j];
    for (int i = 0; i < inSize; ++i) sum += wRow[i] * x[i];
    sums[j] = sum;
  }
}

void accumulateParameterGradientsReference(const double* dz, const double* x, int units, int inSize,
                                           double* gW, double* gb) {
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
    // Comes before the zero test so that the bias gradient takes every delta, even a zero one. A
    // NaN delta isn't equal to 0, so it reaches the weights' row too.
    gb[j] += d;
    if (d == 0) continue;  // an inactive ReLU unit, an output that already matches its target
    double* gRow = gW + size_t(j) * inSize;
    for (int i = 0; i < inSize; ++i) gRow[i] += d * x[i];
  }
}

void inputGradientSumsReference(const double* W, const double* dz, int units, int inSize, double* gradIn) {
  std::fill(gradIn, gradIn + inSize, 0.0);
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
    // Skipping is more than a saving: an infinite weight times 0 would put a NaN into gradIn.
    if (d == 0) continue;
    const double* wRow = W + size_t(j) * inSize;
    for (int i = 0; i < inSize; ++i) gradIn[i] += wRow[i] * d;
  }
}

// Several rows: the one-row reference for each row in turn.
void weightedSumsRowsReference(const double* W, const double* b, int units, int inSize, const double* Xt,
                               int lanes, double* sumsT) {
  for (int j = 0; j < units; ++j) {
    const double* wRow = W + size_t(j) * inSize;
    for (int r = 0; r < lanes; ++r) {
      double sum = b[j];
      // With 8 lanes, input 2 of example 3 is at 2·8 + 3 = 19. Lanes beyond the last example are
      // read and written as well, so both buffers must cover them.
      for (int i = 0; i < inSize; ++i) sum += wRow[i] * Xt[size_t(i) * lanes + r];
      sumsT[size_t(j) * lanes + r] = sum;
    }
  }
}

void accumulateParameterGradientsRowsReference(const double* dZ, int dzStride, const double* X, int xStride,
                                               int rows, int units, int inSize, double* gW, double* gb,
                                               bool /*cleared*/) {
  for (int r = 0; r < rows; ++r)
    accumulateParameterGradientsReference(dZ + size_t(r) * dzStride, X + size_t(r) * xStride, units, inSize,
                                          gW, gb);
}

void inputGradientSumsRowsReference(const double* W, const double* dZ, int dzStride, int rows, int units,
                                    int inSize, double* gradIn, int gradStride, bool continuing) {
  for (int r = 0; r < rows; ++r) {
    const double* dz = dZ + size_t(r) * dzStride;
    double* g = gradIn + size_t(r) * gradStride;
    // The first block of neurons must come with `continuing` false, or the sums start from
    // whatever gradIn held.
    if (!continuing) std::fill(g, g + inSize, 0.0);
    for (int j = 0; j < units; ++j) {
      const double d = dz[j];
      if (d == 0) continue;
      const double* wRow = W + size_t(j) * inSize;
      for (int i = 0; i < inSize; ++i) g[i] += wRow[i] * d;
    }
  }
}


void sgdReference(double* w, double* grad, double* v, size_t count, double inverseN, double lambda,
                  double mu, double eta) {
  sgdLoop(w, grad, v, count, inverseN, lambda, mu, eta);
}
void adamReference(double* w, double* grad, double* m, double* s, size_t count, double inverseN,
                   double lambda, double eta, double c1, double c2) {
  adamLoop(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
}
bool expReference(const double* in, double* out, size_t n) { return expLoop(in, out, n); }
bool tanhReference(const double* in, double* out, size_t n) { return tanhLoop(in, out, n); }

// The initialisers are positional and must follow the field order of KernelSet. The exp and tanh
// entries share a type, so swapping them would still compile.
constexpr KernelSet kReference{"reference",
                               weightedSumsReference,
                               accumulateParameterGradientsReference,
                               inputGradientSumsReference,
                               weightedSumsRowsReference,
                               accumulateParameterGradientsRowsReference,
                               inputGradientSumsRowsReference,
                               sgdReference,
                               adamReference,
                               expReference,
                               tanhReference};

#if defined(KELVORA_X86_WIDTHS)

struct Runnable {
  std::array<const KernelSet*, 4> sets{};
  size_t count = 0;
};

// Appends from narrowest to widest, an order choose() relies on. With AVX2 but no AVX-512, count
// ends at 3 and index 2 is kAvx2. SSE2 needs no test because x86-64 includes it.
Runnable findRunnable() {
  __builtin_cpu_init();
  Runnable r;
  r.sets[r.count++] = &kReference;
  r.sets[r.count++] = &kSse2;
  if (__builtin_cpu_supports("avx2")) r.sets[r.count++] = &kAvx2;
  if (__builtin_cpu_supports("avx512f")) r.sets[r.count++] = &kAvx512;
  return r;
}

#else

struct Runnable {
  std::array<const KernelSet*, 1> sets{&kReference};
  size_t count = 1;
};

Runnable findRunnable() { return {}; }

#endif

const Runnable& runnableSets() {
  static const Runnable sets = findRunnable();
  return sets;
}

const KernelSet& choose() {
  const char* path = std::getenv("KELVORA_ENGINE_PATH");
  // Only this exact word selects the reference; other values are ignored without a message.
  if (path != nullptr && std::string_view(path) == "baseline") return kReference;
  const Runnable& sets = runnableSets();
  return *sets.sets[sets.count - 1];  // the widest
}

}  // namespace

const KernelSet& active() {
  // Bound on the first call, so later changes to the environment have no effect.
  static const KernelSet& chosen = choose();
  return chosen;
}

const KernelSet& reference() { return kReference; }

std::span<const KernelSet* const> runnable() {
  const Runnable& sets = runnableSets();
  // The span views the static list, so it stays valid after the return.
  return {sets.sets.data(), sets.count};
}

}  // namespace kelvora::kernels
