// ML-KEM key management: import and export through parameters and the
// dispatch tables of the kind's rows (generation and key parameters are
// the KEM kinds' shared body, kem_key.cpp).
//
// A key comes as "seed" (d || z), "priv" (the FIPS 203 decapsulation key,
// raw or in the seed-priv form SEQUENCE { seed, dk }) and "pub", in any
// combination. Whatever is given must describe one key: a seed is expanded
// and must reproduce the private key, the public key must be the one the
// private key embeds, and the FIPS 203 input checks run on both parts.
// The parts are read into a fresh key that replaces the key's only when the
// whole import succeeds (key_change).
#include <openssl/asn1.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>

#include "core/der.h"
#include "core/errors.h"
#include "core/holders.h"
#include "core/params.h"
#include "keymgmt/keymgmt_table.h"
#include "keymgmt/kem_key.h"
#include "keymgmt/mlkem_keymgmt.h"

using namespace vorn::prov;

namespace {

constexpr const char* kFunc = "vorn_key_import";

const OSSL_PARAM kKeyParamTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

int refuse(int reason) {
  VORN_RAISE(reason, kFunc);
  return 0;
}

// A key that is refused says which check it failed.
int refuse_key(const char* why) {
  raise_detail(VORN_R_INVALID_KEY, __FILE__, __LINE__, kFunc, "%s", why);
  return 0;
}

// Splits "priv" into the decapsulation key and the seed, in every form the
// encoders write and OpenSSL reads: the raw key; an OCTET STRING of the key,
// or of the key followed by its encapsulation key; the seed alone as
// [0] IMPLICIT OCTET STRING (or as an OCTET STRING, as earlier files have
// it); SEQUENCE { seed, key }. Anything else is not a private key of this
// level. A raw 64-byte seed comes as "seed".
bool parse_private(const OctetsIn& in, const VORN_KEY* key, OctetsIn* dk, OctetsIn* seed) {
  // A DER wrapper is always longer than the key it wraps, so the exact size
  // decides for the raw form.
  if (in.len == key->priv.size) {
    *dk = in;
    return true;
  }
  const unsigned char* p = in.data;
  const unsigned char* end = in.data + in.len;
  DerElement e;
  if (!der_header(&p, end, &e) || p + e.len != end) return false;
  if (e.xclass == V_ASN1_CONTEXT_SPECIFIC && e.tag == 0 && !e.constructed) {
    if (e.len != key->seed.size) return false;
    *seed = {e.content, e.len};
    return true;
  }
  if (e.is_octets()) {
    if (e.len == key->seed.size) {
      *seed = {e.content, e.len};
      return true;
    }
    // The key, or the key and then the encapsulation key it embeds.
    if (e.len != key->priv.size && e.len != key->priv.size + key->pub.size) return false;
    if (e.len > key->priv.size &&
        std::memcmp(e.content + key->priv.size, e.content + mlkem_embedded_pub_offset(key), key->pub.size) != 0)
      return false;
    *dk = {e.content, key->priv.size};
    return true;
  }
  DerElement both[2];
  if (!der_sequence(in.data, in.len, both, 2) || !both[0].is_octets() || both[0].len != key->seed.size ||
      !both[1].is_octets() || both[1].len != key->priv.size)
    return false;
  *seed = {both[0].content, both[0].len};
  *dk = {both[1].content, both[1].len};
  return true;
}

int import_parts(VORN_KEY* key, const OSSL_PARAM params[], bool want_priv, bool want_pub) {
  if (key == nullptr || params == nullptr) return 0;
  OctetsIn seed_in, priv_in, pub_in;
  const Read rs = want_priv ? get_octets(params, OSSL_PKEY_PARAM_ML_KEM_SEED, &seed_in) : Read::Absent;
  const Read rp = want_priv ? get_octets(params, OSSL_PKEY_PARAM_PRIV_KEY, &priv_in) : Read::Absent;
  const Read rb = want_pub ? get_octets(params, OSSL_PKEY_PARAM_PUB_KEY, &pub_in) : Read::Absent;
  if (rs == Read::Malformed || rp == Read::Malformed || rb == Read::Malformed) return refuse(VORN_R_INVALID_PARAMETER);
  // An import that brings no key material is a failure, not an empty key.
  if (rs == Read::Absent && rp == Read::Absent && rb == Read::Absent) return 0;

  // The parts as given, checked for size and form first.
  OctetsIn seed, dk;
  if (rs == Read::Ok) {
    if (seed_in.len != key->seed.size) return refuse(VORN_R_INVALID_SIZE);
    seed = seed_in;
  }
  if (rp == Read::Ok) {
    OctetsIn wrapped_seed;
    if (!parse_private(priv_in, key, &dk, &wrapped_seed)) return refuse(VORN_R_INVALID_ENCODING);
    if (wrapped_seed.data != nullptr) {
      if (seed.data != nullptr && CRYPTO_memcmp(seed.data, wrapped_seed.data, seed.len) != 0)
        return refuse_key("two different seeds given");
      seed = wrapped_seed;
    }
  }
  if (rb == Read::Ok && pub_in.len != key->pub.size) return refuse(VORN_R_INVALID_SIZE);

  // A seed is expanded; the private key it gives must be the one given, if
  // any (compared in constant time: both are secret).
  SecureBytes derived_sk(key->priv.size);
  OsslPtr<unsigned char> derived_pk(static_cast<unsigned char*>(OPENSSL_malloc(key->pub.size)));
  if (!derived_sk || !derived_pk) return refuse(VORN_R_MALLOC_FAILURE);
  if (seed.data != nullptr) {
    if (VORN_KEM_keypair_from_seed(key->kem, derived_pk.get(), derived_sk.data(), seed.data) != 0)
      return refuse(VORN_R_INTERNAL_ERROR);
    if (dk.data != nullptr && CRYPTO_memcmp(dk.data, derived_sk.data(), dk.len) != 0)
      return refuse_key("private key does not match its seed");
    dk = {derived_sk.data(), derived_sk.size()};
  }

  // The public key: the one the private key embeds, which a given public
  // key must equal.
  const unsigned char* pub = pub_in.data;
  if (dk.data != nullptr) {
    const unsigned char* embedded = dk.data + mlkem_embedded_pub_offset(key);
    if (pub != nullptr && std::memcmp(pub, embedded, key->pub.size) != 0)
      return refuse_key("public key is not the one the private key holds");
    pub = embedded;
  }

  // The FIPS 203 input checks: modulus check of the public key, hash check
  // of the private key; and a private key that did not come from a seed
  // must work with its public key (the pairwise test OpenSSL's own ML-KEM
  // also runs on such an import).
  if (VORN_KEM_check_public_key(key->kem, pub) != 0)
    return refuse_key("public key has a coefficient of q or more");
  if (dk.data != nullptr && VORN_KEM_check_secret_key(key->kem, dk.data) != 0)
    return refuse_key(
        "private key's secret vector has a coefficient of q or more, or its H(ek) is not that of its public key");
  if (dk.data != nullptr && seed.data == nullptr && !mlkem_pairwise(key->libctx, key->kem, pub, dk.data))
    return refuse_key("private key does not decapsulate what its public key encapsulates");

  // Everything holds; `key` is a fresh one of the row (key_change), so the
  // parts go straight in.
  if (!key->pub.assign(pub) || (dk.data != nullptr && !key->priv.assign(dk.data)) ||
      (seed.data != nullptr && !key->seed.assign(seed.data)) || !key_parts_changed(key))
    return refuse(VORN_R_MALLOC_FAILURE);
  return 1;
}

}  // namespace

extern "C" {

int vorn_key_fromdata(VORN_KEY* key, const OSSL_PARAM params[]) {
  if (key == nullptr) return 0;
  return key_change(key, kFunc, [&](VORN_KEY* fresh) { return import_parts(fresh, params, true, true) == 1; }) ? 1 : 0;
}

int vorn_mlkem_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, kFunc);
    return 0;
  }
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return 0;
  // A public selection takes only the public key. A private selection asks
  // for the key pair, which may come as a public key alone: OpenSSL's own
  // ML-KEM reads it that way, and its hybrid groups import their ML-KEM
  // half with such a selection.
  const bool priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  const bool pub = priv || (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0;
  return key_change(key, kFunc, [&](VORN_KEY* fresh) { return import_parts(fresh, params, priv, pub) == 1; }) ? 1 : 0;
}

const OSSL_PARAM* vorn_mlkem_import_types(int) { return kKeyParamTypes; }
const OSSL_PARAM* vorn_mlkem_export_types(int) { return kKeyParamTypes; }

int vorn_mlkem_export(void* vkey, int selection, OSSL_CALLBACK* cb, void* cbarg) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || cb == nullptr) return 0;
  OSSL_PARAM params[4];
  size_t n = 0;
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) {
    // A key whose public part was never set has nothing to hand out.
    if (!key->pub.set) return 0;
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, key->pub.data, key->pub.size);
  }
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0) {
    if (key->priv.set)
      params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, key->priv.data, key->priv.size);
    if (key->seed.set)
      params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, key->seed.data, key->seed.size);
  }
  params[n] = OSSL_PARAM_construct_end();
  if (n == 0 && (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0) return 0;
  return cb(params, cbarg);
}

}  // extern "C"

// Creation, generation and key parameters: the KEM kinds' shared body.
VORN_KEMKEY_ENTRIES(vorn_mlkem)

// One key-management table per row of the kind.
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_KEYMGMT_TABLE(tag, vorn_mlkem)
#include "core/catalogue/mlkem.def"
#undef VORN_KEYTYPE
