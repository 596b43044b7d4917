#pragma once
// The generation context every key management shares: the catalogue row
// being generated, what was asked for, and an optional caller seed. It
// lives on the secure heap because of the seed, and is wiped when freed.
#include <openssl/core.h>
#include <openssl/types.h>

#include <cstddef>

#include "core/catalogue.h"
#include "core/visibility.h"

struct VORN_KEY_GEN_CTX {
  void* provctx;
  OSSL_LIB_CTX* libctx;
  const vorn::prov::KeyType* row;
  int selection;  // what the generation is asked to make
  char* propq;
  unsigned char seed[96];  // a caller seed, seed_len bytes (up to 3n of SLH-DSA-256); wiped after use
  size_t seed_len;
};

namespace vorn::prov {

// A zeroed context for `row`, or NULL (raised under "vorn_gen_init").
VORN_KEY_GEN_CTX* gen_ctx_new(void* provctx, const KeyType& row, int selection) noexcept;
// Takes a seed of exactly `want` bytes from `name` when present; raises
// VORN_R_INVALID_SIZE under `func` and returns false for any other length.
bool gen_ctx_take_seed(VORN_KEY_GEN_CTX* gctx, const OSSL_PARAM params[], const char* name, size_t want,
                       const char* func) noexcept;
void gen_ctx_wipe_seed(VORN_KEY_GEN_CTX* gctx) noexcept;

// Wipes the context's seed when a generation call returns: a caller's seed
// serves one key, whatever happens to it.
class GenSeedWipe {
 public:
  explicit GenSeedWipe(VORN_KEY_GEN_CTX* gctx) noexcept : gctx_(gctx) {}
  ~GenSeedWipe() { gen_ctx_wipe_seed(gctx_); }
  GenSeedWipe(const GenSeedWipe&) = delete;
  GenSeedWipe& operator=(const GenSeedWipe&) = delete;

 private:
  VORN_KEY_GEN_CTX* gctx_;
};

}  // namespace vorn::prov

extern "C" {
// Frees the context; a pending seed is wiped.
void vorn_gen_cleanup(void* genctx);
}
