// The NEON copies of the Keccak layer for the two lattice engines: the same
// body of code as the portable copies, over the assembly permutations.
#include "hash/aarch64/keccak_neon.h"
#include "hash/fips202_exports.h"

VORN_EXPORT_FIPS202_MLKEM(mlkem_neon_, vorn::hash::NeonPermutation);
VORN_EXPORT_FIPS202_MLDSA(mldsa_neon_, vorn::hash::NeonPermutation);
VORN_EXPORT_KECCAK_ROUND_CONSTANTS(mlkem_neon_keccakf1600_round_constants);
VORN_EXPORT_KECCAK_ROUND_CONSTANTS(mldsa_neon_keccakf1600_round_constants);
