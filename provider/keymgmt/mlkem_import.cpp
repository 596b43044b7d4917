// ML-KEM key import and export through parameters.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include "core/der.h"
#include "core/errors.h"
#include "core/params.h"
#include "keymgmt/mlkem_keymgmt.h"

using namespace vorn::prov;

namespace {

const OSSL_PARAM kKeyParamTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

// The private key bytes carried by "priv": the raw FIPS 203 decapsulation
// key, or the second element of the seed-priv sequence SEQUENCE { seed,
// OCTET STRING dk }. `found` is false when the sequence carries no private
// key. Returns false for anything else.
bool private_from_param(const OctetsIn& in, size_t sk_size, OctetsIn* out, bool* found) {
  // A DER wrapper is always longer than the key it wraps, so the exact size
  // decides for the raw form.
  if (in.len == sk_size) {
    *out = in;
    *found = true;
    return true;
  }
  DerElement elems[2];
  if (!der_sequence(in.data, in.len, elems, 2)) return false;
  if (!elems[1].is_octets()) {
    *found = false;
    return true;
  }
  if (elems[1].len != sk_size) return false;
  *out = {elems[1].content, elems[1].len};
  *found = true;
  return true;
}

int import_parts(VORN_KEY* key, const OSSL_PARAM params[], bool want_priv, bool want_pub) {
  if (key == nullptr || params == nullptr) return 0;
  OctetsIn priv_in, pub_in;
  const Read rp = want_priv ? get_octets(params, OSSL_PKEY_PARAM_PRIV_KEY, &priv_in) : Read::Absent;
  const Read rb = want_pub ? get_octets(params, OSSL_PKEY_PARAM_PUB_KEY, &pub_in) : Read::Absent;
  if (rp == Read::Malformed || rb == Read::Malformed) return 0;
  if (rp == Read::Absent && rb == Read::Absent) return 0;

  // Check everything before changing the key, so a failed import leaves it
  // as it was.
  OctetsIn priv;
  bool have_priv = false;
  if (rp == Read::Ok && !private_from_param(priv_in, key->priv.size, &priv, &have_priv)) return 0;
  const unsigned char* pub = nullptr;
  if (rb == Read::Ok) {
    if (pub_in.len != key->pub.size) return 0;
    pub = pub_in.data;
  }
  // An import that brings no key material is a failure, not an empty key.
  if (!have_priv && pub == nullptr) return 0;

  if (have_priv) {
    if (!key->priv.assign(priv.data)) return 0;
    // The decapsulation key embeds the encapsulation key.
    if (pub == nullptr) pub = key->priv.data + mlkem_embedded_pub_offset(key);
    // Imported keys never carry the generation seed.
    key->seed.clear();
  }
  return key->pub.assign(pub) ? 1 : 0;
}

}  // namespace

extern "C" {

int vorn_key_fromdata(VORN_KEY* key, const OSSL_PARAM params[]) { return import_parts(key, params, true, true); }

int vorn_mlkem_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_import");
    return 0;
  }
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return 0;
  // Only the selected parts are taken; a private key comes with its public
  // key, and OpenSSL's own hybrids import their ML-KEM public half with the
  // private bit alone.
  const bool want_priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  return import_parts(key, params, want_priv, want_priv || (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0);
}

const OSSL_PARAM* vorn_mlkem_import_types(int) { return kKeyParamTypes; }
const OSSL_PARAM* vorn_mlkem_export_types(int) { return kKeyParamTypes; }

int vorn_mlkem_export(void* vkey, int selection, OSSL_CALLBACK* cb, void* cbarg) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || cb == nullptr) return 0;
  OSSL_PARAM params[3];
  size_t n = 0;
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) {
    // A key whose public part was never set has nothing to hand out.
    if (!key->pub.set) return 0;
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, key->pub.data, key->pub.size);
  }
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && key->priv.set)
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, key->priv.data, key->priv.size);
  params[n] = OSSL_PARAM_construct_end();
  if (n == 0 && (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0) return 0;
  return cb(params, cbarg);
}

}  // extern "C"
