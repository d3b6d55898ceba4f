/* The natural and decimal logarithms of the Linux C library (see c_log.h): the build without
   fused multiply-adds, the choice between both, and log10 over log as that library writes it. */
#include <stdint.h>
#include <string.h>

#include "sandbox/c_log.h"

#define KELVORA_LOG_NAME kelvora_log_sse2
#include "sandbox/c_log_body.inc"

/* As the Linux library's loader does: the fused build where the processor has FMA and AVX2. */
double kelvora_log(double x) {
  static int fused = -1;
  if (fused < 0) fused = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
  return fused ? kelvora_log_fma(x) : kelvora_log_sse2(x);
}

/* Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
   Developed at SunPro, a Sun Microsystems, Inc. business.
   Permission to use, copy, modify, and distribute this software is freely granted, provided
   that this notice is preserved.
   The decimal logarithm as the GNU C Library 2.36 computes it (e_log10.c), over its log. */
static const double two54 = 1.80143985094819840000e+16;     /* 0x4350000000000000 */
static const double ivln10 = 4.34294481903251816668e-01;    /* 0x3FDBCB7B1526E50E */
static const double log10_2hi = 3.01029995663611771306e-01; /* 0x3FD34413509F6000 */
static const double log10_2lo = 3.69423907715893078616e-13; /* 0x3D59FEF311F12B36 */

double kelvora_log10(double x) {
  double y, z;
  int64_t i, hx;
  int32_t k;
  memcpy(&hx, &x, sizeof hx);
  k = 0;
  if (hx < INT64_C(0x0010000000000000)) { /* x < 2**-1022 */
    if ((hx & INT64_C(0x7fffffffffffffff)) == 0) return -two54 / __builtin_fabs(x); /* log(+-0)=-inf */
    if (hx < 0) return (x - x) / (x - x); /* log(-#) = NaN */
    k -= 54;
    x *= two54; /* subnormal number, scale up x */
    memcpy(&hx, &x, sizeof hx);
  }
  if (hx >= INT64_C(0x7ff0000000000000)) return x + x; /* inf or NaN */
  k += (hx >> 52) - 1023;
  i = ((uint64_t)k & UINT64_C(0x8000000000000000)) >> 63;
  hx = (hx & INT64_C(0x000fffffffffffff)) | ((0x3ff - i) << 52);
  y = (double)(k + i);
  memcpy(&x, &hx, sizeof x);
  z = y * log10_2lo + ivln10 * kelvora_log(x);
  return z + y * log10_2hi;
}
