// The AVX2 copies of the multi-lane SHA-2 compressions: eight SHA-256 or
// four SHA-512 lanes in 256-bit registers (this file alone is compiled with
// AVX2).
#include "hash/sha2_lanes.h"
#include "hash/sha2_lanes_body.h"

namespace vorn::hash {
namespace {
typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef uint64_t U64x4 __attribute__((vector_size(32)));
}  // namespace

void sha256_x8_avx2(uint8_t* const state[8], const uint8_t* const data[8], size_t nblocks) noexcept {
  sha2_lanes<uint32_t, U32x8, 8>(state, data, nblocks);
}

void sha512_x4_avx2(uint8_t* const state[4], const uint8_t* const data[4], size_t nblocks) noexcept {
  sha2_lanes<uint64_t, U64x4, 4>(state, data, nblocks);
}

}  // namespace vorn::hash
