// SLH-DSA key management: creation, generation, import, and the dispatch
// tables of the kind's rows (export and key parameters are the signature
// kinds' shared body, sig_key_params.cpp).
//
// Generation takes fresh randomness or the caller's "seed" SK.seed || SK.prf
// || PK.seed (3n bytes), which gives the same key here as in OpenSSL's own
// SLH-DSA. Import takes "pub" (2n bytes) and "priv" (4n bytes, or 4n
// followed by the 2n-byte public key). The private key ends with its public
// key, so a public key given beside it must be that one. Nothing in the key
// changes unless the import succeeds.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/kinds.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/keymgmt_table.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/slhdsa.h"

using namespace vorn::prov;

namespace {

const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_SLH_DSA_SEED, nullptr, 0),
    OSSL_PARAM_END,
};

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
  if (gctx->seed_len == 3 * n) {
    std::memcpy(s, gctx->seed, 3 * n);
    ok = true;
  } else {
    ok = random_secret(key->libctx, s, 2 * n) && random_public(key->libctx, s + 2 * n, n);
  }
  if (!ok || VORN_SLHDSA_keypair_internal(key->slhdsa, pub.get(), priv.data(), s, s + n, s + 2 * n) != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_slhdsa_keymgmt_gen");
    return nullptr;
  }
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_slhdsa_keymgmt_gen");
    return nullptr;
  }
  return key.release();
}

}  // extern "C"

namespace {

bool fail(int reason) {
  VORN_RAISE(reason, "vorn_slhdsa_keymgmt_import");
  return false;
}

bool import_parts(VORN_KEY* key, const OSSL_PARAM params[], bool want_priv, bool want_pub) {
  const size_t sk = key->priv.size, pk = key->pub.size;
  const unsigned char* priv = nullptr;
  const unsigned char* pub = nullptr;
  OctetsIn o;
  if (want_priv) {
    switch (get_octets(params, OSSL_PKEY_PARAM_PRIV_KEY, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (o.len != sk && o.len != sk + pk) return fail(VORN_R_INVALID_SIZE);
        priv = o.data;
        pub = priv + sk - pk;
        if (o.len == sk + pk && std::memcmp(pub, o.data + sk, pk) != 0) return fail(VORN_R_INVALID_KEY);
        break;
    }
  }
  if (want_pub) {
    switch (get_octets(params, OSSL_PKEY_PARAM_PUB_KEY, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (o.len != pk) return fail(VORN_R_INVALID_SIZE);
        if (pub != nullptr && std::memcmp(pub, o.data, pk) != 0) return fail(VORN_R_INVALID_KEY);
        pub = o.data;
        break;
    }
  }
  if (pub == nullptr) return false;
  if (priv != nullptr) {
    if (!key->priv.assign(priv)) return fail(VORN_R_MALLOC_FAILURE);
  } else {
    drop_private(key);
  }
  if (!key->pub.assign(pub)) return fail(VORN_R_MALLOC_FAILURE);
  return true;
}

}  // namespace

extern "C" int vorn_slhdsa_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || params == nullptr) return 0;
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return 1;
  const bool priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  const bool pub = (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0;
  return key_change(key, "vorn_key_import", [&](VORN_KEY* fresh) { return import_parts(fresh, params, priv, pub); })
             ? 1
             : 0;
}

// Export and key parameters: the signature kinds' shared body. The private
// key holds the seeds, so import takes what export gives.
VORN_SIGKEY_ENTRIES(vorn_slhdsa)
inline constexpr auto vorn_slhdsa_import_types = vorn_sigkey_export_types;

// One key-management table per row of the kind.
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_KEYMGMT_TABLE(tag, vorn_slhdsa)
#include "core/catalogue/slhdsa.def"
#undef VORN_KEYTYPE
