/*
 * Runs the inner loops of dense layers (weighted sums, parameter gradients, input gradients), the
 * two optimizer updates and array exp and tanh, as one scalar reference plus versions working on
 * 2, 4 or 8 doubles at a time. The wide versions apply the same double operations to a given
 * output in the same order as the reference, and that order is what keeps the results
 * bit-identical. Weighted sums read weights grouped by input and padded to a stride, while the
 * gradient loops read and write one row of inSize values per neuron. Callers reach the functions
 * through a KernelSet, which active() selects once from the sets the processor can run.
 */
#include "engine/kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/elementary.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
// The code under this macro needs GCC's vector types, its target attributes and its processor
// queries. Other builds get the scalar reference as their only set.
#define KELVORA_X86_WIDTHS 1
#endif

namespace kelvora::kernels {

namespace {

// --- The scalar reference -------------------------------------------------------------------

void weightedSumsReference(const double* w, int stride, int inSize, const double* x, const double* b,
                           double* sums) {
  // Weight (neuron j, input i) sits at w[i * stride + j]. All stride positions are computed,
  // padding included, so b and sums must hold stride values. Starting from the bias and then
  // adding terms by increasing i is the order the wide versions must reproduce, since
  // floating-point addition is not associative.
  for (int j = 0; j < stride; ++j) {
    double sum = b[j];
    for (int i = 0; i < inSize; ++i) sum += w[size_t(i) * stride + j] * x[i];
    sums[j] = sum;
  }
}

// Adds to what gW and gb already contain, so successive calls sum the gradients of several
// examples. gW holds units rows of inSize values.
void accumulateParameterGradientsReference(const double* dz, const double* x, int units, int inSize,
                                           double* gW, double* gb) {
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
    // The bias is updated before the zero test. Adding +0 turns a stored -0 into +0, so a version
    // that skipped this addition could differ in the sign bit.
    gb[j] += d;
    if (d == 0) continue;  // an inactive ReLU unit, an output that already matches its target
    double* gRow = gW + size_t(j) * inSize;
    for (int i = 0; i < inSize; ++i) gRow[i] += d * x[i];
  }
}

void inputGradientSumsReference(const double* W, const double* dz, int units, int inSize, double* gradIn) {
  // The output is overwritten here, unlike the parameter gradients, and stays all zeros when no
  // unit has a nonzero dz.
  std::fill(gradIn, gradIn + inSize, 0.0);
  for (int j = 0; j < units; ++j) {
    const double d = dz[j];
    // The skip also affects values: 0 times an infinite or NaN weight is NaN, which would spread
    // into gradIn. The wide versions must leave out the same terms.
    if (d == 0) continue;
    const double* wRow = W + size_t(j) * inSize;
    for (int i = 0; i < inSize; ++i) gradIn[i] += wRow[i] * d;
  }
}

// Several rows: the one-row reference for each row in turn.
void weightedSumsRowsReference(const double* w, int stride, int inSize, const double* X, int xStride,
                               int rows, const double* b, double* sums) {
  for (int r = 0; r < rows; ++r)
    weightedSumsReference(w, stride, inSize, X + size_t(r) * xStride, b, sums + size_t(r) * stride);
}

// A given element of gW receives its terms by increasing r. The wide version nests its loops
// differently but keeps this order per element.
void accumulateParameterGradientsRowsReference(const double* dZ, int dzStride, const double* X, int xStride,
                                               int rows, int units, int inSize, double* gW, double* gb) {
  for (int r = 0; r < rows; ++r)
    accumulateParameterGradientsReference(dZ + size_t(r) * dzStride, X + size_t(r) * xStride, units, inSize,
                                          gW, gb);
}

// Row r is written at gradIn + r * gradStride. Values between inSize and gradStride are left
// untouched.
void inputGradientSumsRowsReference(const double* W, const double* dZ, int dzStride, int rows, int units,
                                    int inSize, double* gradIn, int gradStride) {
  for (int r = 0; r < rows; ++r)
    inputGradientSumsReference(W, dZ + size_t(r) * dzStride, units, inSize, gradIn + size_t(r) * gradStride);
}

// The element-by-element loops are written once, inline, and compiled into each version
// below; the compiler spreads their independent elements over the registers it is given.
#if defined(__GNUC__)
#define KELVORA_INLINE __attribute__((always_inline)) inline
#else
#define KELVORA_INLINE inline
#endif

// Momentum step with weight decay: inverseN scales the summed gradient and lambda * w is added to
// it. v carries the velocity from one call to the next, so it must persist with its weights. With
// mu = 0.9, eta = 0.1, v = 1 and g = 2, v becomes 0.9 - 0.2 = 0.7 and w rises by 0.7.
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
  // Derived by subtraction, not written as 0.1 and 0.001: in doubles 1 - 0.9 is slightly below the
  // literal 0.1, so replacing these would change last bits of the weights.
  const double oneMinusBeta1 = 1 - beta1, oneMinusBeta2 = 1 - beta2;
  for (size_t e = 0; e < count; ++e) {
    const double g = grad[e] * inverseN + lambda * w[e];
    m[e] = beta1 * m[e] + oneMinusBeta1 * g;
    s[e] = beta2 * s[e] + oneMinusBeta2 * (g * g);
    // The 1e-8 lies outside the square root and keeps the division defined when s is 0: an element
    // whose gradients have all been 0 gets a zero step instead of 0 / 0.
    const double delta = -eta * (m[e] / c1) / (std::sqrt(s[e] / c2) + 1e-8);
    w[e] = w[e] + delta;
  }
}

// All elements are checked first, so that the second loop has no branch.
KELVORA_INLINE bool expLoop(const double* in, double* out, size_t n) {
  // The negated comparison also catches NaN, for which every ordered comparison is false. Flags
  // are combined with |= and no early exit, which lets the compiler test several elements per
  // instruction.
  int outside = 0;
  for (size_t i = 0; i < n; ++i) outside |= int(!(std::fabs(in[i]) <= elementary::kExpFastLimit));
  // Returning true means nothing has been written to out. The caller can therefore redo the whole
  // array element by element from in, even when in and out are the same array.
  if (outside) return true;
  for (size_t i = 0; i < n; ++i) out[i] = elementary::expFast(in[i]);
  return false;
}

// Same contract as expLoop with the limit at 22. A single element beyond it, say 30, makes the
// whole call return true, and the caller's fallback then handles the other elements as well.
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

// The entries are positional and must follow the field order of KernelSet. The exp and tanh
// functions have the same signature, so swapping those two would still compile.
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
  // The vector type is aligned to its full size, up to 64 bytes, while p may be aligned only for a
  // double. Copying the bytes makes the load valid at any such address, whereas dereferencing a
  // cast pointer would not be.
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
  // Sums stay in local registers for the whole input loop and reach memory only at the end. The
  // block reads and writes positions j0 to j0 + V * W - 1, so that range must lie within stride,
  // in the padded bias too.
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
  // The leftover is counted in whole registers, so stride has to be a multiple of W for the last
  // neurons to be computed. With W = 4 and stride = 44, one block covers 32 neurons and case 3
  // covers the remaining 12.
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
  // n need not be a multiple of W: with n = 10 and W = 4, two register steps cover 0 to 7 and the
  // scalar loop handles 8 and 9. Each element gets one multiply and one add either way, so the
  // split does not affect its bits.
  int i = 0;
  for (; i + W <= n; i += W) storeLanes<W>(row + i, loadLanes<W>(row + i) + loadLanes<W>(v + i) * d);
  for (; i < n; ++i) row[i] += v[i] * d;
}

// The reference's loop with its inner step widened. Neurons are independent rows of gW, so only
// the elements within a row are processed together.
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

// gradIn is shared by all the neurons, so their contributions must be added one neuron after
// another in increasing j. Only the positions within gradIn run in parallel.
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

// Rows a block takes together: as many as leave the registers for the sums, with 32 vector
// registers (AVX-512) or 16.
template <int W>
constexpr int kBlockRows = W >= 8 ? 4 : 3;

// R rows x V registers of neurons: each weight register loaded once serves R rows, and the
// R·V sums are independent chains. Each sum still starts from its bias and adds its terms in
// increasing i, as the one-row loop does.
template <int W, int R, int V>
KELVORA_INLINE void rowBlockSums(const double* inputMajorW, int stride, int inSize, const double* X,
                                 int xStride, const double* paddedBias, int j0, double* sums) {
  using L = typename Lanes<W>::type;
  // The block is sized to fit the registers. For R = 3 and V = 3 it needs 9 sums, 3 weight
  // registers and 1 broadcast input, 13 of 16; for R = 4 and V = 3 it needs 12 + 3 + 1 = 16 of 32.
  // Larger values risk spilling sums to memory inside the loop.
  L acc[R][V];
  for (int v = 0; v < V; ++v) {
    const L bias = loadLanes<W>(paddedBias + j0 + v * W);
    for (int r = 0; r < R; ++r) acc[r][v] = bias;
  }
  const double* column = inputMajorW + j0;
  for (int i = 0; i < inSize; ++i, column += stride) {
    L w[V];
    for (int v = 0; v < V; ++v) w[v] = loadLanes<W>(column + v * W);
    for (int r = 0; r < R; ++r) {
      // One input value of row r multiplies the weights of all the neurons in the block, so the
      // rows share the weight loads but not their sums.
      const double xi = X[size_t(r) * xStride + i];
      for (int v = 0; v < V; ++v) acc[r][v] = acc[r][v] + w[v] * xi;
    }
  }
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) storeLanes<W>(sums + size_t(r) * stride + j0 + v * W, acc[r][v]);
}

// All the neurons of R rows, V registers at a time, then the 1 or 2 registers left.
template <int W, int R>
KELVORA_INLINE void rowsSums(const double* inputMajorW, int stride, int inSize, const double* X, int xStride,
                             const double* paddedBias, double* sums) {
  int j = 0;
  for (; j + 3 * W <= stride; j += 3 * W)
    rowBlockSums<W, R, 3>(inputMajorW, stride, inSize, X, xStride, paddedBias, j, sums);
  // With W = 8 and stride = 40, the loop above takes 24 neurons and this branch the last 16. As
  // stride is a multiple of W, what is left is 0, 1 or 2 registers, and 0 matches neither test.
  if (stride - j == 2 * W)
    rowBlockSums<W, R, 2>(inputMajorW, stride, inSize, X, xStride, paddedBias, j, sums);
  else if (stride - j == W)
    rowBlockSums<W, R, 1>(inputMajorW, stride, inSize, X, xStride, paddedBias, j, sums);
}

template <int W>
KELVORA_INLINE void weightedSumsRowsWith(const double* inputMajorW, int stride, int inSize, const double* X,
                                         int xStride, int rows, const double* paddedBias, double* sums) {
  constexpr int R = kBlockRows<W>;
  int r = 0;
  for (; r + R <= rows; r += R)
    rowsSums<W, R>(inputMajorW, stride, inSize, X + size_t(r) * xStride, xStride, paddedBias,
                   sums + size_t(r) * stride);
  const double* x = X + size_t(r) * xStride;
  double* s = sums + size_t(r) * stride;
  // Case 3 is reached only when blocks take 4 rows: with W = 8, 11 rows split into 4 + 4 + 3. With
  // blocks of 3, at most 2 rows remain, as in 3 + 3 + 3 + 2. The block size changes only which
  // rows share loads, not any row's result.
  switch (rows - r) {
    case 3:
      return rowsSums<W, 3>(inputMajorW, stride, inSize, x, xStride, paddedBias, s);
    case 2:
      return rowsSums<W, 2>(inputMajorW, stride, inSize, x, xStride, paddedBias, s);
    case 1:
      return rowsSums<W, 1>(inputMajorW, stride, inSize, x, xStride, paddedBias, s);
    default:
      return;
  }
}

// V registers of one gradient row, kept in registers while the rows whose dz is not 0 are
// added in increasing order.
template <int W, int V>
KELVORA_INLINE void gradientRowBlock(const double* dz, const int* active, int activeCount, const double* X,
                                     int xStride, int i0, double* gRow) {
  using L = typename Lanes<W>::type;
  // The registers start from the current gradients, not from 0, because this adds to earlier
  // calls. Holding them across the rows replaces one load and store per row with one per block.
  L acc[V];
  for (int v = 0; v < V; ++v) acc[v] = loadLanes<W>(gRow + i0 + v * W);
  // active lists row numbers in increasing order, which gives each gradient element the same
  // sequence of additions as the reference.
  for (int k = 0; k < activeCount; ++k) {
    const int r = active[k];
    const double d = dz[r];
    const double* x = X + size_t(r) * xStride + i0;
    for (int v = 0; v < V; ++v) acc[v] = acc[v] + loadLanes<W>(x + v * W) * d;
  }
  for (int v = 0; v < V; ++v) storeLanes<W>(gRow + i0 + v * W, acc[v]);
}

// The most rows a call takes (the callers' batches are smaller).
constexpr int kMaxRows = 256;

// Here the neuron is the outer loop and the rows are the inner one, the reverse of the reference.
// An element of gW belongs to a single neuron, so it still sees its rows in increasing order. rows
// must not exceed kMaxRows, the size of the two stack arrays.
template <int W>
KELVORA_INLINE void accumulateParameterGradientsChunk(const double* dZ, int dzStride, const double* X,
                                                      int xStride, int rows, int units, int inSize,
                                                      double* gW, double* gb) {
  double dz[kMaxRows];
  int active[kMaxRows];
  for (int j = 0; j < units; ++j) {
    // This neuron's dz down the rows, and the rows where it is not 0, found without a branch.
    int activeCount = 0;
    // The bias sum includes the rows where d is 0, matching the reference, which adds d before its
    // zero test.
    double bias = gb[j];
    for (int r = 0; r < rows; ++r) {
      const double d = dZ[size_t(r) * dzStride + j];
      dz[r] = d;
      bias += d;
      // The row number is written unconditionally and kept only if the count advances; otherwise
      // the next row overwrites it. For d = 0, 2, 0, 5 the list ends as 1, 3 with a count of 2.
      // The count cannot exceed r at this point, so the write stays in bounds. A NaN compares
      // unequal to 0 and is kept.
      active[activeCount] = r;
      activeCount += int(d != 0);
    }
    gb[j] = bias;
    double* gRow = gW + size_t(j) * inSize;
    int i = 0;
    for (; i + 4 * W <= inSize; i += 4 * W)
      gradientRowBlock<W, 4>(dz, active, activeCount, X, xStride, i, gRow);
    // Whole registers left after the blocks of four. With W = 4 and inSize = 23, the loop covers 0
    // to 15 and case 1 covers 16 to 19.
    switch ((inSize - i) / W) {
      case 3:
        gradientRowBlock<W, 3>(dz, active, activeCount, X, xStride, i, gRow);
        break;
      case 2:
        gradientRowBlock<W, 2>(dz, active, activeCount, X, xStride, i, gRow);
        break;
      case 1:
        gradientRowBlock<W, 1>(dz, active, activeCount, X, xStride, i, gRow);
        break;
      default:
        break;
    }
    // Moves past the registers just handled by rounding the remainder down to a multiple of W. In
    // the same example i goes from 16 to 20, leaving 20 to 22 for the scalar loop.
    i += (inSize - i) / W * W;
    for (; i < inSize; ++i) {
      // The scalar tail follows the same list of active rows in the same order, so these columns
      // round exactly as they do in the reference.
      double g = gRow[i];
      for (int k = 0; k < activeCount; ++k) g += dz[active[k]] * X[size_t(active[k]) * xStride + i];
      gRow[i] = g;
    }
  }
}

template <int W>
KELVORA_INLINE void accumulateParameterGradientsRowsWith(const double* dZ, int dzStride, const double* X,
                                                         int xStride, int rows, int units, int inSize,
                                                         double* gW, double* gb) {
  // Splits long batches to fit the chunk's fixed arrays: 600 rows become 256, 256 and 88. Chunks
  // run in row order and add to the same gW and gb, so the split does not change the order of
  // additions.
  for (int r = 0; r < rows; r += kMaxRows)
    accumulateParameterGradientsChunk<W>(dZ + size_t(r) * dzStride, dzStride, X + size_t(r) * xStride,
                                         xStride, std::min(kMaxRows, rows - r), units, inSize, gW, gb);
}

// R rows x V registers of input gradients, from 0, over the neurons in increasing order; a
// neuron whose dz is 0 in a row leaves that row's sums as they are.
template <int W, int R, int V>
KELVORA_INLINE void inputGradientBlock(const double* weights, const double* dZ, int dzStride, int units,
                                       int inSize, int i0, double* gradIn, int gradStride) {
  using L = typename Lanes<W>::type;
  // These sums start from zero because input gradients are overwritten, not accumulated across
  // calls. They are stored only after the last neuron.
  L acc[R][V];
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) acc[r][v] = L{};
  const double* wRow = weights + i0;
  for (int j = 0; j < units; ++j, wRow += inSize) {
    L w[V];
    // One load of a neuron's weights serves the R rows. A zero dz therefore cannot skip the neuron
    // as a whole, and the choice is made per row below.
    for (int v = 0; v < V; ++v) w[v] = loadLanes<W>(wRow + v * W);
    for (int r = 0; r < R; ++r) {
      const double d = dZ[size_t(r) * dzStride + j];
      // Adding a scalar to a zero vector copies it into every lane, which lets the comparison
      // below produce a mask as wide as the sums.
      const L dLanes = L{} + d;
      const auto used = dLanes != 0;
      // A select takes the place of the reference's branch. The product is computed even when d is
      // 0, but the old sum is then kept, so 0 times an infinite weight does not bring in a NaN. A
      // NaN in d compares unequal to 0 and does propagate.
      for (int v = 0; v < V; ++v) acc[r][v] = used ? acc[r][v] + w[v] * d : acc[r][v];
    }
  }
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) storeLanes<W>(gradIn + size_t(r) * gradStride + i0 + v * W, acc[r][v]);
}

template <int W, int R>
KELVORA_INLINE void inputGradientRows(const double* weights, const double* dZ, int dzStride, int units,
                                      int inSize, double* gradIn, int gradStride) {
  int i = 0;
  for (; i + 3 * W <= inSize; i += 3 * W)
    inputGradientBlock<W, R, 3>(weights, dZ, dzStride, units, inSize, i, gradIn, gradStride);
  // At most two registers remain after steps of three. With W = 8 and inSize = 23, the loop above
  // does not run and case 2 covers 0 to 15.
  switch ((inSize - i) / W) {
    case 2:
      inputGradientBlock<W, R, 2>(weights, dZ, dzStride, units, inSize, i, gradIn, gradStride);
      break;
    case 1:
      inputGradientBlock<W, R, 1>(weights, dZ, dzStride, units, inSize, i, gradIn, gradStride);
      break;
    default:
      break;
  }
  i += (inSize - i) / W * W;
  for (int r = 0; r < R; ++r) {
    const double* dz = dZ + size_t(r) * dzStride;
    double* g = gradIn + size_t(r) * gradStride;
    // Columns too few to fill a register are summed one at a time down the weight matrix, from 0
    // over increasing j with zeros skipped, as in the reference. When inSize is below W, this loop
    // does all the work.
    for (int e = i; e < inSize; ++e) {
      double sum = 0;
      for (int j = 0; j < units; ++j)
        if (dz[j] != 0) sum += weights[size_t(j) * inSize + e] * dz[j];
      g[e] = sum;
    }
  }
}

template <int W>
KELVORA_INLINE void inputGradientSumsRowsWith(const double* weights, const double* dZ, int dzStride, int rows,
                                              int units, int inSize, double* gradIn, int gradStride) {
  constexpr int R = kBlockRows<W>;
  int r = 0;
  for (; r + R <= rows; r += R)
    inputGradientRows<W, R>(weights, dZ + size_t(r) * dzStride, dzStride, units, inSize,
                            gradIn + size_t(r) * gradStride, gradStride);
  const double* dz = dZ + size_t(r) * dzStride;
  double* g = gradIn + size_t(r) * gradStride;
  // The remaining rows use the same code with a smaller R. Each row has its own sums and output,
  // so grouping does not alter its values.
  switch (rows - r) {
    case 3:
      return inputGradientRows<W, 3>(weights, dz, dzStride, units, inSize, g, gradStride);
    case 2:
      return inputGradientRows<W, 2>(weights, dz, dzStride, units, inSize, g, gradStride);
    case 1:
      return inputGradientRows<W, 1>(weights, dz, dzStride, units, inSize, g, gradStride);
    default:
      return;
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
  }                                                                                                          \
  target void weightedSumsRows##suffix(const double* w, int stride, int inSize, const double* X,             \
                                       int xStride, int rows, const double* b, double* sums) {               \
    weightedSumsRowsWith<width>(w, stride, inSize, X, xStride, rows, b, sums);                               \
  }                                                                                                          \
  target void accumulateParameterGradientsRows##suffix(const double* dZ, int dzStride, const double* X,      \
                                                       int xStride, int rows, int units, int inSize,         \
                                                       double* gW, double* gb) {                             \
    accumulateParameterGradientsRowsWith<width>(dZ, dzStride, X, xStride, rows, units, inSize, gW, gb);      \
  }                                                                                                          \
  target void inputGradientSumsRows##suffix(const double* w, const double* dZ, int dzStride, int rows,       \
                                            int units, int inSize, double* gradIn, int gradStride) {         \
    inputGradientSumsRowsWith<width>(w, dZ, dzStride, rows, units, inSize, gradIn, gradStride);              \
  }

// Kept apart from the matrix macro because the SSE2 set uses the reference functions for these
// loops. The target attribute applies to each wrapper, and the loop body must be inlined into it
// to be compiled for that instruction set.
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

// The target argument is empty because SSE2 belongs to the x86-64 baseline and needs no attribute.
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
// Calling these functions on a processor without AVX2 would stop the program with an illegal
// instruction. Naming them here is harmless; findRunnable decides whether the set is offered.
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
  // Four slots: the reference and the three register widths. Adding another set requires enlarging
  // this array, since findRunnable appends without a bounds check.
  std::array<const KernelSet*, 4> sets{};
  size_t count = 0;
};

Runnable findRunnable() {
  // Prepares the data behind __builtin_cpu_supports, which matters if the first call comes during
  // static initialization.
  __builtin_cpu_init();
  Runnable r;
  // Sets are appended from narrowest to widest. choose() takes the last entry as the preferred
  // one, so this order determines the selection.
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

// The empty braces keep the member initializers above, giving one entry, the reference, and a
// count of 1.
Runnable findRunnable() { return {}; }

#endif

const Runnable& runnableSets() {
  // Detection runs once, on first use, and the language makes this initialization thread-safe. The
  // stored pointers refer to constants with static lifetime, so they stay valid until the program
  // ends.
  static const Runnable sets = findRunnable();
  return sets;
}

const KernelSet& choose() {
  const char* path = std::getenv("KELVORA_ENGINE_PATH");
  // Only the exact text baseline forces the reference. Other values are ignored and selection
  // proceeds as if the variable were unset.
  if (path != nullptr && std::string_view(path) == "baseline") return kReference;
  const Runnable& sets = runnableSets();
  // count is at least 1 because the reference is present in both builds, so the index cannot wrap
  // below zero.
  return *sets.sets[sets.count - 1];  // the widest
}

}  // namespace

const KernelSet& active() {
  // The choice is fixed by the first call; changing the environment variable afterwards has no
  // effect. Later calls only return the stored reference.
  static const KernelSet& chosen = choose();
  return chosen;
}

const KernelSet& reference() { return kReference; }

std::span<const KernelSet* const> runnable() {
  const Runnable& sets = runnableSets();
  // A view of the static array, limited to the filled entries, with the reference first. It stays
  // valid after the call and needs no release.
  return {sets.sets.data(), sets.count};
}

}  // namespace kelvora::kernels
