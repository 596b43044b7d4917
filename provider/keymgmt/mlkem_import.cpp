// ML-KEM key import and export through parameters.
#include <openssl/asn1.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/params.h>

#include "core/errors.h"
#include "keymgmt/mlkem_keymgmt.h"

namespace vorn::prov {
namespace {

const OSSL_PARAM kKeyTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

struct Bytes {
  const unsigned char* data = nullptr;
  size_t len = 0;
};

// Reads one DER header at *p within [*p, end); advances *p past it. Only
// definite lengths are DER.
bool der_header(const unsigned char** p, const unsigned char* end, int* tag, int* xclass, bool* constructed,
                long* len) {
  if (*p >= end) return false;
  const int ret = ASN1_get_object(p, len, tag, xclass, end - *p);
  if ((ret & 0x80) != 0 || (ret & 0x01) != 0) return false;
  *constructed = (ret & V_ASN1_CONSTRUCTED) != 0;
  return *len >= 0 && *len <= end - *p;
}

// The "seed-priv" form SEQUENCE { seed, OCTET STRING dk }: finds the second
// element in place, without copying the private key. Returns false when the
// bytes are not a DER sequence of exactly two elements spanning all of them;
// `second_is_octets` tells whether the second element is an OCTET STRING.
bool parse_seed_priv(const unsigned char* der, size_t n, Bytes* second, bool* second_is_octets) {
  const unsigned char* p = der;
  const unsigned char* end = der + n;
  int tag, xclass;
  bool constructed;
  long len;
  if (!der_header(&p, end, &tag, &xclass, &constructed, &len) || tag != V_ASN1_SEQUENCE ||
      xclass != V_ASN1_UNIVERSAL || !constructed || p + len != end)
    return false;
  int count = 0;
  while (p < end) {
    if (!der_header(&p, end, &tag, &xclass, &constructed, &len)) return false;
    if (++count == 2) {
      *second = {p, static_cast<size_t>(len)};
      *second_is_octets = tag == V_ASN1_OCTET_STRING && xclass == V_ASN1_UNIVERSAL && !constructed;
    }
    p += len;
  }
  return count == 2;
}

// The private key bytes carried by "priv": the raw FIPS 203 decapsulation
// key, or the second element of the seed-priv sequence. `found` is false
// when the sequence carries no private key. Returns false for anything else.
bool private_from_param(const OSSL_PARAM* p, size_t sk_size, Bytes* out, bool* found) {
  const void* data = nullptr;
  size_t len = 0;
  if (!OSSL_PARAM_get_octet_string_ptr(p, &data, &len)) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // A DER wrapper is always longer than the key it wraps, so the exact size
  // decides for the raw form.
  if (len == sk_size) {
    *out = {bytes, len};
    *found = true;
    return true;
  }
  Bytes second;
  bool octets = false;
  // Bytes that are not DER leave ASN.1 errors behind; they are not ours.
  ERR_set_mark();
  const bool parsed = parse_seed_priv(bytes, len, &second, &octets);
  ERR_pop_to_mark();
  if (!parsed) return false;
  if (!octets) {
    *found = false;
    return true;
  }
  if (second.len != sk_size) return false;
  *out = second;
  *found = true;
  return true;
}

int import_parts(VORN_KEY* key, const OSSL_PARAM params[], bool want_priv, bool want_pub) {
  if (key == nullptr || params == nullptr || key->kem == nullptr) return 0;
  const VORN_KEM* kem = key->kem;
  const OSSL_PARAM* pp = want_priv ? OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_PRIV_KEY) : nullptr;
  const OSSL_PARAM* pb = want_pub ? OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_PUB_KEY) : nullptr;
  if (pp == nullptr && pb == nullptr) return 0;

  // Check everything before changing the key, so a failed import leaves it
  // as it was.
  Bytes priv;
  bool have_priv = false;
  if (pp != nullptr && !private_from_param(pp, kem->secret_key_size, &priv, &have_priv)) return 0;
  const unsigned char* pub = nullptr;
  if (pb != nullptr) {
    const void* data = nullptr;
    size_t len = 0;
    if (!OSSL_PARAM_get_octet_string_ptr(pb, &data, &len) || len != kem->public_key_size) return 0;
    pub = static_cast<const unsigned char*>(data);
  }
  // An import that brings no key material is a failure, not an empty key.
  if (!have_priv && pub == nullptr) return 0;

  if (have_priv) {
    if (!mlkem_set_private(key, priv.data)) return 0;
    // The decapsulation key embeds the encapsulation key before H(ek) and z.
    if (pub == nullptr) pub = key->kem_priv + (kem->secret_key_size - kem->public_key_size - 64);
    // Imported keys never carry the generation seed.
    OPENSSL_cleanse(key->mlkem_seed, sizeof key->mlkem_seed);
    key->has_mlkem_seed = 0;
  }
  return mlkem_set_public(key, pub) ? 1 : 0;
}

}  // namespace
}  // namespace vorn::prov

using namespace vorn::prov;

extern "C" {

int vorn_key_fromdata(VORN_KEY* key, const OSSL_PARAM params[]) { return import_parts(key, params, true, true); }

int vorn_key_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_import");
    return 0;
  }
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return 0;
  // The private part only when selected; the public part with any key
  // selection, since a private-key selection may bring just the public key
  // (OpenSSL's own hybrid KEMs import their ML-KEM share that way, and they
  // may be handed this key management).
  return import_parts(key, params, (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0, true);
}

const OSSL_PARAM* vorn_key_import_types(int) { return kKeyTypes; }
const OSSL_PARAM* vorn_key_export_types(int) { return kKeyTypes; }

int vorn_key_export(void* vkey, int selection, OSSL_CALLBACK* cb, void* cbarg) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || cb == nullptr || key->kem == nullptr) return 0;
  OSSL_PARAM params[3];
  size_t n = 0;
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) {
    // A key whose public part was never set has nothing to hand out.
    if (!mlkem_has_public(key)) return 0;
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, key->kem_pub, key->kem->public_key_size);
  }
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && mlkem_has_private(key))
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, key->kem_priv, key->kem->secret_key_size);
  params[n] = OSSL_PARAM_construct_end();
  if (n == 0 && (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0) return 0;
  return cb(params, cbarg);
}

}  // extern "C"
