// ML-KEM key creation and generation.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "keymgmt/mlkem_keymgmt.h"

using namespace vorn::prov;

namespace {

using KeyPtr = std::unique_ptr<VORN_KEY, FreeWith<vorn_key_free>>;

const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

extern "C" {

VORN_KEY* vorn_mlkem_new(void* provctx, const KeyType& row) {
  // The parts are allocated when they are set; an empty key has none.
  return key_new(libctx_of(provctx), row, kMlkemLayout, "vorn_key_new");
}

int vorn_mlkem_gen_set_params(void* genctx, const OSSL_PARAM params[]) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return 0;
  // A seed d || z makes the generation deterministic; any other length
  // than 64 bytes is refused rather than replaced by fresh randomness.
  if (!gen_ctx_take_seed(gctx, params, OSSL_PKEY_PARAM_ML_KEM_SEED, VORN_KEM_KEYPAIR_SEED_BYTES,
                         "vorn_gen_set_params"))
    return 0;
  // Other parameters OpenSSL passes (properties, ...) are not used here and
  // are ignored, as OpenSSL's own ML-KEM does.
  const char* group = nullptr;
  switch (get_utf8(params, OSSL_PKEY_PARAM_GROUP_NAME, &group)) {
    case Read::Absent: return 1;
    case Read::Malformed: return 0;
    case Read::Ok: break;
  }
  // OpenSSL's TLS stack passes an empty group when it generates an ML-KEM
  // key share; like OpenSSL's own ML-KEM it is ignored. A group that names
  // a level may only name the one the generation was made for.
  if (group == nullptr || *group == '\0') return 1;
  if (OPENSSL_strcasecmp(group, gctx->row->name) != 0) {
    VORN_RAISE(VORN_R_INVALID_PARAMETER, "vorn_gen_set_params");
    return 0;
  }
  return 1;
}

const OSSL_PARAM* vorn_mlkem_gen_settable_params(void*, void*) { return kGenSettable; }

void* vorn_mlkem_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return nullptr;
  KeyPtr key(vorn_mlkem_new(gctx->provctx, *gctx->row));
  if (!key) return nullptr;
  // Parameter generation (what the TLS stack does before it sets a peer's
  // key share) asks for the level only: a key pair made here would be
  // thrown away by the "encoded-pub-key" that follows.
  if ((gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return key.release();
  const VORN_KEM* kem = key->kem;
  OsslPtr<unsigned char> pub(static_cast<unsigned char*>(OPENSSL_malloc(kem->public_key_size)));
  SecureBytes priv(kem->secret_key_size);
  SecureBytes seed(VORN_KEM_KEYPAIR_SEED_BYTES);
  if (!pub || !priv || !seed) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_gen");
    return nullptr;
  }
  // A caller's seed is used once: it is wiped from the context here.
  const bool from_seed = gctx->seed_len == seed.size();
  if (from_seed) std::memcpy(seed.data(), gctx->seed, seed.size());
  gen_ctx_wipe_seed(gctx);
  const int rc = from_seed ? VORN_KEM_keypair_from_seed(kem, pub.get(), priv.data(), seed.data())
                           : VORN_KEM_keypair_derand(kem, pub.get(), priv.data(), seed.data());
  if (rc != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_key_gen");
    return nullptr;
  }
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data()) || !key->seed.assign(seed.data())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_gen");
    return nullptr;
  }
  return key.release();
}

}  // extern "C"
