// The hybrid KEM: an ephemeral-static Diffie-Hellman exchange on the
// classical half (OpenSSL's default provider) beside an ML-KEM
// encapsulation (the library). Ciphertext and secret are the two results
// concatenated in the row's part order; no KDF is applied, as in the IETF
// hybrid designs TLS uses. The key decides the group; the context only
// points at it, and nothing here writes to the key, which other contexts
// may be reading at the same time.
#include "kem/hybrid_kem.h"

#include <openssl/core_dispatch.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "core/kinds.h"
#include "core/op_table.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/hybrid_keymgmt.h"

using namespace vorn::prov;

namespace {

struct VORN_HYBRID_KEM_OP_CTX {
  OSSL_LIB_CTX* libctx;
  const VORN_KEY* key;  // borrowed
};

const OSSL_PARAM kNoParams[] = {OSSL_PARAM_END};

// The largest classical secret (P-521) and the ML-KEM secret.
constexpr size_t kMaxSecret = 66 + VORN_KEM_SHARED_SECRET_BYTES;

// Wipes a stack buffer of secrets on every way out.
struct Scratch {
  unsigned char bytes[kMaxSecret];
  ~Scratch() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct Sizes {
  size_t ct, ss;
};

// A hybrid key with its sizes; raises and returns false otherwise.
bool hybrid_key(const VORN_KEY* key, Sizes* sz, const char* func) {
  if (key == nullptr || key->row->kind != Kind::HYBRID_KEM || key->kem == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, func);
    return false;
  }
  const ClassicalInfo& ci = hybrid_classical(key);
  if (ci.secret + key->kem->shared_secret_size > kMaxSecret) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, func);
    return false;
  }
  *sz = {ci.pub + key->kem->ciphertext_size, ci.secret + key->kem->shared_secret_size};
  return true;
}

// own x peer into `out` of exactly ci.secret bytes; OpenSSL refuses an
// all-zero X25519/X448 result. The peer is not checked again here: every
// public key reaches this point through classical_public_from_bytes (or
// generation), which refuses points off the curve and at infinity, and the
// EC curves of the rows have cofactor 1.
bool derive(OSSL_LIB_CTX* libctx, EVP_PKEY* own, EVP_PKEY* peer, const ClassicalInfo& ci, unsigned char* out) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libctx, own, kClassicalProps));
  size_t len = ci.secret;
  return ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer_ex(ctx.get(), peer, 0) == 1 &&
         EVP_PKEY_derive(ctx.get(), out, &len) == 1 && len == ci.secret;
}

// A fresh ephemeral key of the key's curve, its secret with the key's
// classical public key, and its public key into `share`.
bool classical_encaps(OSSL_LIB_CTX* libctx, const VORN_KEY* key, const ClassicalInfo& ci, unsigned char* share,
                      unsigned char* secret) {
  PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_pkey(libctx, key->classical.pkey, kClassicalProps));
  EVP_PKEY* eph = nullptr;
  if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1 || EVP_PKEY_keygen(gen.get(), &eph) != 1) return false;
  PkeyPtr ephemeral(eph);
  return derive(libctx, ephemeral.get(), key->classical.pkey, ci, secret) &&
         classical_public_bytes(ephemeral.get(), ci, share);
}

int bind_key(void* vctx, void* vkey, const char* func) {
  auto* ctx = static_cast<VORN_HYBRID_KEM_OP_CTX*>(vctx);
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  Sizes sz;
  if (ctx == nullptr || !hybrid_key(key, &sz, func)) {
    if (ctx == nullptr) VORN_RAISE(VORN_R_INVALID_KEY, func);
    return 0;
  }
  ctx->key = key;
  return 1;
}

}  // namespace

extern "C" {

int vorn_hyb_kem_encaps(const VORN_KEY* key, unsigned char* out, size_t* outlen, unsigned char* secret,
                        size_t* secretlen) {
  constexpr const char* kFunc = "vorn_hybrid_kem_encapsulate";
  Sizes sz;
  if (!hybrid_key(key, &sz, kFunc)) return 0;
  OSSL_LIB_CTX* libctx = key->libctx;
  if (out == nullptr || secret == nullptr) {
    if (outlen != nullptr) *outlen = sz.ct;
    if (secretlen != nullptr) *secretlen = sz.ss;
    return 1;
  }
  if (outlen == nullptr || secretlen == nullptr || *outlen < sz.ct || *secretlen < sz.ss) {
    VORN_RAISE(VORN_R_BUFFER_TOO_SMALL, kFunc);
    return 0;
  }
  if (vorn_key_has(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 1) {
    VORN_RAISE(VORN_R_NO_PUBLIC_KEY, kFunc);
    return 0;
  }
  const ClassicalInfo& ci = hybrid_classical(key);
  const VORN_KEM* kem = key->kem;
  const Split ct_at = hybrid_split(key, kem->ciphertext_size, ci.pub);
  const Split ss_at = hybrid_split(key, kem->shared_secret_size, ci.secret);
  Scratch ss;
  WipedArray<VORN_KEM_ENCAPS_COINS_BYTES> coins;
  if (!classical_encaps(libctx, key, ci, out + ct_at.classical, ss.bytes + ss_at.classical) ||
      !random_secret(libctx, coins.bytes, coins.size()) ||
      VORN_KEM_encapsulate_expanded_derand(key->kem_expanded, out + ct_at.pq, ss.bytes + ss_at.pq, coins.bytes) != 0) {
    OPENSSL_cleanse(out, sz.ct);  // no half-written ciphertext
    VORN_RAISE(VORN_R_ENCAPS_FAILED, kFunc);
    return 0;
  }
  std::memcpy(secret, ss.bytes, sz.ss);
  *outlen = sz.ct;
  *secretlen = sz.ss;
  return 1;
}

int vorn_hyb_kem_decaps(const VORN_KEY* key, unsigned char* out, size_t* outlen, const unsigned char* in,
                        size_t inlen) {
  constexpr const char* kFunc = "vorn_hybrid_kem_decapsulate";
  Sizes sz;
  if (!hybrid_key(key, &sz, kFunc)) return 0;
  OSSL_LIB_CTX* libctx = key->libctx;
  if (outlen == nullptr) {
    VORN_RAISE(VORN_R_BUFFER_TOO_SMALL, kFunc);
    return 0;
  }
  if (out == nullptr) {
    *outlen = sz.ss;
    return 1;
  }
  if (*outlen < sz.ss) {
    VORN_RAISE(VORN_R_BUFFER_TOO_SMALL, kFunc);
    return 0;
  }
  if (in == nullptr || inlen != sz.ct) {
    VORN_RAISE(VORN_R_INVALID_SIZE, kFunc);
    return 0;
  }
  if (vorn_key_has(key, OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 1) {
    VORN_RAISE(VORN_R_INVALID_KEY, kFunc);
    return 0;
  }
  const ClassicalInfo& ci = hybrid_classical(key);
  const VORN_KEM* kem = key->kem;
  const Split ct_at = hybrid_split(key, kem->ciphertext_size, ci.pub);
  const Split ss_at = hybrid_split(key, kem->shared_secret_size, ci.secret);
  Scratch ss;
  // The sender's ephemeral public key; an EC point off the curve or at
  // infinity is refused here.
  PkeyPtr peer(classical_public_from_bytes(libctx, ci, in + ct_at.classical, ci.pub));
  if (!peer || !derive(libctx, key->classical.pkey, peer.get(), ci, ss.bytes + ss_at.classical) ||
      VORN_KEM_decapsulate_expanded(key->kem_expanded, ss.bytes + ss_at.pq, in + ct_at.pq) != 0) {
    VORN_RAISE(VORN_R_DECAPS_FAILED, kFunc);
    return 0;
  }
  std::memcpy(out, ss.bytes, sz.ss);
  *outlen = sz.ss;
  return 1;
}

void* vorn_hybrid_kem_newctx(void* provctx) {
  auto* ctx = static_cast<VORN_HYBRID_KEM_OP_CTX*>(OPENSSL_zalloc(sizeof(VORN_HYBRID_KEM_OP_CTX)));
  if (ctx == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_hybrid_kem_newctx");
    return nullptr;
  }
  ctx->libctx = libctx_of(provctx);
  return ctx;
}

void vorn_hybrid_kem_freectx(void* ctx) { OPENSSL_free(ctx); }

void* vorn_hybrid_kem_dupctx(void* vctx) {
  const auto* src = static_cast<const VORN_HYBRID_KEM_OP_CTX*>(vctx);
  if (src == nullptr) return nullptr;
  auto* dst = static_cast<VORN_HYBRID_KEM_OP_CTX*>(OPENSSL_memdup(src, sizeof *src));
  if (dst == nullptr) VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_hybrid_kem_dupctx");
  return dst;
}

int vorn_hybrid_kem_encapsulate_init(void* ctx, void* key, const OSSL_PARAM[]) {
  return bind_key(ctx, key, "vorn_hybrid_kem_encaps_init");
}

int vorn_hybrid_kem_decapsulate_init(void* ctx, void* key, const OSSL_PARAM[]) {
  return bind_key(ctx, key, "vorn_hybrid_kem_decaps_init");
}

int vorn_hybrid_kem_encapsulate(void* vctx, unsigned char* out, size_t* outlen, unsigned char* secret,
                                size_t* secretlen) {
  auto* ctx = static_cast<VORN_HYBRID_KEM_OP_CTX*>(vctx);
  if (ctx == nullptr || ctx->key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_hybrid_kem_encapsulate");
    return 0;
  }
  return vorn_hyb_kem_encaps(ctx->key, out, outlen, secret, secretlen);
}

int vorn_hybrid_kem_decapsulate(void* vctx, unsigned char* out, size_t* outlen, const unsigned char* in,
                                size_t inlen) {
  auto* ctx = static_cast<VORN_HYBRID_KEM_OP_CTX*>(vctx);
  if (ctx == nullptr || ctx->key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_hybrid_kem_decapsulate");
    return 0;
  }
  return vorn_hyb_kem_decaps(ctx->key, out, outlen, in, inlen);
}

int vorn_hybrid_kem_get_ctx_params(void*, OSSL_PARAM[]) { return 1; }
const OSSL_PARAM* vorn_hybrid_kem_gettable_ctx_params(void*, void*) { return kNoParams; }
int vorn_hybrid_kem_set_ctx_params(void*, const OSSL_PARAM[]) { return 1; }
const OSSL_PARAM* vorn_hybrid_kem_settable_ctx_params(void*, void*) { return kNoParams; }

}  // extern "C"

// The one table of every hybrid row: the key decides the group.
VORN_OP_TABLE(vorn_hybrid_kem_functions, KEM, vorn_hybrid_kem)
