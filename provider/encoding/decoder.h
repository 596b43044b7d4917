#pragma once
// The decoder tables' row binding.
#include <cstddef>

#include "core/catalogue.h"
#include "vorn/mldsa.h"

namespace vorn::prov {

// The most input a decoder reads: the largest private payload of the
// catalogue (an RSA-4096 private key beside an ML-DSA-65 key pair, or an
// ML-DSA-87 key pair: under 9 KB) inside encrypted PKCS#8 and PEM armour
// (4/3 and line breaks), with room to spare. Longer input is not a key.
inline constexpr size_t kMaxEncodedKey = 16384;
static_assert(kMaxEncodedKey > 2 * (4 + 2400 + VORN_MLDSA_65_SECRET_KEY_BYTES + VORN_MLDSA_65_PUBLIC_KEY_BYTES) * 4 / 3 / 2 +
                                   VORN_MLDSA_87_SECRET_KEY_BYTES,
              "room for the largest key file");

// The most PBKDF2 (or PKCS#5 v1) iterations an encrypted key may ask for.
// Real files use thousands to a few million (OpenSSL writes 2048; 2 000 000
// take a quarter of a second here); a count far above would keep a process
// busy for minutes on a file anyone can send, so it is refused unread.
inline constexpr long kMaxKdfIterations = 10'000'000;

// A decoder context for `row`, with the row's key-management functions;
// NULL when the row has no key management.
void* decoder_newctx(void* provctx, const KeyType& row) noexcept;

template <size_t Row>
void* row_decoder_newctx(void* provctx) {
  return decoder_newctx(provctx, kKeyTypes[Row]);
}

}  // namespace vorn::prov
