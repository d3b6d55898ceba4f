/* The build of the Linux C library's log with fused multiply-adds (see c_log.h), compiled as
   that library compiles it: -mfma -mavx2, multiply-adds contracted. */
#define KELVORA_LOG_NAME kelvora_log_fma
#include "sandbox/c_log_body.inc"
