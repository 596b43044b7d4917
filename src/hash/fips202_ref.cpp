// The portable copies of the Keccak layer for the two lattice engines.
#include "hash/fips202_exports.h"

VORN_EXPORT_FIPS202_MLKEM(mlkem_ref_, vorn::hash::PortablePermutation);
VORN_EXPORT_FIPS202_MLDSA(mldsa_ref_, vorn::hash::PortablePermutation);
VORN_EXPORT_KECCAK_ROUND_CONSTANTS(mlk_KeccakF_RoundConstants);
VORN_EXPORT_KECCAK_ROUND_CONSTANTS(mld_KeccakF_RoundConstants);
