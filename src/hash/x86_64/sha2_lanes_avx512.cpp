// The AVX-512 copies of the multi-lane SHA-2 compressions: sixteen SHA-256
// or eight SHA-512 lanes in 512-bit registers (this file alone is compiled
// with AVX-512F and VL), where the rotations are one instruction and Ch, Maj
// and the sigma functions' exclusive-ors fold into VPTERNLOG.
#include "hash/sha2_lanes.h"
#include "hash/sha2_lanes_body.h"

namespace vorn::hash {
namespace {
typedef uint32_t U32x16 __attribute__((vector_size(64)));
typedef uint64_t U64x8 __attribute__((vector_size(64)));
}  // namespace

void sha256_x16_avx512(uint8_t* const state[16], const uint8_t* const data[16], size_t nblocks) noexcept {
  sha2_lanes<uint32_t, U32x16, 16>(state, data, nblocks);
}

void sha512_x8_avx512(uint8_t* const state[8], const uint8_t* const data[8], size_t nblocks) noexcept {
  sha2_lanes<uint64_t, U64x8, 8>(state, data, nblocks);
}

}  // namespace vorn::hash
