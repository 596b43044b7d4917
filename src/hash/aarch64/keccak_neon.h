#pragma once
// Keccak-f[1600] for the NEON builds of the lattice engines (AArch64 only):
// a single state on general-purpose registers and four states with two in
// vector lanes and two on general-purpose registers. Both are generated
// assembly (keccak_f1600_aarch64.S, from gen_keccak_aarch64.py).
#include <cstdint>

#include "hash/fips202.h"
#include "vorn/export.h"

extern "C" {
// Library-internal entries of the two routines.
void vorn_keccak_f1600_x1_scalar(uint64_t* state, const uint64_t* round_constants) noexcept;
void vorn_keccak_f1600_x4_hybrid(uint64_t* states, const uint64_t* round_constants) noexcept;

// The same routines under the exported names of each engine's NEON build.
VORN_API void mlkem_neon_keccak_f1600_x1_scalar_asm(uint64_t* state, const uint64_t* round_constants);
VORN_API void mlkem_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(uint64_t* states, const uint64_t* round_constants);
VORN_API void mldsa_neon_keccak_f1600_x1_scalar_asm(uint64_t* state, const uint64_t* round_constants);
VORN_API void mldsa_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(uint64_t* states, const uint64_t* round_constants);
VORN_API extern const uint64_t mlkem_neon_keccakf1600_round_constants[24];
VORN_API extern const uint64_t mldsa_neon_keccakf1600_round_constants[24];
}

namespace vorn::hash {

// The permutation backend of the NEON copies of the Keccak layer.
struct NeonPermutation {
  static void permute(uint64_t* s) noexcept { vorn_keccak_f1600_x1_scalar(s, kKeccakRoundConstants); }
  static void permute_x4(uint64_t* s) noexcept { vorn_keccak_f1600_x4_hybrid(s, kKeccakRoundConstants); }
};

}  // namespace vorn::hash
