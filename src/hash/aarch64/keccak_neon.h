#pragma once
// Keccak-f[1600] for the NEON builds of the lattice engines (AArch64 only):
// a single state on general-purpose registers and four states with two in
// vector lanes and two on general-purpose registers; and, for processors
// with the Armv8.2 SHA-3 instructions, a single state and two states in
// vector registers. All are generated assembly (keccak_f1600_aarch64.S,
// from gen_keccak_aarch64.py).
#include <cstdint>

#include "hash/fips202.h"
#include "platform/services.h"
#include "vorn/export.h"

extern "C" {
// Library-internal entries of the routines.
void vorn_keccak_f1600_x1_scalar(uint64_t* state, const uint64_t* round_constants) noexcept;
void vorn_keccak_f1600_x4_hybrid(uint64_t* states, const uint64_t* round_constants) noexcept;
// EOR3, RAX1, XAR and BCAX: only where platform::cpu_has_sha3() says so.
// x2 permutes the two consecutive states at states and states + 25.
void vorn_keccak_f1600_x1_sha3(uint64_t* state, const uint64_t* round_constants) noexcept;
void vorn_keccak_f1600_x2_sha3(uint64_t* states, const uint64_t* round_constants) noexcept;

// The same routines under the exported names of each engine's NEON build.
VORN_API void mlkem_neon_keccak_f1600_x1_scalar_asm(uint64_t* state, const uint64_t* round_constants);
VORN_API void mlkem_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(uint64_t* states, const uint64_t* round_constants);
VORN_API void mldsa_neon_keccak_f1600_x1_scalar_asm(uint64_t* state, const uint64_t* round_constants);
VORN_API void mldsa_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(uint64_t* states, const uint64_t* round_constants);
VORN_API extern const uint64_t mlkem_neon_keccakf1600_round_constants[24];
VORN_API extern const uint64_t mldsa_neon_keccakf1600_round_constants[24];
}

namespace vorn::hash {

// The permutation backend of the NEON copies of the Keccak layer: the SHA-3
// forms where the processor has the instructions (the four states as two
// pairs), else the plain Armv8-A ones. Like the AVX2 builds' permutations
// this follows the processor only: while the portable builds are forced the
// NEON builds are not chosen at all. The branch is on a processor feature,
// never on data.
struct NeonPermutation {
  static void permute(uint64_t* s) noexcept {
    if (platform::cpu_has_sha3())
      vorn_keccak_f1600_x1_sha3(s, kKeccakRoundConstants);
    else
      vorn_keccak_f1600_x1_scalar(s, kKeccakRoundConstants);
  }
  static void permute_x4(uint64_t* s) noexcept {
    if (platform::cpu_has_sha3()) {
      vorn_keccak_f1600_x2_sha3(s, kKeccakRoundConstants);
      vorn_keccak_f1600_x2_sha3(s + 50, kKeccakRoundConstants);
    } else {
      vorn_keccak_f1600_x4_hybrid(s, kKeccakRoundConstants);
    }
  }
};

}  // namespace vorn::hash
