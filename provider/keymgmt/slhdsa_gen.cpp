// SLH-DSA key creation and generation, from fresh randomness or from the
// caller's "seed" SK.seed || SK.prf || PK.seed (3n bytes), which gives the
// same key here as in OpenSSL's own SLH-DSA.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/slhdsa.h"

using namespace vorn::prov;

namespace {

// Creates SLH-DSA keys and fills them with a generated pair. A generation context carries the
// catalogue row, the selection and an optional seed from the parameter setter to the generator,
// which builds an empty key for that row, runs the library's key generation into temporary buffers
// and stores both parts. A seed must therefore be set before generation runs.
const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_SLH_DSA_SEED, nullptr, 0),
    OSSL_PARAM_END,
};

// Works from the row because no key exists yet when the seed is set. With a 32-byte public key, n
// is 16 and the seed 48 bytes.
size_t seed_bytes(const KeyType& row) {
  return 3 * (slhdsa_get_public_key_bytes(slhdsa_get_parameter_set(row.pq)) / 2);
}

}  // namespace

extern "C" {

VORN_KEY* vorn_slhdsa_new(void* provctx, const KeyType& row) {
  return key_new(libctx_of(provctx), row, kSlhdsaLayout, "vorn_slhdsa_key_new");
}

int vorn_slhdsa_gen_set_params(void* genctx, const OSSL_PARAM params[]) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return 0;
  return gen_ctx_take_seed(gctx, params, OSSL_PKEY_PARAM_SLH_DSA_SEED, seed_bytes(*gctx->row),
                           "vorn_slhdsa_keymgmt_gen_set_params")
             ? 1
             : 0;
}

const OSSL_PARAM* vorn_slhdsa_gen_settable_params(void*, void*) { return kGenSettable; }

void* vorn_slhdsa_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return nullptr;
  // Constructed ahead of the selection check so that its scope covers every return below, failures
  // included.
  const GenSeedWipe wipe(gctx);
  if ((gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return nullptr;
  KeyPtr key(vorn_slhdsa_new(gctx->provctx, *gctx->row));
  if (!key) return nullptr;
  SecureBytes priv(key->priv.size);
  OsslPtr<unsigned char> pub(static_cast<unsigned char*>(OPENSSL_malloc(key->pub.size)));
  if (!priv || !pub) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_slhdsa_keymgmt_gen");
    return nullptr;
  }
  // SK.seed || SK.prf || PK.seed, the caller's or fresh: the two secret
  // seeds from the private generator, PK.seed (published) from the public one.
  const size_t n = slhdsa_n(key.get());
  SecureBytes seeds(3 * n);
  if (!seeds) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_slhdsa_keymgmt_gen");
    return nullptr;
  }
  unsigned char* s = seeds.data();
  bool ok;
  // Must agree with seed_bytes, which sized the seed when it was taken; any other length, zero
  // included, draws fresh randomness.
  if (gctx->seed_len == 3 * n) {
    std::memcpy(s, gctx->seed, 3 * n);
    ok = true;
  } else {
    ok = random_secret(key->libctx, s, 2 * n) && random_public(key->libctx, s + 2 * n, n);
  }
  // With n = 16 the three seeds start at offsets 0, 16 and 32. A failed random draw
  // short-circuits, so unfilled seeds never reach key generation.
  if (!ok || VORN_SLHDSA_keypair_internal(key->slhdsa, pub.get(), priv.data(), s, s + n, s + 2 * n) != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_slhdsa_keymgmt_gen");
    return nullptr;
  }
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_slhdsa_keymgmt_gen");
    return nullptr;
  }
  // Ownership passes to the caller only here; earlier returns leave the key to its holder.
  return key.release();
}

}  // extern "C"
