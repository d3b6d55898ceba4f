// The register-wide versions of the kernels: the loops of kernels_forward.h,
// kernels_gradients.h and kernel_loops.h compiled for 2 doubles (the baseline instruction
// set), 4 (AVX2) and 8 (AVX-512).
#include "engine/kernel_loops.h"

#if defined(KELVORA_X86_WIDTHS)

#include "engine/kernels_forward.h"
#include "engine/kernels_gradients.h"

namespace kelvora::kernels::detail {

namespace {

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
                                            int units, int inSize, double* gradIn, int gradStride,           \
                                            bool continuing) {                                               \
    inputGradientSumsRowsWith<width>(w, dZ, dzStride, rows, units, inSize, gradIn, gradStride, continuing);  \
  }

// Defines the four element-by-element functions of one set. There is no width parameter: each set
// calls the same loops, and only the target attribute tells the compiler which registers it may
// use. The attribute helps only where the loop is inlined into these functions, as a function
// called out of line keeps the target it was compiled for. The bool of exp and tanh is passed on
// unchanged, since the caller must act on true. A line comment inside the macro would swallow the
// lines joined to it by backslashes.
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

// The empty argument leaves these functions without an attribute, so they run on any x86-64
// processor. Elsewhere the width has to match the attribute: 4 doubles fill a 256-bit AVX2
// register, 8 a 512-bit one. The attribute covers single functions, so the rest of the program
// stays at the baseline, but an Avx2 or Avx512 function must be called only after the processor
// check in findRunnable(). As an example, addScaled over 10 inputs takes five steps of 2 here, two
// steps of 4 plus two single elements with AVX2, and one step of 8 plus two single elements with
// AVX-512.
KELVORA_KERNEL_SET(Sse2, , 2)
KELVORA_KERNEL_SET(Avx2, __attribute__((target("avx2"))), 4)
KELVORA_ELEMENTWISE_SET(Avx2, __attribute__((target("avx2"))))
KELVORA_KERNEL_SET(Avx512, __attribute__((target("avx512f"))), 8)
KELVORA_ELEMENTWISE_SET(Avx512, __attribute__((target("avx512f"))))
// On the baseline instruction set the element-by-element loops are compiled as the
// reference's are: the compiler already does two elements per instruction there.
KELVORA_ELEMENTWISE_SET(Sse2, )

}  // namespace

// The tables stand outside the unnamed namespace because kernels.cpp takes their addresses, while
// the functions they point to stay local to this file. Being constexpr, they are filled before any
// dynamic initialisation, so active() may be called from another file's static initialiser. A new
// field in KernelSet needs an entry at the same position in every table, including kReference.
constexpr KernelSet kSse2{"sse2",
                          weightedSumsSse2,
                          accumulateParameterGradientsSse2,
                          inputGradientSumsSse2,
                          weightedSumsRowsSse2,
                          accumulateParameterGradientsRowsSse2,
                          inputGradientSumsRowsSse2,
                          sgdSse2,
                          adamSse2,
                          expSse2,
                          tanhSse2};
// Listed only when the processor reports avx2, and the default choice when it lacks avx512f. Lanes
// come in multiples of 8, so the batch forward loop splits them into registers of 4 with none left
// over.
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
// This width is why lanes must be a multiple of 8: the forward loop divides the remaining lanes by
// 8 and rounds down, so with 12 lanes the last 4 would never be computed. Inputs have no such rule
// in the batch backward loops, where leftovers pass to narrower registers: 15 inputs go as 8 + 4 +
// 2 + 1. AVX-512F includes fused multiply-add instructions, so equal bits here depend on the build
// forbidding contraction.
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

}  // namespace kelvora::kernels::detail

#endif
