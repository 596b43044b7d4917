#pragma once
// The Keccak layer of the lattice engines: one body of code, a template over
// the permutation backend. Each engine/backend copy (mlkem_ref_, mldsa_ref_,
// mlkem_neon_, mldsa_neon_) is an instantiation exported under its prefix by
// VORN_EXPORT_FIPS202_MLKEM / _MLDSA (fips202_exports.h).
//
// A permutation backend P provides:
//   static void permute(uint64_t s[25]);        // Keccak-f[1600] in place
//   static void permute_x4(uint64_t s[100]);    // four consecutive states
#include <cstddef>
#include <cstdint>

// The round constants' values: the one list behind kKeccakRoundConstants
// and the exported per-copy tables.
#define VORN_KECCAK_ROUND_CONSTANT_VALUES                                                       \
  0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL, \
      0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, \
      0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL, \
      0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL, \
      0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL, \
      0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL

namespace vorn::hash {

inline constexpr unsigned kShake128Rate = 168;
inline constexpr unsigned kShake256Rate = 136;
inline constexpr unsigned kSha3_256Rate = 136;
inline constexpr unsigned kSha3_512Rate = 72;

struct alignas(32) KeccakState {
  uint64_t s[25];
};
struct KeccakStateX4 {
  uint64_t s[4 * 25];
};
struct KeccakIncState {
  uint64_t s[25];
  uint32_t pos;
};

// The portable permutation (two rounds per pass, lanes in locals).
void keccak_f1600_portable(uint64_t s[25]) noexcept;
// The 24 round constants of FIPS 202 in round order, defined from
// VORN_KECCAK_ROUND_CONSTANT_VALUES above like the engine copies' exported
// tables (fips202_exports.h).
extern const uint64_t kKeccakRoundConstants[24];

struct PortablePermutation {
  static void permute(uint64_t* s) noexcept { keccak_f1600_portable(s); }
  static void permute_x4(uint64_t* s) noexcept {
    for (int i = 0; i < 4; i++) keccak_f1600_portable(s + 25 * i);
  }
};

template <class P>
struct Fips202 {
  // Primitive state operations.
  static void xor_bytes(KeccakState* st, const uint8_t* data, unsigned offset, unsigned len) noexcept;
  static void extract_bytes(const KeccakState* st, uint8_t* out, unsigned offset, unsigned len) noexcept;
  static void x4_xor_bytes(KeccakStateX4* st, const uint8_t* d0, const uint8_t* d1, const uint8_t* d2,
                           const uint8_t* d3, unsigned offset, unsigned len) noexcept;
  static void x4_extract_bytes(const KeccakStateX4* st, uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3,
                               unsigned offset, unsigned len) noexcept;
  static void permute(KeccakState* st) noexcept;
  static void x4_permute(KeccakStateX4* st) noexcept;

  // Block-wise SHAKE128 (ML-KEM matrix sampling).
  static void shake128_absorb_once(KeccakState* st, const uint8_t* in, size_t inlen) noexcept;
  static void shake128_squeezeblocks(uint8_t* out, size_t nblocks, KeccakState* st) noexcept;
  static void release(KeccakState* st) noexcept;

  // One-shot functions.
  static void shake256(uint8_t* out, size_t outlen, const uint8_t* in, size_t inlen) noexcept;
  static void sha3_256(uint8_t out[32], const uint8_t* in, size_t inlen) noexcept;
  static void sha3_512(uint8_t out[64], const uint8_t* in, size_t inlen) noexcept;

  // Four-way forms: four sponges with one common input/output length.
  static void shake128x4_absorb_once(KeccakStateX4* st, const uint8_t* in0, const uint8_t* in1,
                                     const uint8_t* in2, const uint8_t* in3, size_t inlen) noexcept;
  static void shake128x4_squeezeblocks(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t nblocks,
                                       KeccakStateX4* st) noexcept;
  static void shake256x4_absorb_once(KeccakStateX4* st, const uint8_t* in0, const uint8_t* in1,
                                     const uint8_t* in2, const uint8_t* in3, size_t inlen) noexcept;
  static void shake256x4_squeezeblocks(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t nblocks,
                                       KeccakStateX4* st) noexcept;
  static void shake256x4(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t outlen, const uint8_t* in0,
                         const uint8_t* in1, const uint8_t* in2, const uint8_t* in3, size_t inlen) noexcept;
  static void release_x4(KeccakStateX4* st) noexcept;

  // Incremental SHAKE (ML-DSA): init, absorb*, finalize, squeeze*, release.
  static void shake128_init(KeccakIncState* st) noexcept;
  static void shake128_absorb(KeccakIncState* st, const uint8_t* in, size_t inlen) noexcept;
  static void shake128_finalize(KeccakIncState* st) noexcept;
  static void shake128_squeeze(uint8_t* out, size_t outlen, KeccakIncState* st) noexcept;
  static void shake256_init(KeccakIncState* st) noexcept;
  static void shake256_absorb(KeccakIncState* st, const uint8_t* in, size_t inlen) noexcept;
  static void shake256_finalize(KeccakIncState* st) noexcept;
  static void shake256_squeeze(uint8_t* out, size_t outlen, KeccakIncState* st) noexcept;
  static void release(KeccakIncState* st) noexcept;
};

}  // namespace vorn::hash

// Template bodies live in fips202_impl.h; engines include that one.
