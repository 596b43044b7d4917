// ML-KEM key parameters: sizes, the public key in both spellings, the
// private key, and the property query.
#include <openssl/core_names.h>
#include <openssl/params.h>

#include "core/params.h"
#include "keymgmt/mlkem_keymgmt.h"

using namespace vorn::prov;

namespace {

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_int(OSSL_PKEY_PARAM_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_SECURITY_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_MAX_SIZE, nullptr),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_PROPERTIES, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

extern "C" {

int vorn_mlkem_get_params(void* vkey, OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  // "bits" is the security strength, as OpenSSL's own ML-KEM reports it.
  return set_int_if(params, OSSL_PKEY_PARAM_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_SECURITY_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_MAX_SIZE, vorn_key_maxsize(key)) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_PUB_KEY, key->pub.data, key->pub.size, key->pub.set) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_PRIV_KEY, key->priv.data, key->priv.size, key->priv.set) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, key->pub.data, key->pub.size,
                               key->pub.set) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_ML_KEM_SEED, key->seed.data, key->seed.size, key->seed.set)
             ? 1
             : 0;
}

const OSSL_PARAM* vorn_mlkem_gettable_params(void*) { return kGettable; }

int vorn_mlkem_set_params(void* vkey, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  OctetsIn enc;
  switch (get_octets(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, &enc)) {
    case Read::Absent: break;
    case Read::Malformed: return 0;
    case Read::Ok:
      if (enc.len != key->pub.size || !key->pub.assign(enc.data)) return 0;
      // A new public key makes this a public key: the old private part and
      // its seed no longer belong to it.
      drop_private(key);
      break;
  }
  return take_properties(params, &key->propq) ? 1 : 0;
}

const OSSL_PARAM* vorn_mlkem_settable_params(void*) { return kSettable; }

}  // extern "C"
