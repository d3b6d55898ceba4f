#include "engine/kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/elementary.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KELVORA_X86_WIDTHS 1
#endif

namespace kelvora::kernels {

namespace {

// --- The scalar reference -------------------------------------------------------------------

void weightedSumsReference(const double* W, const double* b, int units, int inSize, const double* x,
                           double* sums) {
  for (int j = 0; j < units; ++j) {
    const double* wRow = W + size_t(j) * inSize;
    double sum = b[j];
    for (int i = 0; i < inSize; ++i) sum += wRow[i] * x[i];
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

// Several rows: the one-row reference for each row in turn.
void weightedSumsRowsReference(const double* W, const double* b, int units, int inSize, const double* Xt,
                               int lanes, double* sumsT) {
  for (int j = 0; j < units; ++j) {
    const double* wRow = W + size_t(j) * inSize;
    for (int r = 0; r < lanes; ++r) {
      double sum = b[j];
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
                                    int inSize, double* gradIn, int gradStride) {
  for (int r = 0; r < rows; ++r)
    inputGradientSumsReference(W, dZ + size_t(r) * dzStride, units, inSize, gradIn + size_t(r) * gradStride);
}

// The element-by-element loops are written once, inline, and compiled into each version
// below; the compiler spreads their independent elements over the registers it is given.
#if defined(__GNUC__)
#define KELVORA_INLINE __attribute__((always_inline)) inline
#define KELVORA_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KELVORA_INLINE inline
#define KELVORA_LAMBDA_INLINE
#endif

KELVORA_INLINE void sgdLoop(double* w, double* grad, double* v, size_t count, double inverseN,
                            double lambda, double mu, double eta) {
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    v[e] = mu * v[e] - eta * g;
    w[e] = w[e] + v[e];
    grad[e] = 0;
  }
}

// A bias correction that has become exactly 1 (0.9ᵗ below half an ulp of 1 after 349
// updates, 0.999ᵗ after about 36 800) divides by 1, which changes no bit: it is left out.
template <bool DivideM, bool DivideS>
KELVORA_INLINE void adamLoopWith(double* w, double* grad, double* m, double* s, size_t count, double inverseN,
                                 double lambda, double eta, double c1, double c2) {
  const double beta1 = 0.9, beta2 = 0.999;
  const double oneMinusBeta1 = 1 - beta1, oneMinusBeta2 = 1 - beta2;
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    const double mE = beta1 * m[e] + oneMinusBeta1 * g;
    const double sE = beta2 * s[e] + oneMinusBeta2 * (g * g);
    m[e] = mE;
    s[e] = sE;
    const double mHat = DivideM ? mE / c1 : mE;
    const double sHat = DivideS ? sE / c2 : sE;
    const double delta = -eta * mHat / (std::sqrt(sHat) + 1e-8);
    w[e] = w[e] + delta;
    grad[e] = 0;
  }
}

KELVORA_INLINE void adamLoop(double* w, double* grad, double* m, double* s, size_t count,
                             double inverseN, double lambda, double eta, double c1, double c2) {
  if (c1 != 1 && c2 != 1) return adamLoopWith<true, true>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
  if (c2 != 1) return adamLoopWith<false, true>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
  if (c1 != 1) return adamLoopWith<true, false>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
  adamLoopWith<false, false>(w, grad, m, s, count, inverseN, lambda, eta, c1, c2);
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

// All W lanes set to d (one broadcast).
template <int W, size_t... Lane>
KELVORA_INLINE typename Lanes<W>::type splatOf(double d, std::index_sequence<Lane...>) {
  return typename Lanes<W>::type{((void)Lane, d)...};
}
template <int W>
KELVORA_INLINE typename Lanes<W>::type splat(double d) {
  return splatOf<W>(d, std::make_index_sequence<W>{});
}

// How each version blocks its loops: as many independent sums as leave room in the
// registers (32 with AVX-512, 16 otherwise) for the operands they share.
template <int W>
struct Blocking {
  static constexpr bool wide = W >= 8;
  // Forward: kNeurons neurons x kLaneRegs registers of examples.
  static constexpr int kNeurons = wide ? 6 : 3;
  static constexpr int kLaneRegs = wide ? 4 : 3;
  // Parameter gradients: one neuron x kGradRegs registers of inputs.
  static constexpr int kGradRegs = 8;
  // Input gradients: one example x kInRegs registers of inputs; for a small layer,
  // kSmallInRows examples x kSmallInRegs registers.
  static constexpr int kInRegs = 8;
  static constexpr int kSmallInRows = wide ? 4 : 3;
  static constexpr int kSmallInRegs = wide ? 5 : 3;
};

// The inputs a forward block takes before the next block of neurons (for 32 lanes; fewer for
// more): their examples stay in the first-level cache while every neuron's weights stream
// past once.
constexpr int kInputBlock = 128;

// One neuron alone, several in a row: their sums are independent chains, each in input order.
template <int W>
KELVORA_INLINE void weightedSumsWith(const double* Wm, const double* b, int units, int inSize, const double* x,
                                     double* sums) {
  int j = 0;
  for (; j + 4 <= units; j += 4) {
    const double* w0 = Wm + size_t(j) * inSize;
    const double *w1 = w0 + inSize, *w2 = w1 + inSize, *w3 = w2 + inSize;
    double s0 = b[j], s1 = b[j + 1], s2 = b[j + 2], s3 = b[j + 3];
    for (int i = 0; i < inSize; ++i) {
      const double xi = x[i];
      s0 += w0[i] * xi;
      s1 += w1[i] * xi;
      s2 += w2[i] * xi;
      s3 += w3[i] * xi;
    }
    sums[j] = s0, sums[j + 1] = s1, sums[j + 2] = s2, sums[j + 3] = s3;
  }
  for (; j < units; ++j) {
    const double* w0 = Wm + size_t(j) * inSize;
    double s0 = b[j];
    for (int i = 0; i < inSize; ++i) s0 += w0[i] * x[i];
    sums[j] = s0;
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

// --- Several rows at once ---------------------------------------------------------------------

// Calls f.template operator()<N>() for the N = n known at compile time, 1 <= n <= Max.
template <int Max, typename F>
KELVORA_INLINE void withCount(int n, F&& f) {
  if constexpr (Max >= 1) {
    if (n == Max) return f.template operator()<Max>();
    withCount<Max - 1>(n, f);
  }
}

// Forward: U neurons x V registers of examples over inputs [i0, i1). Each sum starts from its
// bias (first block) or from where the previous block left it, and adds its terms in
// increasing i: the one-row loop's order, lane by lane.
template <int W, int U, int V>
KELVORA_INLINE void forwardTile(const double* Wm, const double* b, int inSize, const double* Xt, int lanes,
                                int j0, int r0, int i0, int i1, double* sumsT) {
  using L = typename Lanes<W>::type;
  L acc[U][V];
  if (i0 == 0) {
    for (int u = 0; u < U; ++u) {
      const L bias = splat<W>(b[j0 + u]);
      for (int v = 0; v < V; ++v) acc[u][v] = bias;
    }
  } else {
    for (int u = 0; u < U; ++u)
      for (int v = 0; v < V; ++v) acc[u][v] = loadLanes<W>(sumsT + size_t(j0 + u) * lanes + r0 + v * W);
  }
  const double* wRow[U];
  for (int u = 0; u < U; ++u) wRow[u] = Wm + size_t(j0 + u) * inSize;
  const double* column = Xt + size_t(i0) * lanes + r0;
  for (int i = i0; i < i1; ++i, column += lanes) {
    L x[V];
    for (int v = 0; v < V; ++v) x[v] = loadLanes<W>(column + v * W);
    for (int u = 0; u < U; ++u) {
      const double w = wRow[u][i];
      for (int v = 0; v < V; ++v) acc[u][v] = acc[u][v] + x[v] * w;
    }
  }
  for (int u = 0; u < U; ++u)
    for (int v = 0; v < V; ++v) storeLanes<W>(sumsT + size_t(j0 + u) * lanes + r0 + v * W, acc[u][v]);
}

template <int W>
KELVORA_INLINE void weightedSumsRowsWith(const double* Wm, const double* b, int units, int inSize,
                                         const double* Xt, int lanes, double* sumsT) {
  using B = Blocking<W>;
  const int block = std::max(16, kInputBlock * 32 / std::max(lanes, 32));
  for (int i0 = 0; i0 < inSize; i0 += block) {
    const int i1 = std::min(inSize, i0 + block);
    for (int j0 = 0; j0 < units; j0 += B::kNeurons) {
      withCount<B::kNeurons>(std::min(B::kNeurons, units - j0), [&]<int U>() KELVORA_LAMBDA_INLINE {
        for (int r0 = 0; r0 < lanes; r0 += B::kLaneRegs * W) {
          withCount<B::kLaneRegs>(std::min(B::kLaneRegs, (lanes - r0) / W), [&]<int V>() KELVORA_LAMBDA_INLINE {
            forwardTile<W, U, V>(Wm, b, inSize, Xt, lanes, j0, r0, i0, i1, sumsT);
          });
        }
      });
    }
  }
}

// Parameter gradients: V registers of one neuron's gradient row, kept in registers while the
// rows whose dz is not 0 (the bits of `active`) are added in increasing order.
template <int W, int V>
KELVORA_INLINE void gradientTile(const double* dz, int dzStride, uint32_t active, const double* X, int xStride,
                                 int i0, double* gRow, bool cleared) {
  using L = typename Lanes<W>::type;
  if (active == 0) return;  // no row changes anything (a ReLU unit no example reached)
  L acc[V];
  for (int v = 0; v < V; ++v) acc[v] = cleared ? L{} : loadLanes<W>(gRow + i0 + v * W);
  for (; active != 0; active &= active - 1) {
    const int r = __builtin_ctz(active);
    const double d = dz[size_t(r) * dzStride];
    const double* x = X + size_t(r) * xStride;
    for (int v = 0; v < V; ++v) acc[v] = acc[v] + loadLanes<W>(x + v * W) * d;
  }
  for (int v = 0; v < V; ++v) storeLanes<W>(gRow + i0 + v * W, acc[v]);
}

// Inputs [i0, i1) of every neuron's gradient row, V registers of W at a time while they
// fill, then narrower registers, then one by one.
template <int W>
KELVORA_INLINE void gradientColumns(const double* dZ, int dzStride, const uint32_t* active, const double* X,
                                    int xStride, int rows, int units, int inSize, int i0, int i1, double* gW,
                                    bool cleared) {
  constexpr int V = Blocking<W>::kGradRegs;
  // The rows' inputs of one block side by side: rows of a wide layer lie a power of two
  // apart, where they would evict each other from the cache.
  double packed[32 * V * W];
  for (int i = i0; i + W <= i1; i += V * W) {
    withCount<V>(std::min(V, (i1 - i) / W), [&]<int N>() KELVORA_LAMBDA_INLINE {
      for (int r = 0; r < rows; ++r)
        std::copy_n(X + size_t(r) * xStride + i, N * W, packed + size_t(r) * (N * W));
      for (int j = 0; j < units; ++j)
        gradientTile<W, N>(dZ + j, dzStride, active[j], packed, N * W, i, gW + size_t(j) * inSize, cleared);
    });
  }
  const int done = i0 + (i1 - i0) / W * W;
  if constexpr (W > 2) {
    gradientColumns<W / 2>(dZ, dzStride, active, X, xStride, rows, units, inSize, done, i1, gW, cleared);
  } else {
    for (int j = 0; j < units; ++j) {
      double* gRow = gW + size_t(j) * inSize;
      for (int e = done; e < i1; ++e) {
        double g = gRow[e];
        for (uint32_t bits = active[j]; bits != 0; bits &= bits - 1) {
          const int r = __builtin_ctz(bits);
          g += dZ[size_t(r) * dzStride + j] * X[size_t(r) * xStride + e];
        }
        gRow[e] = g;
      }
    }
  }
}

// The rows in chunks of 32, each neuron's rows whose dz is not 0 as the bits of one word; in a
// chunk, a block of inputs of every row stays in the first-level cache while every neuron's
// gradient row passes over it once.
template <int W>
KELVORA_INLINE void accumulateParameterGradientsRowsWith(const double* dZ, int dzStride, const double* X,
                                                         int xStride, int rows, int units, int inSize,
                                                         double* gW, double* gb, bool cleared) {
  constexpr int kChunk = 32, kMaxUnits = 1024;
  constexpr int kInputs = Blocking<W>::kGradRegs * W;
  uint32_t active[kMaxUnits];
  for (int r0 = 0; r0 < rows; r0 += kChunk) {
    const int count = std::min(kChunk, rows - r0);
    const double* dz = dZ + size_t(r0) * dzStride;
    const double* x = X + size_t(r0) * xStride;
    for (int j0 = 0; j0 < units; j0 += kMaxUnits) {
      const int n = std::min(kMaxUnits, units - j0);
      std::fill(active, active + n, 0u);
      for (int r = 0; r < count; ++r) {
        const double* dzRow = dz + size_t(r) * dzStride + j0;
        for (int j = 0; j < n; ++j) {
          gb[j0 + j] += dzRow[j];  // each neuron's rows in order, the neurons side by side
          active[j] |= uint32_t(dzRow[j] != 0) << r;
        }
      }
      double* g = gW + size_t(j0) * inSize;
      for (int i0 = 0; i0 < inSize; i0 += kInputs)
        gradientColumns<W>(dz + j0, dzStride, active, x, xStride, count, n, inSize, i0,
                           std::min(inSize, i0 + kInputs), g, cleared && r0 == 0);
    }
  }
}

// Input gradients of a small layer: R rows x V registers of inputs over a block of neurons in
// increasing order, from 0 for the first block, else from where the previous block left them; a neuron
// whose dz is 0 in a row leaves that row's sums as they are. The block's weights are packed,
// neuron after neuron, `width` apart.
//
// Where every weight of the panel is finite, the terms of a dz of 0 are added instead: each
// is then ±0, and a sum that starts from +0 never becomes -0, so adding them changes no bit.
template <int W, int R, int V, bool Masked>
KELVORA_INLINE void smallInputGradientTile(const double* packed, int width, const double* dZ, int dzStride, int units,
                                      bool first, int r0, int i0, double* gradIn, int gradStride) {
  using L = typename Lanes<W>::type;
  L acc[R][V];
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v)
      acc[r][v] = first ? L{} : loadLanes<W>(gradIn + size_t(r0 + r) * gradStride + i0 + v * W);
  const double* wRow = packed;
  const double* dzColumn = dZ + size_t(r0) * dzStride;
  for (int j = 0; j < units; ++j, wRow += width) {
    L w[V];
    for (int v = 0; v < V; ++v) w[v] = loadLanes<W>(wRow + v * W);
    for (int r = 0; r < R; ++r) {
      const double d = dzColumn[size_t(r) * dzStride + j];
      if constexpr (Masked) {
        const auto used = L{} + d != 0;  // only compared: whether d is -0 or +0 does not matter
        for (int v = 0; v < V; ++v) acc[r][v] = used ? acc[r][v] + w[v] * d : acc[r][v];
      } else {
        for (int v = 0; v < V; ++v) acc[r][v] = acc[r][v] + w[v] * d;
      }
    }
  }
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) storeLanes<W>(gradIn + size_t(r0 + r) * gradStride + i0 + v * W, acc[r][v]);
}

// Inputs [i0, i1) of every row's input gradient: V registers of W at a time while they fill,
// then narrower registers, then one by one. A panel of the weights (a block of neurons, a
// block of inputs) is packed into the first-level cache, where every block of rows uses it:
// the whole matrix is read from memory once, and rows of weights a power of two apart do not
// evict each other.
template <int W>
KELVORA_INLINE void smallInputGradientColumns(const double* weights, const double* dZ, int dzStride, int rows,
                                         int units, int inSize, int i0, int i1, double* gradIn, int gradStride) {
  using B = Blocking<W>;
  constexpr int V = B::kSmallInRegs, kNeurons = 64;
  double packed[kNeurons * V * W];
  for (int i = i0; i + W <= i1; i += V * W) {
    withCount<V>(std::min(V, (i1 - i) / W), [&]<int N>() KELVORA_LAMBDA_INLINE {
      for (int j0 = 0; j0 < units; j0 += kNeurons) {
        const int n = std::min(kNeurons, units - j0);
        using L = typename Lanes<W>::type;
        L notFinite{};  // w - w is 0 for a finite w, NaN otherwise
        for (int j = 0; j < n; ++j) {
          const double* from = weights + size_t(j0 + j) * inSize + i;
          for (int v = 0; v < N; ++v) {
            const L w = loadLanes<W>(from + v * W);
            notFinite = notFinite + (w - w);
            storeLanes<W>(packed + size_t(j) * (N * W) + v * W, w);
          }
        }
        bool finite = true;
        for (int k = 0; k < W; ++k) finite = finite && notFinite[k] == 0;
        for (int r0 = 0; r0 < rows; r0 += B::kSmallInRows) {
          withCount<B::kSmallInRows>(std::min(B::kSmallInRows, rows - r0), [&]<int R>() KELVORA_LAMBDA_INLINE {
            if (finite)
              smallInputGradientTile<W, R, N, false>(packed, N * W, dZ + j0, dzStride, n, j0 == 0, r0, i, gradIn,
                                                gradStride);
            else
              smallInputGradientTile<W, R, N, true>(packed, N * W, dZ + j0, dzStride, n, j0 == 0, r0, i, gradIn,
                                               gradStride);
          });
        }
      }
    });
  }
  const int done = i0 + (i1 - i0) / W * W;
  if constexpr (W > 2) {
    smallInputGradientColumns<W / 2>(weights, dZ, dzStride, rows, units, inSize, done, i1, gradIn, gradStride);
  } else {
    for (int r = 0; r < rows; ++r) {
      const double* dz = dZ + size_t(r) * dzStride;
      double* g = gradIn + size_t(r) * gradStride;
      for (int e = done; e < i1; ++e) {
        double sum = 0;
        // Adding -0 leaves any sum as it is: a neuron whose dz is 0 changes nothing.
        for (int j = 0; j < units; ++j) {
          const double term = weights[size_t(j) * inSize + e] * dz[j];
          sum += dz[j] != 0 ? term : -0.0;
        }
        g[e] = sum;
      }
    }
  }
}

// Input gradients: V registers of one row's inputs over a block of neurons, from 0 for the
// first block, else from where the previous block left them, adding the neurons whose dz is
// not 0 (the bits of `active`) in increasing order. The block's weights are packed, neuron
// after neuron, `width` apart.
template <int W, int V>
KELVORA_INLINE void inputGradientTile(const double* packed, int width, const double* dz, uint64_t active,
                                      bool first, double* g) {
  using L = typename Lanes<W>::type;
  if (active == 0 && !first) return;  // nothing to add
  L acc[V];
  for (int v = 0; v < V; ++v) acc[v] = first ? L{} : loadLanes<W>(g + v * W);
  for (; active != 0; active &= active - 1) {
    const int j = __builtin_ctzll(active);
    const double d = dz[j];
    const double* w = packed + size_t(j) * width;
    for (int v = 0; v < V; ++v) acc[v] = acc[v] + loadLanes<W>(w + v * W) * d;
  }
  for (int v = 0; v < V; ++v) storeLanes<W>(g + v * W, acc[v]);
}

// The weights from which a layer's input gradients skip the neurons whose dz is 0 row by row.
constexpr double kLargeLayer = 128 * 128;

// The neurons of an input-gradient block: as many as the bits of one word.
constexpr int kGradientNeurons = 64;

// Inputs [i0, i1) of every row's input gradient over neurons [j0, j0 + units): V registers
// of W at a time while they fill, then narrower registers, then one by one. A panel of the
// weights (a block of neurons, a block of inputs) is packed into the first-level cache, where
// every row uses it: the whole matrix is read from memory once, and rows of weights a power
// of two apart do not evict each other. active[r·blocks + k] holds the neurons of block k
// whose dz is not 0 in row r.
template <int W>
KELVORA_INLINE void inputGradientColumns(const double* weights, const double* dZ, int dzStride, int rows,
                                         int units, int inSize, int i0, int i1, const uint64_t* active,
                                         int blocks, bool firstNeurons, double* gradIn, int gradStride) {
  constexpr int V = Blocking<W>::kInRegs;
  double packed[kGradientNeurons * V * W];
  for (int i = i0; i + W <= i1; i += V * W) {
    withCount<V>(std::min(V, (i1 - i) / W), [&]<int N>() KELVORA_LAMBDA_INLINE {
      for (int j0 = 0, k = 0; j0 < units; j0 += kGradientNeurons, ++k) {
        const int n = std::min(kGradientNeurons, units - j0);
        for (int j = 0; j < n; ++j)
          std::copy_n(weights + size_t(j0 + j) * inSize + i, N * W, packed + size_t(j) * (N * W));
        for (int r = 0; r < rows; ++r)
          inputGradientTile<W, N>(packed, N * W, dZ + size_t(r) * dzStride + j0, active[size_t(r) * blocks + k],
                                  firstNeurons && j0 == 0, gradIn + size_t(r) * gradStride + i);
      }
    });
  }
  const int done = i0 + (i1 - i0) / W * W;
  if constexpr (W > 2) {
    inputGradientColumns<W / 2>(weights, dZ, dzStride, rows, units, inSize, done, i1, active, blocks,
                                firstNeurons, gradIn, gradStride);
  } else {
    for (int r = 0; r < rows; ++r) {
      const double* dz = dZ + size_t(r) * dzStride;
      double* g = gradIn + size_t(r) * gradStride;
      for (int e = done; e < i1; ++e) {
        double sum = firstNeurons ? 0.0 : g[e];
        for (int k = 0; k < blocks; ++k)
          for (uint64_t bits = active[size_t(r) * blocks + k]; bits != 0; bits &= bits - 1) {
            const int j = k * kGradientNeurons + __builtin_ctzll(bits);
            sum += weights[size_t(j) * inSize + e] * dz[j];
          }
        g[e] = sum;
      }
    }
  }
}

// Rows in chunks of 64 and neurons in chunks of 1024, so that the masks of a chunk stay on
// the stack; a later chunk of neurons continues the sums the earlier ones left.
// A small layer's rows together, every neuron's term masked or added (its masks cost less
// than they save there); a larger one's rows one by one, only the neurons whose dz is not 0.
template <int W>
KELVORA_INLINE void inputGradientSumsRowsWith(const double* weights, const double* dZ, int dzStride, int rows,
                                              int units, int inSize, double* gradIn, int gradStride) {
  if (double(units) * inSize < kLargeLayer)
    return smallInputGradientColumns<W>(weights, dZ, dzStride, rows, units, inSize, 0, inSize, gradIn, gradStride);
  constexpr int kRows = 64, kUnits = 1024, kBlocks = kUnits / kGradientNeurons;
  uint64_t active[kRows * kBlocks];
  for (int r0 = 0; r0 < rows; r0 += kRows) {
    const int count = std::min(kRows, rows - r0);
    for (int u0 = 0; u0 < units; u0 += kUnits) {
      const int n = std::min(kUnits, units - u0);
      const int blocks = (n + kGradientNeurons - 1) / kGradientNeurons;
      for (int r = 0; r < count; ++r) {
        const double* dz = dZ + size_t(r0 + r) * dzStride + u0;
        for (int k = 0; k < blocks; ++k) {
          uint64_t bits = 0;
          const int j1 = std::min(n, (k + 1) * kGradientNeurons);
          for (int j = k * kGradientNeurons; j < j1; ++j)
            bits |= uint64_t(dz[j] != 0) << (j - k * kGradientNeurons);
          active[size_t(r) * blocks + k] = bits;
        }
      }
      inputGradientColumns<W>(weights + u0 * size_t(inSize), dZ + size_t(r0) * dzStride + u0, dzStride, count, n,
                              inSize, 0, inSize, active, blocks, u0 == 0, gradIn + size_t(r0) * gradStride,
                              gradStride);
    }
  }
}

// One version per instruction set: the register width is chosen here (8 doubles with
// AVX-512, 4 with AVX2, 2 otherwise) rather than left to the compiler, which handles a width
// wider than the processor's poorly.
#define KELVORA_KERNEL_SET(suffix, target, width)                                                            \
  target void weightedSums##suffix(const double* w, const double* b, int units, int inSize, const double* x, \
                                   double* sums) {                                                           \
    weightedSumsWith<width>(w, b, units, inSize, x, sums);                                                   \
  }                                                                                                          \
  target void accumulateParameterGradients##suffix(const double* dz, const double* x, int units, int inSize, \
                                                   double* gW, double* gb) {                                 \
    accumulateParameterGradientsWith<width>(dz, x, units, inSize, gW, gb);                                   \
  }                                                                                                          \
  target void inputGradientSums##suffix(const double* w, const double* dz, int units, int inSize,            \
                                        double* gradIn) {                                                    \
    inputGradientSumsWith<width>(w, dz, units, inSize, gradIn);                                              \
  }                                                                                                          \
  target void weightedSumsRows##suffix(const double* w, const double* b, int units, int inSize,              \
                                       const double* Xt, int lanes, double* sumsT) {                         \
    weightedSumsRowsWith<width>(w, b, units, inSize, Xt, lanes, sumsT);                                      \
  }                                                                                                          \
  target void accumulateParameterGradientsRows##suffix(const double* dZ, int dzStride, const double* X,      \
                                                       int xStride, int rows, int units, int inSize,         \
                                                       double* gW, double* gb, bool cleared) {               \
    accumulateParameterGradientsRowsWith<width>(dZ, dzStride, X, xStride, rows, units, inSize, gW, gb,       \
                                                cleared);                                                    \
  }                                                                                                          \
  target void inputGradientSumsRows##suffix(const double* w, const double* dZ, int dzStride, int rows,       \
                                            int units, int inSize, double* gradIn, int gradStride) {         \
    inputGradientSumsRowsWith<width>(w, dZ, dzStride, rows, units, inSize, gradIn, gradStride);              \
  }

#define KELVORA_ELEMENTWISE_SET(suffix, target)                                                    \
  target void sgd##suffix(double* w, double* grad, double* v, size_t count, double inverseN, \
                          double lambda, double mu, double eta) {                                  \
    sgdLoop(w, grad, v, count, inverseN, lambda, mu, eta);                                         \
  }                                                                                                \
  target void adam##suffix(double* w, double* grad, double* m, double* s, size_t count,      \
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
                          weightedSumsRowsSse2,
                          accumulateParameterGradientsRowsSse2,
                          inputGradientSumsRowsSse2,
                          sgdReference,
                          adamReference,
                          expReference,
                          tanhReference};
constexpr KernelSet kAvx2{"avx2",
                          weightedSumsAvx2,
                          accumulateParameterGradientsAvx2,
                          inputGradientSumsAvx2,
                          weightedSumsRowsAvx2,
                          accumulateParameterGradientsRowsAvx2,
                          inputGradientSumsRowsAvx2,
                          sgdAvx2,
                          adamAvx2,
                          expAvx2,
                          tanhAvx2};
constexpr KernelSet kAvx512{"avx512f",
                            weightedSumsAvx512,
                            accumulateParameterGradientsAvx512,
                            inputGradientSumsAvx512,
                            weightedSumsRowsAvx512,
                            accumulateParameterGradientsRowsAvx512,
                            inputGradientSumsRowsAvx512,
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
