#pragma once
// The AArch64 Advanced SIMD routines of the ML-KEM NEON build and their
// constant tables (exported under the mlkem_neon_ prefix). Polynomials are
// 256 int16 coefficients, mulcaches 128.
//
// Constants are multiplied by Barrett multiplication: every constant c is
// stored next to its companion c' = round(c * 2^15 / q), and a * c mod q is
// a*c - q*round(a*c'/2^15), computed in 16-bit lanes; the result is
// congruent to a*c and lies in (-q, q). Twiddles are the plain powers
// 17^BitRev7(i) mod q, centred, not in Montgomery form.
#include <cstdint>

#include "vorn/export.h"

extern "C" {

VORN_API extern const int16_t mlkem_neon_aarch64_ntt_zetas_layer12345[80];
VORN_API extern const int16_t mlkem_neon_aarch64_ntt_zetas_layer67[384];
VORN_API extern const int16_t mlkem_neon_aarch64_invntt_zetas_layer12345[80];
VORN_API extern const int16_t mlkem_neon_aarch64_invntt_zetas_layer67[384];
VORN_API extern const int16_t mlkem_neon_aarch64_zetas_mulcache_native[128];
VORN_API extern const int16_t mlkem_neon_aarch64_zetas_mulcache_twisted_native[128];
VORN_API extern const uint8_t mlkem_neon_rej_uniform_table[256 * 16];

// Forward transform: input |a| < q, output |a| < 8q, congruent to the
// portable transform.
VORN_API void mlkem_neon_ntt_asm(int16_t* p, const int16_t* zetas12345, const int16_t* zetas67);
// Inverse transform times 2^16 (scale 512 applied by Barrett multiplication);
// any 16-bit input, output |a| < q.
VORN_API void mlkem_neon_intt_asm(int16_t* p, const int16_t* zetas12345, const int16_t* zetas67);
// cache[2i] = b[4i+1]*zeta_(64+i), cache[2i+1] = -b[4i+3]*zeta_(64+i), |.| < q.
VORN_API void mlkem_neon_poly_mulcache_compute_asm(int16_t* cache, const int16_t* b, const int16_t* zetas,
                                                   const int16_t* zetas_twisted);
// Canonical representatives in [0, q).
VORN_API void mlkem_neon_poly_reduce_asm(int16_t* p);
// Times 2^16 mod q, |a| < q.
VORN_API void mlkem_neon_poly_tomont_asm(int16_t* p);
// ByteEncode12 into 384 bytes.
VORN_API void mlkem_neon_poly_tobytes_asm(uint8_t* r, const int16_t* p);
// r = sum over k of a_m o b_m in the transformed domain, times 2^-16; the
// products are summed in 32 bits and reduced once.
VORN_API void mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k2(int16_t* r, const int16_t* a,
                                                                      const int16_t* b, const int16_t* b_cache);
VORN_API void mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k3(int16_t* r, const int16_t* a,
                                                                      const int16_t* b, const int16_t* b_cache);
VORN_API void mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k4(int16_t* r, const int16_t* a,
                                                                      const int16_t* b, const int16_t* b_cache);
// Parses 12-bit candidates in 48-byte steps and one last 24-byte step;
// writes 256 entries (the accepted values in order, zeros after them) and
// returns the number accepted, at most 256. Bytes after the last whole
// 24-byte group are not read.
VORN_API int mlkem_neon_rej_uniform_asm(int16_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table);

}  // extern "C"
