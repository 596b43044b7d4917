#pragma once
// Block functions behind the SHA-2 interface. `state` is the chaining value
// in digest byte order (big-endian words), as kept in the contexts.
#include <cstddef>
#include <cstdint>

namespace vorn::hash {

// Portable SHA-256 compression of nblocks consecutive 64-byte blocks.
void sha256_blocks_portable(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept;
// The processor's SHA-256 instructions (x86 SHA-NI, ARMv8 SHA2), or nullptr
// when this machine has none.
using Sha256BlocksFn = void (*)(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept;
Sha256BlocksFn sha256_blocks_accelerated() noexcept;
// The implementation in use: accelerated when available, else portable.
void sha256_blocks(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept;

void sha512_blocks(uint8_t state[64], const uint8_t* data, size_t nblocks) noexcept;

}  // namespace vorn::hash
