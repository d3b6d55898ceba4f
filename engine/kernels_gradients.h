// The backward kernels of the register-wide versions: parameter gradients (activations' x
// deltas) and input gradients (deltas x weights), for one example and for a batch.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/kernel_lanes.h"

namespace kelvora::kernels::detail {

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
                                              int units, int inSize, int i0, int i1, double* gradIn,
                                              int gradStride, bool continuing) {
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
        const bool first = j0 == 0 && !continuing;
        for (int r0 = 0; r0 < rows; r0 += B::kSmallInRows) {
          withCount<B::kSmallInRows>(std::min(B::kSmallInRows, rows - r0), [&]<int R>() KELVORA_LAMBDA_INLINE {
            if (finite)
              smallInputGradientTile<W, R, N, false>(packed, N * W, dZ + j0, dzStride, n, first, r0, i, gradIn,
                                                     gradStride);
            else
              smallInputGradientTile<W, R, N, true>(packed, N * W, dZ + j0, dzStride, n, first, r0, i, gradIn,
                                                    gradStride);
          });
        }
      }
    });
  }
  const int done = i0 + (i1 - i0) / W * W;
  if constexpr (W > 2) {
    smallInputGradientColumns<W / 2>(weights, dZ, dzStride, rows, units, inSize, done, i1, gradIn, gradStride,
                                     continuing);
  } else {
    for (int r = 0; r < rows; ++r) {
      const double* dz = dZ + size_t(r) * dzStride;
      double* g = gradIn + size_t(r) * gradStride;
      for (int e = done; e < i1; ++e) {
        double sum = continuing ? g[e] : 0.0;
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
                                              int units, int inSize, double* gradIn, int gradStride,
                                              bool continuing) {
  if (double(units) * inSize < kLargeLayer)
    return smallInputGradientColumns<W>(weights, dZ, dzStride, rows, units, inSize, 0, inSize, gradIn, gradStride,
                                        continuing);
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
                              inSize, 0, inSize, active, blocks, u0 == 0 && !continuing,
                              gradIn + size_t(r0) * gradStride, gradStride);
    }
  }
}

}  // namespace kelvora::kernels::detail
