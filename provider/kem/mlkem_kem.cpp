// ML-KEM encapsulation and decapsulation with a provider key. The level is
// the key's; the seed "ikme", when set, makes one encapsulation
// deterministic.
#include "kem/mlkem_kem.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>

#include "core/errors.h"
#include "core/kinds.h"
#include "core/op_table.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/key.h"

using namespace vorn::prov;

namespace {

struct VORN_KEM_OP_CTX {
  OSSL_LIB_CTX* libctx;
  VORN_KEM* kem;  // borrowed from the key
  char* propq;
  VORN_KEY* key;  // borrowed
  unsigned char ikme[VORN_KEM_ENCAPS_COINS_BYTES];
  int ikme_set;
};

const OSSL_PARAM kGettable[] = {OSSL_PARAM_END};
const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_KEM_PARAM_IKME, nullptr, 0),
    OSSL_PARAM_END,
};

void clear_ikme(VORN_KEM_OP_CTX* ctx) {
  OPENSSL_cleanse(ctx->ikme, sizeof ctx->ikme);
  ctx->ikme_set = 0;
}

int bind_key(void* vctx, void* vkey, const OSSL_PARAM params[], const char* func) {
  auto* ctx = static_cast<VORN_KEM_OP_CTX*>(vctx);
  auto* key = static_cast<VORN_KEY*>(vkey);
  // Only plain ML-KEM keys: a hybrid key also has an ML-KEM part, but
  // using it alone would drop the classical half without notice.
  if (ctx == nullptr || key == nullptr || key->row->kind != Kind::MLKEM) {
    VORN_RAISE(VORN_R_INVALID_KEY, func);
    return 0;
  }
  ctx->kem = key->kem;
  ctx->key = key;
  // Parameters given to init are applied as by set-ctx-params.
  return vorn_kem_set_ctx_params(ctx, params);
}

}  // namespace

extern "C" {

void* vorn_kem_newctx(void* provctx) {
  auto* ctx = static_cast<VORN_KEM_OP_CTX*>(OPENSSL_zalloc(sizeof(VORN_KEM_OP_CTX)));
  if (ctx == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_kem_newctx");
    return nullptr;
  }
  ctx->libctx = libctx_of(provctx);
  return ctx;
}

void vorn_kem_freectx(void* vctx) {
  auto* ctx = static_cast<VORN_KEM_OP_CTX*>(vctx);
  if (ctx == nullptr) return;
  OPENSSL_free(ctx->propq);
  OPENSSL_clear_free(ctx, sizeof *ctx);  // a pending seed is secret
}

void* vorn_kem_dupctx(void* vctx) {
  auto* src = static_cast<VORN_KEM_OP_CTX*>(vctx);
  if (src == nullptr) return nullptr;
  auto* dst = static_cast<VORN_KEM_OP_CTX*>(OPENSSL_malloc(sizeof(VORN_KEM_OP_CTX)));
  if (dst == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_kem_dupctx");
    return nullptr;
  }
  std::memcpy(dst, src, sizeof *dst);
  // A pending seed stays with the context it was set on: two contexts
  // holding it would make two encapsulations with the same randomness.
  clear_ikme(dst);
  dst->propq = nullptr;
  if (src->propq != nullptr && (dst->propq = OPENSSL_strdup(src->propq)) == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_kem_dupctx");
    OPENSSL_clear_free(dst, sizeof *dst);
    return nullptr;
  }
  return dst;
}

int vorn_kem_encapsulate_init(void* ctx, void* key, const OSSL_PARAM params[]) {
  return bind_key(ctx, key, params, "vorn_kem_encaps_init");
}

int vorn_kem_decapsulate_init(void* ctx, void* key, const OSSL_PARAM params[]) {
  return bind_key(ctx, key, params, "vorn_kem_decaps_init");
}

int vorn_kem_encapsulate(void* vctx, unsigned char* out, size_t* outlen, unsigned char* secret, size_t* secretlen) {
  auto* ctx = static_cast<VORN_KEM_OP_CTX*>(vctx);
  if (ctx == nullptr || ctx->kem == nullptr || ctx->key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_kem_encapsulate");
    return 0;
  }
  const VORN_KEM* kem = ctx->kem;
  if (out == nullptr || secret == nullptr) {
    if (outlen != nullptr) *outlen = kem->ciphertext_size;
    if (secretlen != nullptr) *secretlen = kem->shared_secret_size;
    return 1;
  }
  if (outlen == nullptr || secretlen == nullptr || *outlen < kem->ciphertext_size ||
      *secretlen < kem->shared_secret_size) {
    VORN_RAISE(VORN_R_BUFFER_TOO_SMALL, "vorn_kem_encapsulate");
    return 0;
  }
  if (!has_public(ctx->key)) {
    VORN_RAISE(VORN_R_NO_PUBLIC_KEY, "vorn_kem_encapsulate");
    return 0;
  }
  // The key's expanded form (NULL for a key the input checks refused,
  // which the library then refuses too).
  const VORN_KEM_EXPANDED_KEY* expanded = ctx->key->kem_expanded;
  WipedArray<VORN_KEM_ENCAPS_COINS_BYTES> coins;
  int rc = -1;
  if (ctx->ikme_set) {
    rc = VORN_KEM_encapsulate_expanded_derand(expanded, out, secret, ctx->ikme);
    clear_ikme(ctx);  // used once, whatever the result
  } else if (random_secret(ctx->key->libctx, coins.bytes, coins.size())) {
    rc = VORN_KEM_encapsulate_expanded_derand(expanded, out, secret, coins.bytes);
  }
  if (rc != 0) {
    OPENSSL_cleanse(secret, kem->shared_secret_size);
    VORN_RAISE(VORN_R_ENCAPS_FAILED, "vorn_kem_encapsulate");
    return 0;
  }
  *outlen = kem->ciphertext_size;
  *secretlen = kem->shared_secret_size;
  return 1;
}

int vorn_kem_decapsulate(void* vctx, unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen) {
  auto* ctx = static_cast<VORN_KEM_OP_CTX*>(vctx);
  if (ctx == nullptr || ctx->kem == nullptr || ctx->key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_kem_decapsulate");
    return 0;
  }
  const VORN_KEM* kem = ctx->kem;
  if (outlen == nullptr) {
    VORN_RAISE(VORN_R_BUFFER_TOO_SMALL, "vorn_kem_decapsulate");
    return 0;
  }
  if (out == nullptr) {
    *outlen = kem->shared_secret_size;
    return 1;
  }
  if (*outlen < kem->shared_secret_size) {
    VORN_RAISE(VORN_R_BUFFER_TOO_SMALL, "vorn_kem_decapsulate");
    return 0;
  }
  if (in == nullptr || inlen != kem->ciphertext_size) {
    VORN_RAISE(VORN_R_INVALID_SIZE, "vorn_kem_decapsulate");
    return 0;
  }
  if (!has_private(ctx->key)) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_kem_decapsulate");
    return 0;
  }
  // A ciphertext of the right size that does not belong to the key gives
  // the implicit-rejection secret, and success.
  if (VORN_KEM_decapsulate_expanded(ctx->key->kem_expanded, out, in) != 0) {
    OPENSSL_cleanse(out, kem->shared_secret_size);
    VORN_RAISE(VORN_R_DECAPS_FAILED, "vorn_kem_decapsulate");
    return 0;
  }
  *outlen = kem->shared_secret_size;
  return 1;
}

int vorn_kem_get_ctx_params(void*, OSSL_PARAM[]) { return 1; }

const OSSL_PARAM* vorn_kem_gettable_ctx_params(void*, void*) { return kGettable; }

int vorn_kem_set_ctx_params(void* vctx, const OSSL_PARAM params[]) {
  auto* ctx = static_cast<VORN_KEM_OP_CTX*>(vctx);
  if (ctx == nullptr) return 0;
  // Read in place: the seed is secret and gets no heap copy.
  OctetsIn in;
  switch (get_octets(params, OSSL_KEM_PARAM_IKME, &in)) {
    case Read::Absent: return 1;
    case Read::Malformed: return 0;
    case Read::Ok: break;
  }
  if (in.len != sizeof ctx->ikme) {
    VORN_RAISE(VORN_R_INVALID_PARAMETER, "vorn_kem_set_ctx_params");
    return 0;
  }
  std::memcpy(ctx->ikme, in.data, sizeof ctx->ikme);
  ctx->ikme_set = 1;
  return 1;
}

const OSSL_PARAM* vorn_kem_settable_ctx_params(void*, void*) { return kSettable; }

}  // extern "C"

// One table per row of the kind; they are alike, the level comes from the key.
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_OP_TABLE(vorn_##tag##_kem_functions, KEM, vorn_kem)
#include "core/catalogue/mlkem.def"
#undef VORN_KEYTYPE
