#include "engine/kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/elementary.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KELVORA_X86_WIDTHS 1
#endif

namespace kelvora::kernels {

namespace {

// --- The scalar reference -------------------------------------------------------------------

void weightedSumsReference(const double* w, int stride, int inSize, const double* x, const double* b,
                           double* sums) {
  for (int j = 0; j < stride; ++j) {
    double sum = b[j];
    for (int i = 0; i < inSize; ++i) sum += w[size_t(i) * stride + j] * x[i];
    sums[j] = sum;
  }
}

void accumulateParameterGradientsReference(const double* dz, const double* x, int units, int inSize,
                                           double* gW, double* gb) {
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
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
    if (d == 0) continue;
    const double* wRow = W + size_t(j) * inSize;
    for (int i = 0; i < inSize; ++i) gradIn[i] += wRow[i] * d;
  }
}

// The element-by-element loops are written once, inline, and compiled into each version
// below; the compiler spreads their independent elements over the registers it is given.
#if defined(__GNUC__)
#define KELVORA_INLINE __attribute__((always_inline)) inline
#else
#define KELVORA_INLINE inline
#endif

KELVORA_INLINE void sgdLoop(double* w, const double* grad, double* v, size_t count, double inverseN,
                            double lambda, double mu, double eta) {
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    v[e] = mu * v[e] - eta * g;
    w[e] = w[e] + v[e];
  }
}

KELVORA_INLINE void adamLoop(double* w, const double* grad, double* m, double* s, size_t count,
                             double inverseN, double lambda, double eta, double c1, double c2) {
  const double beta1 = 0.9, beta2 = 0.999;
  const double oneMinusBeta1 = 1 - beta1, oneMinusBeta2 = 1 - beta2;
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    m[e] = beta1 * m[e] + oneMinusBeta1 * g;
    s[e] = beta2 * s[e] + oneMinusBeta2 * (g * g);
    const double delta = -eta * (m[e] / c1) / (std::sqrt(s[e] / c2) + 1e-8);
    w[e] = w[e] + delta;
  }
}

// All elements are checked first, so that the second loop has no branch.
KELVORA_INLINE bool expLoop(const double* in, double* out, size_t n) {
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= elementary::kExpFastLimit));
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = elementary::expFast(in[i]);
  return false;
}

KELVORA_INLINE bool tanhLoop(const double* in, double* out, size_t n) {
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= elementary::kTanhFastLimit));
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = elementary::tanhFast(in[i]);
  return false;
}

void sgdReference(double* w, const double* grad, double* v, size_t count, double inverseN, double lambda,
                  double mu, double eta) {
  sgdLoop(w, grad, v, count, inverseN, lambda, mu, eta);
}
void adamReference(double* w, const double* grad, double* m, double* s, size_t count, double inverseN,
                   double lambda, double eta, double c1, double c2) {
  adamLoop(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
}
bool expReference(const double* in, double* out, size_t n) { return expLoop(in, out, n); }
bool tanhReference(const double* in, double* out, size_t n) { return tanhLoop(in, out, n); }

constexpr KernelSet kReference{"reference",
                               weightedSumsReference,
                               accumulateParameterGradientsReference,
                               inputGradientSumsReference,
                               sgdReference,
                               adamReference,
                               expReference,
                               tanhReference};

#if defined(KELVORA_X86_WIDTHS)

// --- Register-wide versions -----------------------------------------------------------------

// W doubles added and multiplied lane by lane in one register: each lane is an ordinary
// double computation, so any W gives the same bits.
template <int W>
struct Lanes {
  typedef double type __attribute__((vector_size(W * sizeof(double))));
};

template <int W>
KELVORA_INLINE typename Lanes<W>::type loadLanes(const double* p) {
  typename Lanes<W>::type v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
KELVORA_INLINE void storeLanes(double* p, const typename Lanes<W>::type& v) {
  std::memcpy(p, &v, sizeof v);
}

// The sums of a block of V registers of W neurons advance together, one input at a time:
// each neuron's sum still starts from its bias and adds its terms in increasing i.
template <int W, int V>
KELVORA_INLINE void neuronBlockSums(const double* inputMajorW, int stride, int inSize, const double* x,
                                    const double* paddedBias, int j0, double* sums) {
  typename Lanes<W>::type acc[V];
  for (int v = 0; v < V; ++v) acc[v] = loadLanes<W>(paddedBias + j0 + v * W);
  const double* column = inputMajorW + j0;  // W(j0 .. j0 + V·W, i), contiguous for each i
  for (int i = 0; i < inSize; ++i, column += stride) {
    const double xi = x[i];
    for (int v = 0; v < V; ++v) acc[v] = acc[v] + loadLanes<W>(column + v * W) * xi;
  }
  for (int v = 0; v < V; ++v) storeLanes<W>(sums + j0 + v * W, acc[v]);
}

// Blocks of 8 registers, then the rest in one block: a block's sums are independent chains,
// and the more of them, the less each input waits for the previous add.
template <int W>
KELVORA_INLINE void weightedSumsWith(const double* inputMajorW, int stride, int inSize, const double* x,
                                     const double* paddedBias, double* sums) {
  constexpr int kBlock = 8 * W;
  int j = 0;
  for (; j + kBlock <= stride; j += kBlock)
    neuronBlockSums<W, 8>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
  switch ((stride - j) / W) {
    case 7:
      return neuronBlockSums<W, 7>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    case 6:
      return neuronBlockSums<W, 6>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    case 5:
      return neuronBlockSums<W, 5>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    case 4:
      return neuronBlockSums<W, 4>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    case 3:
      return neuronBlockSums<W, 3>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    case 2:
      return neuronBlockSums<W, 2>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    case 1:
      return neuronBlockSums<W, 1>(inputMajorW, stride, inSize, x, paddedBias, j, sums);
    default:
      return;
  }
}

// row[i] += d·v[i] for i < n, W at a time, then one by one.
template <int W>
KELVORA_INLINE void addScaled(double* row, const double* v, double d, int n) {
  int i = 0;
  for (; i + W <= n; i += W) storeLanes<W>(row + i, loadLanes<W>(row + i) + loadLanes<W>(v + i) * d);
  for (; i < n; ++i) row[i] += v[i] * d;
}

template <int W>
KELVORA_INLINE void accumulateParameterGradientsWith(const double* dz, const double* x, int units, int inSize,
                                                     double* gW, double* gb) {
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
    gb[j] += d;
    if (d == 0) continue;
    addScaled<W>(gW + size_t(j) * inSize, x, d, inSize);
  }
}

template <int W>
KELVORA_INLINE void inputGradientSumsWith(const double* weights, const double* dz, int units, int inSize,
                                          double* gradIn) {
  std::fill(gradIn, gradIn + inSize, 0.0);
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
    if (d == 0) continue;
    addScaled<W>(gradIn, weights + size_t(j) * inSize, d, inSize);
  }
}

// One version per instruction set: the register width is chosen here (8 doubles with
// AVX-512, 4 with AVX2, 2 otherwise) rather than left to the compiler, which handles a width
// wider than the processor's poorly.
#define KELVORA_KERNEL_SET(suffix, target, width)                                                            \
  target void weightedSums##suffix(const double* w, int stride, int inSize, const double* x,                 \
                                   const double* b, double* sums) {                                          \
    weightedSumsWith<width>(w, stride, inSize, x, b, sums);                                                  \
  }                                                                                                          \
  target void accumulateParameterGradients##suffix(const double* dz, const double* x, int units, int inSize, \
                                                   double* gW, double* gb) {                                 \
    accumulateParameterGradientsWith<width>(dz, x, units, inSize, gW, gb);                                   \
  }                                                                                                          \
  target void inputGradientSums##suffix(const double* w, const double* dz, int units, int inSize,            \
                                        double* gradIn) {                                                    \
    inputGradientSumsWith<width>(w, dz, units, inSize, gradIn);                                              \
  }

#define KELVORA_ELEMENTWISE_SET(suffix, target)                                                    \
  target void sgd##suffix(double* w, const double* grad, double* v, size_t count, double inverseN, \
                          double lambda, double mu, double eta) {                                  \
    sgdLoop(w, grad, v, count, inverseN, lambda, mu, eta);                                         \
  }                                                                                                \
  target void adam##suffix(double* w, const double* grad, double* m, double* s, size_t count,      \
                           double inverseN, double lambda, double eta, double c1, double c2) {     \
    adamLoop(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);                                 \
  }                                                                                                \
  target bool exp##suffix(const double* in, double* out, size_t n) { return expLoop(in, out, n); } \
  target bool tanh##suffix(const double* in, double* out, size_t n) { return tanhLoop(in, out, n); }

KELVORA_KERNEL_SET(Sse2, , 2)
KELVORA_KERNEL_SET(Avx2, __attribute__((target("avx2"))), 4)
KELVORA_ELEMENTWISE_SET(Avx2, __attribute__((target("avx2"))))
KELVORA_KERNEL_SET(Avx512, __attribute__((target("avx512f"))), 8)
KELVORA_ELEMENTWISE_SET(Avx512, __attribute__((target("avx512f"))))

// On the baseline instruction set the element-by-element loops are the reference's own:
// the compiler already does two elements per instruction there.
constexpr KernelSet kSse2{"sse2",
                          weightedSumsSse2,
                          accumulateParameterGradientsSse2,
                          inputGradientSumsSse2,
                          sgdReference,
                          adamReference,
                          expReference,
                          tanhReference};
constexpr KernelSet kAvx2{
    "avx2",  weightedSumsAvx2, accumulateParameterGradientsAvx2, inputGradientSumsAvx2, sgdAvx2, adamAvx2,
    expAvx2, tanhAvx2};
constexpr KernelSet kAvx512{"avx512f",
                            weightedSumsAvx512,
                            accumulateParameterGradientsAvx512,
                            inputGradientSumsAvx512,
                            sgdAvx512,
                            adamAvx512,
                            expAvx512,
                            tanhAvx512};

struct Runnable {
  std::array<const KernelSet*, 4> sets{};
  size_t count = 0;
};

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
  if (path != nullptr && std::string_view(path) == "baseline") return kReference;
  const Runnable& sets = runnableSets();
  return *sets.sets[sets.count - 1];  // the widest
}

}  // namespace

const KernelSet& active() {
  static const KernelSet& chosen = choose();
  return chosen;
}

const KernelSet& reference() { return kReference; }

std::span<const KernelSet* const> runnable() {
  const Runnable& sets = runnableSets();
  return {sets.sets.data(), sets.count};
}

}  // namespace kelvora::kernels
