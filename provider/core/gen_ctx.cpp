/*
 * Creates, seeds, wipes and frees the context that key generation works from. gen_ctx_new zeroes
 * it, so an untouched context has seed_len 0 and a null propq, which cleanup can free as it
 * stands. The context owns propq but only borrows the row.
 */
#include "core/gen_ctx.h"

#include <openssl/crypto.h>

#include <cstring>

#include "core/errors.h"
#include "core/params.h"
#include "core/prov_ctx.h"

namespace vorn::prov {

VORN_KEY_GEN_CTX* gen_ctx_new(void* provctx, const KeyType& row, int selection) noexcept {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(OPENSSL_secure_zalloc(sizeof(VORN_KEY_GEN_CTX)));
  if (gctx == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_gen_init");
    return nullptr;
  }
  gctx->provctx = provctx;
  gctx->libctx = libctx_of(provctx);
  gctx->row = &row;
  gctx->selection = selection;
  return gctx;
}

bool gen_ctx_take_seed(VORN_KEY_GEN_CTX* gctx, const OSSL_PARAM params[], const char* name, size_t want,
                       const char* func) noexcept {
  OctetsIn in;
  switch (get_octets(params, name, &in)) {
    case Read::Absent: return true;
    case Read::Malformed:
      VORN_RAISE(VORN_R_INVALID_PARAMETER, func);
      return false;
    case Read::Ok: break;
  }
  // The length must match exactly, and the second test keeps the copy inside the 96-byte seed even
  // if a caller passes a larger `want`. A refused seed leaves the context unchanged.
  if (in.len != want || want > sizeof gctx->seed) {
    VORN_RAISE(VORN_R_INVALID_SIZE, func);
    return false;
  }
  std::memcpy(gctx->seed, in.data, want);
  gctx->seed_len = want;
  return true;
}

void gen_ctx_wipe_seed(VORN_KEY_GEN_CTX* gctx) noexcept {
  OPENSSL_cleanse(gctx->seed, sizeof gctx->seed);
  gctx->seed_len = 0;
}

}  // namespace vorn::prov

extern "C" void vorn_gen_cleanup(void* genctx) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return;
  OPENSSL_free(gctx->propq);
  OPENSSL_secure_clear_free(gctx, sizeof *gctx);
}
