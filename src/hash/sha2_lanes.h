#pragma once
// Many independent SHA-256 and SHA-512 compressions at once, for callers
// that hash many short values side by side (SLH-DSA's WOTS+ chains, FORS
// leaves and tree nodes). Each lane has its own chaining value and its own
// data; all lanes compress the same number of blocks.
#include <cstddef>
#include <cstdint>

namespace vorn::hash {

// Lane i compresses nblocks consecutive blocks of data[i] into state[i]
// (digest byte order, as the contexts keep it), for each i below the copy's
// width.
using Sha2LanesFn = void (*)(uint8_t* const state[], const uint8_t* const data[], size_t nblocks) noexcept;

#if defined(__x86_64__)
// The target copies (callers check the CPU first: cpu_has_avx2,
// cpu_has_avx512 in platform/services.h; SHA-NI for the interleaved one).
void sha256_x2_shani(uint8_t* const state[2], const uint8_t* const data[2], size_t nblocks) noexcept;
void sha256_x4_shani(uint8_t* const state[4], const uint8_t* const data[4], size_t nblocks) noexcept;
void sha256_x8_shani(uint8_t* const state[8], const uint8_t* const data[8], size_t nblocks) noexcept;
void sha256_x8_avx2(uint8_t* const state[8], const uint8_t* const data[8], size_t nblocks) noexcept;
void sha256_x16_avx512(uint8_t* const state[16], const uint8_t* const data[16], size_t nblocks) noexcept;
void sha512_x4_avx2(uint8_t* const state[4], const uint8_t* const data[4], size_t nblocks) noexcept;
void sha512_x8_avx512(uint8_t* const state[8], const uint8_t* const data[8], size_t nblocks) noexcept;
#endif

// The same for any number of lanes: `count` (state, data) pairs, by the
// fastest mix of copies this processor runs (the one-lane compression for
// what is left over), or one lane at a time while the portable builds are
// forced. Checks the setting on every call.
void sha256_blocks_many(uint8_t* const state[], const uint8_t* const data[], unsigned count,
                        size_t nblocks) noexcept;
void sha512_blocks_many(uint8_t* const state[], const uint8_t* const data[], unsigned count,
                        size_t nblocks) noexcept;

// How many independent SHA-256 (SHA-512) hashes a caller should gather for
// one call to run at full speed: 1 when no multi-lane copy beats the
// one-lane compression here (or the portable builds are forced).
unsigned sha256_lanes_width() noexcept;
unsigned sha512_lanes_width() noexcept;
// The copies those calls take now, for reports: "SHA-NI x8/x4/x2",
// "AVX-512 x16", "AVX2 x8" (SHA-256), "AVX-512 x8", "AVX2 x4" (SHA-512) or
// "one lane".
const char* sha256_lanes_copy() noexcept;
const char* sha512_lanes_copy() noexcept;

// For tests, while no other thread hashes: replaces the measured choice by
// the named one, so that each copy can be run through its callers. "SHA-NI"
// (interleaved SHA-NI for SHA-256), "AVX2", "AVX-512" (the vector copies of
// both hashes), "one lane" (no multi-lane copy) or "auto" (the measured
// choice again). False, and nothing changed, for a copy this processor
// cannot run or an unknown name.
bool sha2_lanes_use(const char* copy) noexcept;

}  // namespace vorn::hash
