// ML-KEM key creation and generation.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "keymgmt/mlkem_keymgmt.h"

namespace vorn::prov {
namespace {

struct VORN_KEY_GEN_CTX {
  void* provctx;
  const char* name;  // the level's algorithm name (constant)
  int selection;     // what the generation is asked to make
};

using KeyPtr = std::unique_ptr<VORN_KEY, FreeWith<vorn_key_free>>;

const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

VORN_KEY* mlkem_key_new(void* provctx, const char* level_name) noexcept {
  KeyPtr key(key_alloc(provctx, "vorn_key_new"));
  if (!key) return nullptr;
  key->key_type = VORN_KEY_MLKEM;
  key->kem = VORN_KEM_new(level_name);
  if (key->kem == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_new");
    return nullptr;
  }
  // The parts are allocated when they are set; an empty key has neither.
  return key.release();
}

void* mlkem_gen_init(void* provctx, const char* level_name, int selection, const OSSL_PARAM params[]) noexcept {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(OPENSSL_zalloc(sizeof(VORN_KEY_GEN_CTX)));
  if (gctx == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_gen_init");
    return nullptr;
  }
  gctx->provctx = provctx;
  gctx->name = level_name;
  gctx->selection = selection;
  // Parameters given to init are applied as by gen-set-params.
  if (!vorn_gen_set_params(gctx, params)) {
    OPENSSL_free(gctx);
    return nullptr;
  }
  return gctx;
}

}  // namespace vorn::prov

using namespace vorn::prov;

extern "C" {

int vorn_gen_set_params(void* genctx, const OSSL_PARAM params[]) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return 0;
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_GROUP_NAME);
  if (p == nullptr) return 1;
  const char* group = nullptr;
  if (!OSSL_PARAM_get_utf8_string_ptr(p, &group)) return 0;
  // The group may only name the level the generation was made for.
  if (group == nullptr || OPENSSL_strcasecmp(group, gctx->name) != 0) {
    VORN_RAISE(VORN_R_INVALID_PARAMETER, "vorn_gen_set_params");
    return 0;
  }
  return 1;
}

const OSSL_PARAM* vorn_gen_settable_params(void*, void*) { return kGenSettable; }

void* vorn_key_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return nullptr;
  KeyPtr key(mlkem_key_new(gctx->provctx, gctx->name));
  if (!key) return nullptr;
  // Parameter generation (what the TLS stack does before it sets a peer's
  // key share) asks for the level only: a key pair made here would be
  // thrown away by the "encoded-pub-key" that follows.
  if ((gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return key.release();
  const VORN_KEM* kem = key->kem;
  key->kem_pub = static_cast<unsigned char*>(OPENSSL_malloc(kem->public_key_size));
  SecureBytes priv(kem->secret_key_size);
  if (key->kem_pub == nullptr || !priv) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_gen");
    return nullptr;
  }
  if (VORN_KEM_keypair_derand(kem, key->kem_pub, priv.data(), key->mlkem_seed) != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_key_gen");
    return nullptr;
  }
  key->kem_priv = priv.release();
  key->has_public = 1;
  key->has_private = 1;
  key->has_mlkem_seed = 1;
  return key.release();
}

void vorn_gen_cleanup(void* genctx) { OPENSSL_free(genctx); }

}  // extern "C"
