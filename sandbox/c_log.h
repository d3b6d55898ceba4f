/* The natural and decimal logarithms of the Linux C library, for the Windows build of the
   script sandbox.

   A learner's script reaches log and log10 through Math.log and Math.log10, which the
   interpreter takes from the C library. The Windows C library rounds them differently in the
   last bit, so the same transform would give other numbers, and another trained network, on
   Windows than on Linux. These are the Linux library's own routines: the same table, the same
   operations, and two builds of the same code as that library makes, one with fused
   multiply-adds (chosen, as there, when the processor has FMA and AVX2) and one without. */
#pragma once

#define KELVORA_LOG_TABLE_BITS 7
#define KELVORA_LOG_POLY_ORDER 6
#define KELVORA_LOG_POLY1_ORDER 12

struct kelvora_log_data {
  double ln2hi;
  double ln2lo;
  double poly[KELVORA_LOG_POLY_ORDER - 1]; /* First coefficient is 1.  */
  double poly1[KELVORA_LOG_POLY1_ORDER - 1];
  struct {double invc, logc;} tab[1 << KELVORA_LOG_TABLE_BITS];
  struct {double chi, clo;} tab2[1 << KELVORA_LOG_TABLE_BITS];
};
extern const struct kelvora_log_data kelvora_log_data;

#ifdef __cplusplus
extern "C" {
#endif
double kelvora_log(double x);
double kelvora_log10(double x);
double kelvora_log_fma(double x);
double kelvora_log_sse2(double x);
#ifdef __cplusplus
}
#endif
