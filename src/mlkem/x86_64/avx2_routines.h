#pragma once
// The AVX2 routines of the ML-KEM AVX2 build (exported under the mlkem_avx2_
// prefix, defined in poly_avx2.cpp, the one file of them compiled with
// -mavx2). Callers make sure the processor has AVX2. Polynomials are 256
// int16 coefficients in the portable order, mulcaches 128; all pointers to
// polynomials and mulcaches are 32-byte aligned.
//
// Every routine performs, lane by lane, exactly the 16-bit operations of the
// portable one (Montgomery multiplication as high half minus high half,
// the same Barrett estimate, the same order of butterflies), so its output
// is identical to the portable output, not merely congruent.
#include <cstddef>
#include <cstdint>

#include "vorn/export.h"

extern "C" {

// Forward transform: |in| < q -> |out| < 8q.
VORN_API void mlkem_avx2_ntt_vec(int16_t* p);
// Inverse transform times 2^16 (the portable invntt_tomont); any input, |out| < q.
VORN_API void mlkem_avx2_invntt_vec(int16_t* p);
// Canonical representatives in [0, q).
VORN_API void mlkem_avx2_reduce_vec(int16_t* p);
// Times 2^16 mod q (Montgomery factor 2^32), |out| < q.
VORN_API void mlkem_avx2_tomont_vec(int16_t* p);
// ByteEncode12 of canonical coefficients into 384 bytes.
VORN_API void mlkem_avx2_tobytes_vec(uint8_t* r, const int16_t* p);
// cache[2i] = b[4i+1]*zeta_(64+i), cache[2i+1] = -b[4i+3]*zeta_(64+i) (Montgomery).
VORN_API void mlkem_avx2_mulcache_vec(int16_t* cache, const int16_t* b);
// r = sum over the k polys of a_m o b_m, 32-bit sums, one Montgomery
// reduction per coefficient; a below 4096 in magnitude, b below 8q.
VORN_API void mlkem_avx2_basemul_acc_k2_vec(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc);
VORN_API void mlkem_avx2_basemul_acc_k3_vec(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc);
VORN_API void mlkem_avx2_basemul_acc_k4_vec(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc);
// Parses 12-bit candidates from buf into r[ctr..256) sixteen at a time while
// at least 32 bytes remain and at most 240 values are accepted; returns the
// new count and sets *used to the bytes parsed (a multiple of 24). The
// caller parses the rest one by one. Writes may reach r[ctr + 15] (below
// 256) beyond the accepted values; later values overwrite them.
VORN_API unsigned mlkem_avx2_rej_uniform_vec(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len,
                                             size_t* used);

// SamplePolyCBD_2 of 128 bytes and SamplePolyCBD_3 of 192 bytes (secret:
// no data-dependent branch or index).
VORN_API void mlkem_avx2_cbd2_vec(int16_t* r, const uint8_t* buf);
VORN_API void mlkem_avx2_cbd3_vec(int16_t* r, const uint8_t* buf);
// Compress_d of canonical coefficients packed as ByteEncode_d (32 d bytes),
// and ByteDecode_d followed by Decompress_d; no data-dependent branch or index.
VORN_API void mlkem_avx2_compress_d4_vec(uint8_t* r, const int16_t* p);
VORN_API void mlkem_avx2_compress_d5_vec(uint8_t* r, const int16_t* p);
VORN_API void mlkem_avx2_compress_d10_vec(uint8_t* r, const int16_t* p);
VORN_API void mlkem_avx2_compress_d11_vec(uint8_t* r, const int16_t* p);
VORN_API void mlkem_avx2_decompress_d4_vec(int16_t* r, const uint8_t* in);
VORN_API void mlkem_avx2_decompress_d5_vec(int16_t* r, const uint8_t* in);
VORN_API void mlkem_avx2_decompress_d10_vec(int16_t* r, const uint8_t* in);
VORN_API void mlkem_avx2_decompress_d11_vec(int16_t* r, const uint8_t* in);
// ByteDecode12 of 384 bytes without reduction (values up to 4095 pass).
VORN_API void mlkem_avx2_frombytes_vec(int16_t* r, const uint8_t* in);
// Message (32 bytes) to 0 / (q+1)/2 coefficients, and Compress_1 of
// canonical coefficients back to 32 bytes (secret: branch-free).
VORN_API void mlkem_avx2_frommsg_vec(int16_t* r, const uint8_t* msg);
VORN_API void mlkem_avx2_tomsg_vec(uint8_t* msg, const int16_t* p);

}  // extern "C"
