// ML-DSA key creation and generation, from a fresh or a caller's seed.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/mldsa.h"

using namespace vorn::prov;

namespace {

// Generates ML-DSA key pairs for an OpenSSL provider. A seed given as a parameter is kept in the
// generation context until the generate call, which uses it or draws a random one. Both paths then
// derive the pair from the seed and store the seed with it.
const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_DSA_SEED, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

extern "C" {

VORN_KEY* vorn_mldsa_new(void* provctx, const KeyType& row) {
  return key_new(libctx_of(provctx), row, kMldsaLayout, "vorn_mldsa_keymgmt_new");
}

// "seed" is the 32-byte xi of FIPS 204: the same seed gives the same key
// here and in OpenSSL's own ML-DSA.
int vorn_mldsa_gen_set_params(void* genctx, const OSSL_PARAM params[]) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return 0;
  return gen_ctx_take_seed(gctx, params, OSSL_PKEY_PARAM_ML_DSA_SEED, VORN_MLDSA_SEED_BYTES,
                           "vorn_mldsa_keymgmt_gen_set_params")
             ? 1
             : 0;
}

const OSSL_PARAM* vorn_mldsa_gen_settable_params(void*, void*) { return kGenSettable; }

void* vorn_mldsa_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return nullptr;
  // Lives until the function returns, so its destructor runs after the seed is copied out, and on
  // each early return below too.
  const GenSeedWipe wipe(gctx);
  if ((gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return nullptr;
  KeyPtr key(vorn_mldsa_new(gctx->provctx, *gctx->row));
  if (!key) return nullptr;
  SecureBytes seed(VORN_MLDSA_SEED_BYTES);
  SecureBytes priv(key->priv.size);
  OsslPtr<unsigned char> pub(static_cast<unsigned char*>(OPENSSL_malloc(key->pub.size)));
  if (!seed || !priv || !pub) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_mldsa_keymgmt_gen");
    return nullptr;
  }
  // A stored length of 32 marks a caller's seed; with any other length a fresh one is drawn.
  if (gctx->seed_len == VORN_MLDSA_SEED_BYTES) {
    std::copy(gctx->seed, gctx->seed + VORN_MLDSA_SEED_BYTES, seed.data());
  } else if (!random_secret(gctx->libctx, seed.data(), VORN_MLDSA_SEED_BYTES)) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_mldsa_keymgmt_gen");
    return nullptr;
  }
  if (VORN_MLDSA_keypair_internal(key->mldsa, pub.get(), priv.data(), seed.data()) != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_mldsa_keymgmt_gen");
    return nullptr;
  }
  // The order matters: the expansion reads the key's own parts and their set flags. Run before the
  // assigns, it would find neither part, expand nothing and still report success, leaving the key
  // without the expanded form that signing uses.
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data()) || !key->seed.assign(seed.data()) ||
      !mldsa_expand_own_parts(key.get())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_mldsa_keymgmt_gen");
    return nullptr;
  }
  return key.release();
}

}  // extern "C"
