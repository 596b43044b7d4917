#pragma once
// Every random value the provider makes comes from the library context it
// was loaded into, never from the global one: an application may load the
// provider into a context of its own and leave the global context with the
// null provider alone. The library is given these values through the
// functions that take the caller's randomness.
#include <openssl/types.h>

#include <cstddef>

namespace vorn::prov {

// Seeds, encapsulation coins and signing randomness (RAND_priv_bytes_ex).
bool random_secret(OSSL_LIB_CTX* libctx, unsigned char* out, size_t n) noexcept;
// Values that are published (RAND_bytes_ex).
bool random_public(OSSL_LIB_CTX* libctx, unsigned char* out, size_t n) noexcept;

// The library families initialised with their start-up test run on this
// context's generator (once per process; later calls are cheap). False
// when that generator fails the test.
bool library_ready(OSSL_LIB_CTX* libctx) noexcept;

}  // namespace vorn::prov
