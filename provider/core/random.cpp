/*
 * Draws random bytes from a given library context and starts three algorithm families on that same
 * source. library_ready hands each family context_source with libctx as its opaque argument, and
 * context_source turns random_public's bool into 0 or -1.
 */
#include "core/random.h"

#include <openssl/rand.h>

#include <climits>

#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace vorn::prov {

bool random_secret(OSSL_LIB_CTX* libctx, unsigned char* out, size_t n) noexcept {
  // Only exactly 1 is success, as RAND functions may also report failure with a negative value.
  return n <= INT_MAX && RAND_priv_bytes_ex(libctx, out, n, 0) == 1;
}

bool random_public(OSSL_LIB_CTX* libctx, unsigned char* out, size_t n) noexcept {
  return n <= INT_MAX && RAND_bytes_ex(libctx, out, n, 0) == 1;
}

namespace {

int context_source(void* libctx, uint8_t* buf, size_t len) {
  return random_public(static_cast<OSSL_LIB_CTX*>(libctx), buf, len) ? 0 : -1;
}

}  // namespace

bool library_ready(OSSL_LIB_CTX* libctx) noexcept {
  // Each family initialises itself on first use with the global generator;
  // initialised here first, it never does.
  return (VORN_KEM_is_initialized() || VORN_KEM_init_with_random(context_source, libctx) == 0) &&
         (VORN_MLDSA_is_initialized() || VORN_MLDSA_init_with_random(context_source, libctx) == 0) &&
         (VORN_SLHDSA_is_initialized() || VORN_SLHDSA_init_with_random(context_source, libctx) == 0);
}

}  // namespace vorn::prov
