// The engine's inner loops, apart from the maths that calls them.
//
// Each loop has one plain scalar definition, the reference, compiled on every platform. On
// x86-64 Linux the same loops are also compiled for wider registers: 2 doubles (the baseline
// instruction set), 4 (AVX2) and 8 (AVX-512). A wider version only does more elements per
// instruction: it uses separate multiplies and adds (the build forbids contraction) and keeps
// every sum in the reference's order (a term the reference skips is added only where that
// provably changes no bit), so every version gives the reference's bits. The versions block
// their loops for the registers and the caches: each matrix is read from memory once per
// call.
//
// The widest version the processor runs is chosen once, when first used. Setting the
// environment variable KELVORA_ENGINE_PATH to "baseline" before the program starts makes
// the engine use the scalar reference instead, to check that the bits do not depend on it.
#pragma once

#include <cstddef>
#include <span>

namespace kelvora::kernels {

// One complete version of the loops.
struct KernelSet {
  const char* name;  // "reference", "sse2", "avx2" or "avx512f"

  // sums[j] = b[j] + Σᵢ W[j·inSize + i]·x[i], added in increasing i, for every j < units
  // (W row-major: units x inSize).
  void (*weightedSums)(const double* W, const double* b, int units, int inSize, const double* x, double* sums);
  // gb[j] += dz[j] and gW[j·inSize + i] += dz[j]·x[i]; a row whose dz is exactly 0 is skipped.
  void (*accumulateParameterGradients)(const double* dz, const double* x, int units, int inSize, double* gW,
                                       double* gb);
  // gradIn[i] = Σⱼ W[j·inSize + i]·dz[j], from 0 in increasing j, skipping the dz exactly 0.
  void (*inputGradientSums)(const double* W, const double* dz, int units, int inSize, double* gradIn);

  // The same three loops for several examples at once. The forward loop reads its rows
  // feature by feature: Xt holds inSize x lanes values, example r's input i at i·lanes + r
  // (lanes a multiple of 8, at least the rows), and it writes the sums the same way,
  // sumsT[j·lanes + r] for j < units and r < lanes; each lane gets the bits the one-row loop
  // gives its example. The backward loops take rows of dZ, X and gradIn, each row
  // `dzStride`, `xStride` or `gradStride` doubles apart; the parameter gradients take the
  // rows in increasing order, as the one-row loop called for each row in turn would.
  void (*weightedSumsRows)(const double* W, const double* b, int units, int inSize, const double* Xt, int lanes,
                           double* sumsT);
  // `cleared` says that gW holds only +0 (as after zeroGrad or an update), so that it need not
  // be read: the same bits either way.
  void (*accumulateParameterGradientsRows)(const double* dZ, int dzStride, const double* X, int xStride,
                                           int rows, int units, int inSize, double* gW, double* gb,
                                           bool cleared);
  // `continuing` says that gradIn holds the sums this loop left over the neurons before
  // these (W and dZ then start at the first of them): they go on from there instead of from 0.
  void (*inputGradientSumsRows)(const double* W, const double* dZ, int dzStride, int rows, int units,
                                int inSize, double* gradIn, int gradStride, bool continuing);

  // The updates also set every grad to 0 in the same pass, ready for the next batch.
  // SGD with momentum, element by element: g = grad·inverseN + λ·w, v = μ·v - η·g, w = w + v.
  void (*sgdUpdate)(double* w, double* grad, double* v, size_t count, double inverseN, double lambda,
                    double mu, double eta);
  // Adam (β₁ = 0.9, β₂ = 0.999, ε = 1e-8) with the bias corrections c1 = 1 - β₁ᵗ, c2 = 1 - β₂ᵗ.
  void (*adamUpdate)(double* w, double* grad, double* m, double* s, size_t count, double inverseN,
                     double lambda, double eta, double c1, double c2);

  // out = elementary::expFast / tanhFast of in (in and out may be the same); returns true,
  // having written nothing, when some element is outside their range.
  bool (*expFastArray)(const double* in, double* out, size_t n);
  bool (*tanhFastArray)(const double* in, double* out, size_t n);
};

// The version the engine uses.
const KernelSet& active();
// The scalar reference.
const KernelSet& reference();
// Every version this processor can run, the reference first.
std::span<const KernelSet* const> runnable();

}  // namespace kelvora::kernels
