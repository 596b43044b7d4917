#pragma once
// The AVX2 routines of the ML-DSA AVX2 build (exported under the mldsa_avx2_
// prefix, defined in poly_avx2.cpp, the one file of them compiled with
// -mavx2). Callers make sure the processor has AVX2. Polynomials are 256
// int32 coefficients, 32-byte aligned, in the portable order.
//
// Each routine performs lane by lane the portable arithmetic (Montgomery
// reduction as the high half of the 64-bit product minus the high half of
// t*q, the same butterflies in the same order), so results are identical
// to the portable routines.
#include <cstdint>

#include "vorn/export.h"

extern "C" {

VORN_API void mldsa_avx2_ntt_vec(int32_t* p);
VORN_API void mldsa_avx2_invntt_vec(int32_t* p);
VORN_API void mldsa_avx2_pointwise_vec(int32_t* c, const int32_t* a, const int32_t* b);
// w = sum over l polys of u_j * v_j, one Montgomery reduction per coefficient.
VORN_API void mldsa_avx2_pointwise_acc_vec(int32_t* w, const int32_t* u, const int32_t* v, unsigned l);
VORN_API void mldsa_avx2_caddq_vec(int32_t* a);
// 0 if every |coefficient| < bound, all ones otherwise; examines all 256.
VORN_API uint32_t mldsa_avx2_chknorm_vec(const int32_t* a, int32_t bound);

}  // extern "C"
