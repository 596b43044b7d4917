// Hybrid KEM key creation and generation: the classical key pair from
// OpenSSL's default provider, the ML-KEM key pair from the library.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "keymgmt/hybrid_keymgmt.h"

using namespace vorn::prov;

namespace {

using KeyPtr = std::unique_ptr<VORN_KEY, FreeWith<vorn_key_free>>;

const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

extern "C" {

VORN_KEY* vorn_hybrid_new(void* provctx, const KeyType& row) {
  return key_new(libctx_of(provctx), row, kHybridLayout, "vorn_hybrid_key_new");
}

int vorn_hybrid_gen_set_params(void* genctx, const OSSL_PARAM params[]) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return 0;
  const char* group = nullptr;
  switch (get_utf8(params, OSSL_PKEY_PARAM_GROUP_NAME, &group)) {
    case Read::Absent: return 1;
    case Read::Malformed: return 0;
    case Read::Ok: break;
  }
  // OpenSSL's TLS stack passes an empty group for its hybrid groups, which
  // is ignored; a group that is named can only be this one.
  if (group == nullptr || *group == '\0') return 1;
  if (OPENSSL_strcasecmp(group, gctx->row->name) != 0) {
    VORN_RAISE(VORN_R_INVALID_PARAMETER, "vorn_hybrid_gen_set_params");
    return 0;
  }
  return 1;
}

const OSSL_PARAM* vorn_hybrid_gen_settable_params(void*, void*) { return kGenSettable; }

void* vorn_hybrid_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return nullptr;
  KeyPtr key(vorn_hybrid_new(gctx->provctx, *gctx->row));
  if (!key) return nullptr;
  // Parameter generation (the TLS server's first step) makes an empty key
  // of the group; the peer's share follows as "encoded-pub-key".
  if ((gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return key.release();

  // OpenSSL pairs a key with the first KEM of its name in its method store,
  // and a key generation of the default provider fills that store with the
  // default provider's KEMs alone. Left so, OpenSSL would hand this key to its
  // own hybrid KEM through an export it cannot take back for EC groups. A
  // fetch without properties fills the store in provider order first.
  EVP_KEM_free(EVP_KEM_fetch(key->libctx, gctx->row->name, nullptr));
  key->classical.pkey = classical_generate(key->libctx, hybrid_classical(key.get()));
  if (key->classical.pkey == nullptr) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_hybrid_key_gen");
    return nullptr;
  }
  key->classical.has_private = true;
  const VORN_KEM* kem = key->kem;
  OsslPtr<unsigned char> pub(static_cast<unsigned char*>(OPENSSL_malloc(kem->public_key_size)));
  SecureBytes priv(kem->secret_key_size);
  SecureBytes seed(VORN_KEM_KEYPAIR_SEED_BYTES);
  if (!pub || !priv || !seed) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_hybrid_key_gen");
    return nullptr;
  }
  if (VORN_KEM_keypair_derand(kem, pub.get(), priv.data(), seed.data()) != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_hybrid_key_gen");
    return nullptr;
  }
  // The encodings are built now, never inside an operation that shares the key.
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data()) || !key->seed.assign(seed.data()) ||
      !hybrid_encode(key.get())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_hybrid_key_gen");
    return nullptr;
  }
  return key.release();
}

}  // extern "C"
