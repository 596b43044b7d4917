// ML-DSA key management: creation, generation from a fresh or a caller's
// seed, import, and the dispatch tables of the kind's rows (export and key
// parameters are the signature kinds' shared body, sig_key_params.cpp).
//
// Import takes every combination of seed, private key and public key that
// OpenSSL's ML-DSA key forms carry: "seed" (32 bytes), and "priv" as the raw
// private key, the private key followed by the public key, or the DER
// private-key choices { seed [0], expandedKey OCTET STRING, both SEQUENCE
// { seed, expandedKey } } (the OCTET STRING may also hold the private key
// followed by the public key). Parts that come together must belong
// together: a seed must reproduce the private and public keys given beside
// it, and a private key must carry the hash of the public key given beside
// it (or, alone, the hash of the public key it determines, which the key
// then holds). The parts are read into a fresh key that replaces the key's
// only when the import succeeds (key_change).
#include <openssl/asn1.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/der.h"
#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/kinds.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/keymgmt_table.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/mldsa.h"

using namespace vorn::prov;

namespace {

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
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data()) || !key->seed.assign(seed.data()) ||
      !mldsa_expand_own_parts(key.get())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_mldsa_keymgmt_gen");
    return nullptr;
  }
  return key.release();
}

}  // extern "C"

namespace {

// What one import brings; each pointer into the caller's parameters or NULL.
struct Parts {
  const unsigned char* seed = nullptr;
  const unsigned char* priv = nullptr;
  const unsigned char* pub = nullptr;
};

// Sets `slot` to `value`, or checks that a second source agrees with the
// first. Public bytes only.
bool take_public(const unsigned char** slot, const unsigned char* value, size_t len) {
  if (*slot != nullptr && std::memcmp(*slot, value, len) != 0) return false;
  *slot = value;
  return true;
}

bool take_seed(const unsigned char** slot, const unsigned char* value) {
  if (*slot != nullptr && CRYPTO_memcmp(*slot, value, VORN_MLDSA_SEED_BYTES) != 0) return false;
  *slot = value;
  return true;
}

// The private key, or private key || public key, unwrapped.
bool expanded(const unsigned char* p, size_t len, size_t sk, size_t pk, Parts* out) {
  if (len == sk) {
    out->priv = p;
    return true;
  }
  if (len == sk + pk) {
    out->priv = p;
    return take_public(&out->pub, p + sk, pk);
  }
  return false;
}

bool parse_der(const unsigned char* data, size_t len, size_t sk, size_t pk, Parts* out) {
  const unsigned char* p = data;
  const unsigned char* end = data + len;
  DerElement e;
  if (!der_header(&p, end, &e) || p + e.len != end) return false;
  if (e.tag == 0 && e.xclass == V_ASN1_CONTEXT_SPECIFIC && !e.constructed)  // seed [0] IMPLICIT
    return e.len == VORN_MLDSA_SEED_BYTES && take_seed(&out->seed, e.content);
  if (e.is_octets()) return expanded(e.content, e.len, sk, pk, out);
  DerElement both[2];
  if (!der_sequence(data, len, both, 2) || !both[0].is_octets() || !both[1].is_octets() ||
      both[0].len != VORN_MLDSA_SEED_BYTES || both[1].len != sk)
    return false;
  out->priv = both[1].content;
  return take_seed(&out->seed, both[0].content);
}

bool parse_priv(const OctetsIn& in, size_t sk, size_t pk, Parts* out) {
  // No DER wrapper is as long as the key it wraps, so the exact sizes
  // decide for the raw forms. A bare 32-byte seed goes in "seed".
  if (in.len == sk || in.len == sk + pk) return expanded(in.data, in.len, sk, pk, out);
  ERR_set_mark();  // bytes that are not DER are simply not ours
  const bool ok = parse_der(in.data, in.len, sk, pk, out);
  ERR_pop_to_mark();
  return ok;
}

bool fail(int reason) {
  VORN_RAISE(reason, "vorn_mldsa_keymgmt_import");
  return false;
}

bool import_parts(VORN_KEY* key, const OSSL_PARAM params[], bool want_priv, bool want_pub) {
  const size_t sk = key->priv.size, pk = key->pub.size;
  Parts in;
  OctetsIn o;
  if (want_priv) {
    switch (get_octets(params, OSSL_PKEY_PARAM_ML_DSA_SEED, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (o.len != VORN_MLDSA_SEED_BYTES) return fail(VORN_R_INVALID_SIZE);
        in.seed = o.data;
        break;
    }
    switch (get_octets(params, OSSL_PKEY_PARAM_PRIV_KEY, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (!parse_priv(o, sk, pk, &in)) return fail(VORN_R_INVALID_ENCODING);
        break;
    }
  }
  if (want_pub) {
    switch (get_octets(params, OSSL_PKEY_PARAM_PUB_KEY, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (o.len != pk) return fail(VORN_R_INVALID_SIZE);
        if (!take_public(&in.pub, o.data, pk)) return fail(VORN_R_INVALID_KEY);
        break;
    }
  }
  if (in.seed == nullptr && in.priv == nullptr && in.pub == nullptr) return false;

  // A seed is the key: regenerate, and hold whatever came beside it to the
  // result.
  SecureBytes regen_priv;
  OsslPtr<unsigned char> regen_pub;
  if (in.seed != nullptr) {
    regen_priv = SecureBytes(sk);
    regen_pub.reset(static_cast<unsigned char*>(OPENSSL_malloc(pk)));
    if (!regen_priv || !regen_pub) return fail(VORN_R_MALLOC_FAILURE);
    if (VORN_MLDSA_keypair_internal(key->mldsa, regen_pub.get(), regen_priv.data(), in.seed) != 0)
      return fail(VORN_R_INTERNAL_ERROR);
    if ((in.priv != nullptr && CRYPTO_memcmp(in.priv, regen_priv.data(), sk) != 0) ||
        (in.pub != nullptr && std::memcmp(in.pub, regen_pub.get(), pk) != 0))
      return fail(VORN_R_INVALID_KEY);
    in.priv = regen_priv.data();
    in.pub = regen_pub.get();
  } else if (in.priv != nullptr && in.pub != nullptr) {
    // tr is public: a plain comparison tells a foreign public key.
    unsigned char tr[kMldsaTrBytes];
    mldsa_public_tr(in.pub, pk, tr);
    if (std::memcmp(tr, in.priv + kMldsaTrOffset, sizeof tr) != 0) return fail(VORN_R_INVALID_KEY);
  } else if (in.priv != nullptr) {
    // A private key stored alone (OpenSSL's "priv-only" forms, the bare
    // expandedKey) determines its public key; it must hold together to
    // give it, so that the key answers for its public half as any other.
    regen_pub.reset(static_cast<unsigned char*>(OPENSSL_malloc(pk)));
    if (!regen_pub) return fail(VORN_R_MALLOC_FAILURE);
    if (VORN_MLDSA_public_key_from_secret(key->mldsa, in.priv, regen_pub.get()) != 0) {
      raise_detail(VORN_R_INVALID_KEY, __FILE__, __LINE__, "vorn_mldsa_keymgmt_import",
                   "private key does not hold together (tr is not the hash of the public key it determines)");
      return false;
    }
    in.pub = regen_pub.get();
  }

  // The library's check of the private key can still refuse the import.
  MldsaExpandedPtr x;
  if (!mldsa_expand_parts(key, in.priv, in.pub, &x)) return fail(VORN_R_INVALID_KEY);

  // `key` is a fresh one of the row (key_change): the parts go straight in.
  if ((in.priv != nullptr && !key->priv.assign(in.priv)) || (in.seed != nullptr && !key->seed.assign(in.seed)) ||
      (in.pub != nullptr && !key->pub.assign(in.pub)))
    return fail(VORN_R_MALLOC_FAILURE);
  mldsa_install_expanded(key, std::move(x));
  return true;
}

}  // namespace

extern "C" int vorn_mldsa_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || params == nullptr) return 0;
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return 1;  // no domain parameters to take
  const bool priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  const bool pub = (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0;
  return key_change(key, "vorn_key_import", [&](VORN_KEY* fresh) { return import_parts(fresh, params, priv, pub); })
             ? 1
             : 0;
}

// Export and key parameters: the signature kinds' shared body. Import
// also takes the seed.
VORN_SIGKEY_ENTRIES(vorn_mldsa)
inline constexpr auto vorn_mldsa_import_types = vorn_sigkey_import_types;

// One key-management table per row of the kind.
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_KEYMGMT_TABLE(tag, vorn_mldsa)
#include "core/catalogue/mldsa.def"
#undef VORN_KEYTYPE
