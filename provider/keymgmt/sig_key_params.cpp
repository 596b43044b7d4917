// Parameters, export and the import/export type lists of the signature
// kinds (ML-DSA, SLH-DSA and composite): each holds a public and a private
// key and reports the same figures. A composite key hands out its two
// composite encodings where the others hand out their one key.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include "core/params.h"
#include "keymgmt/sig_keymgmt.h"

using namespace vorn::prov;

namespace {

const OSSL_PARAM kKeyParamTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

// The seed is taken on import (it reproduces the key) but never handed out.
const OSSL_PARAM kImportTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_DSA_SEED, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_int(OSSL_PKEY_PARAM_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_SECURITY_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_MAX_SIZE, nullptr),
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_MANDATORY_DIGEST, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kSettable[] = {OSSL_PARAM_END};

const KeyPart& public_part(const VORN_KEY* key) { return has_classical(*key->row) ? key->comp_pub : key->pub; }
const KeyPart& private_part(const VORN_KEY* key) { return has_classical(*key->row) ? key->comp_priv : key->priv; }

// "bits": the security strength; composite keys give the bits of their
// ML-DSA public key, as they always have.
int bits(const VORN_KEY* key) {
  return has_classical(*key->row) ? static_cast<int>(8 * key->pub.size) : vorn_key_secbits(key);
}

}  // namespace

extern "C" {

const OSSL_PARAM* vorn_sigkey_import_types(int selection) {
  return (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 ? kImportTypes : kKeyParamTypes;
}
const OSSL_PARAM* vorn_sigkey_export_types(int) { return kKeyParamTypes; }

int vorn_sigkey_export(void* vkey, int selection, OSSL_CALLBACK* cb, void* cbarg) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || cb == nullptr) return 0;
  OSSL_PARAM params[3];
  size_t n = 0;
  const KeyPart& pub = public_part(key);
  const KeyPart& priv = private_part(key);
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 && pub.set)
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data, pub.size);
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && priv.set)
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data, priv.size);
  params[n] = OSSL_PARAM_construct_end();
  // Asked for key material and none there: nothing to hand out.
  if (n == 0 && (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0) return 0;
  return cb(params, cbarg);
}

int vorn_sigkey_get_params(void* vkey, OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  // No digest may be named with these signatures: they hash the message
  // themselves (a composite row fixes its classical digest). Telling
  // OpenSSL so keeps it from picking a default one.
  OSSL_PARAM* md = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_MANDATORY_DIGEST);
  if (md != nullptr && !OSSL_PARAM_set_utf8_string(md, "")) return 0;
  const KeyPart& pub = public_part(key);
  const KeyPart& priv = private_part(key);
  return set_int_if(params, OSSL_PKEY_PARAM_BITS, bits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_SECURITY_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_MAX_SIZE, vorn_key_maxsize(key)) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_PUB_KEY, pub.data, pub.size, pub.set) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_PRIV_KEY, priv.data, priv.size, priv.set)
             ? 1
             : 0;
}

const OSSL_PARAM* vorn_sigkey_gettable_params(void*) { return kGettable; }

int vorn_sigkey_set_params(void* vkey, const OSSL_PARAM[]) { return vkey != nullptr ? 1 : 0; }

const OSSL_PARAM* vorn_sigkey_settable_params(void*) { return kSettable; }

}  // extern "C"
