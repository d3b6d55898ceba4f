// The forward kernels of the register-wide versions: one example's weighted sums, and a
// batch's, examples in the register lanes.
#pragma once

#include <algorithm>

#include "engine/kernel_lanes.h"

namespace kelvora::kernels::detail {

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

}  // namespace kelvora::kernels::detail
