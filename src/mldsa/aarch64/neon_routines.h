#pragma once
// The AArch64 Advanced SIMD kernels of the ML-DSA NEON build and their
// constant tables (exported under the mldsa_neon_ prefix). A polynomial is
// 256 int32 coefficients; four per vector.
//
// Constants are multiplied by Barrett multiplication: a table pair (z, z')
// with z' = round(z * 2^31 / q) gives a*z mod q as a*z - q*round(a*z'/2^31)
// (32-bit lanes), congruent to a*z with |result| < q. The NTT tables hold
// the plain powers 1753^brv8(k) mod q, centred, not in Montgomery form.
#include <cstdint>

#include "vorn/export.h"

extern "C" {

VORN_API extern const int32_t mldsa_neon_aarch64_ntt_zetas_layer123456[2 * 72];
VORN_API extern const int32_t mldsa_neon_aarch64_ntt_zetas_layer78[8 * 48];
VORN_API extern const int32_t mldsa_neon_aarch64_intt_zetas_layer78[8 * 48];
VORN_API extern const int32_t mldsa_neon_aarch64_intt_zetas_layer123456[2 * 80];
VORN_API extern const uint8_t mldsa_neon_rej_uniform_table[16 * 16];
VORN_API extern const uint8_t mldsa_neon_rej_uniform_eta_table[256 * 16];
VORN_API extern const uint8_t mldsa_neon_polyz_unpack_17_indices[64];
VORN_API extern const uint8_t mldsa_neon_polyz_unpack_19_indices[64];

// Forward NTT (congruent to the portable one, same order); |in| < q gives
// |out| < 9q.
VORN_API void mldsa_neon_ntt_asm(int32_t* a, const int32_t* zetas123456, const int32_t* zetas78);
// Inverse NTT including the factor 2^32/256 (congruent to the portable
// invntt_tomont); |in| < q gives |out| < q.
VORN_API void mldsa_neon_intt_asm(int32_t* a, const int32_t* zetas78, const int32_t* zetas123456);
// c_i = a_i * b_i * 2^-32 mod q, exactly the portable Montgomery reduction.
VORN_API void mldsa_neon_poly_pointwise_montgomery_asm(int32_t* c, const int32_t* a, const int32_t* b);
// w_i = Montgomery reduction of the 64-bit sum over L polynomials of u_j,i * v_j,i.
VORN_API void mldsa_neon_polyvecl_pointwise_acc_montgomery_l4_asm(int32_t* w, const int32_t* u, const int32_t* v);
VORN_API void mldsa_neon_polyvecl_pointwise_acc_montgomery_l5_asm(int32_t* w, const int32_t* u, const int32_t* v);
VORN_API void mldsa_neon_polyvecl_pointwise_acc_montgomery_l7_asm(int32_t* w, const int32_t* u, const int32_t* v);
VORN_API void mldsa_neon_poly_caddq_asm(int32_t* a);
// 1 if some |a_i| >= B, else 0 (all coefficients examined).
VORN_API int mldsa_neon_poly_chknorm_asm(const int32_t* a, int32_t B);
// a (in [0, q)) becomes its low part a0; the high part goes to a1.
VORN_API void mldsa_neon_poly_decompose_88_asm(int32_t* a1, int32_t* a);
VORN_API void mldsa_neon_poly_decompose_32_asm(int32_t* a1, int32_t* a);
VORN_API void mldsa_neon_poly_use_hint_88_asm(int32_t* b, const int32_t* a, const int32_t* h);
VORN_API void mldsa_neon_poly_use_hint_32_asm(int32_t* b, const int32_t* a, const int32_t* h);
// z decoding (gamma1 - value) from 576 or 640 bytes; reads no byte beyond them.
VORN_API void mldsa_neon_polyz_unpack_17_asm(int32_t* r, const uint8_t* a, const uint8_t* indices);
VORN_API void mldsa_neon_polyz_unpack_19_asm(int32_t* r, const uint8_t* a, const uint8_t* indices);
// Rejection sampling: writes 256 coefficients (the accepted values in order,
// then values derived from zero) and returns the number accepted, at most
// 256. Input is taken in whole chunks (48 bytes then one of 24 for the
// uniform kernel, 8 bytes for the eta kernels); bytes after the last whole
// chunk are not read.
VORN_API int mldsa_neon_rej_uniform_asm(int32_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table);
VORN_API int mldsa_neon_rej_uniform_eta2_asm(int32_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table);
VORN_API int mldsa_neon_rej_uniform_eta4_asm(int32_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table);

// Library-internal (not exported): SampleInBall's placements. For k < tau,
// with i = 256 - tau + k and b = pos[k] <= i: c[i] = c[b], then c[b] = -1
// if bit k of signs is set, else +1. Writes all 256 coefficients, starting
// from zero; no branch or address depends on pos or signs. tau <= 64.
void vorn_mldsa_neon_sample_in_ball(int32_t* c, const uint8_t* pos, uint64_t signs, unsigned tau) noexcept;
// Library-internal: t1 decoding (10 bits from 320 bytes) and w1 encoding
// (4 bits to 128 bytes, 6 bits to 192), bit-identical to the portable
// packing, masking included.
void vorn_mldsa_neon_polyt1_unpack(int32_t* r, const uint8_t* a) noexcept;
void vorn_mldsa_neon_polyw1_pack_4(uint8_t* r, const int32_t* a) noexcept;
void vorn_mldsa_neon_polyw1_pack_6(uint8_t* r, const int32_t* a) noexcept;

}  // extern "C"
