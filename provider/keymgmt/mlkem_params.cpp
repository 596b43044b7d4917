// ML-KEM key parameters: sizes, the public key in both spellings, the
// private key, and the property query.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "keymgmt/mlkem_keymgmt.h"

namespace vorn::prov {
namespace {

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_int(OSSL_PKEY_PARAM_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_SECURITY_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_MAX_SIZE, nullptr),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_PROPERTIES, nullptr, 0),
    OSSL_PARAM_END,
};

bool set_int_if(OSSL_PARAM params[], const char* name, int value) {
  OSSL_PARAM* p = OSSL_PARAM_locate(params, name);
  return p == nullptr || OSSL_PARAM_set_int(p, value);
}

bool set_octets_if(OSSL_PARAM params[], const char* name, const unsigned char* data, size_t len, bool present) {
  OSSL_PARAM* p = OSSL_PARAM_locate(params, name);
  return p == nullptr || !present || OSSL_PARAM_set_octet_string(p, data, len);
}

}  // namespace
}  // namespace vorn::prov

using namespace vorn::prov;

extern "C" {

int vorn_key_secbits(const VORN_KEY* key) {
  if (key == nullptr || key->kem == nullptr) return 0;
  switch (key->kem->public_key_size) {
    case 1184: return 192;
    case 1568: return 256;
    default: return 128;
  }
}

int vorn_key_maxsize(const VORN_KEY* key) {
  return key != nullptr && key->kem != nullptr ? static_cast<int>(key->kem->ciphertext_size) : 0;
}

int vorn_key_get_params(void* vkey, OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  const size_t pk = key->kem != nullptr ? key->kem->public_key_size : 0;
  const size_t sk = key->kem != nullptr ? key->kem->secret_key_size : 0;
  return set_int_if(params, OSSL_PKEY_PARAM_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_SECURITY_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_MAX_SIZE, vorn_key_maxsize(key)) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_PUB_KEY, key->kem_pub, pk, mlkem_has_public(key)) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_PRIV_KEY, key->kem_priv, sk, mlkem_has_private(key)) &&
                 set_octets_if(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, key->kem_pub, pk, mlkem_has_public(key))
             ? 1
             : 0;
}

const OSSL_PARAM* vorn_key_gettable_params(void*) { return kGettable; }

int vorn_key_set_params(void* vkey, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;

  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);
  if (p != nullptr) {
    const void* data = nullptr;
    size_t len = 0;
    if (key->kem == nullptr || !OSSL_PARAM_get_octet_string_ptr(p, &data, &len) ||
        len != key->kem->public_key_size)
      return 0;
    if (!mlkem_set_public(key, static_cast<const unsigned char*>(data))) return 0;
    // A new public key makes this a public key: the old private part and
    // its seed no longer belong to it.
    mlkem_drop_private(key);
  }

  p = OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_PROPERTIES);
  if (p != nullptr) {
    const char* props = nullptr;
    if (!OSSL_PARAM_get_utf8_string_ptr(p, &props)) return 0;
    OPENSSL_free(key->propq);
    key->propq = nullptr;
    if (props != nullptr && (key->propq = OPENSSL_strdup(props)) == nullptr) return 0;
  }
  return 1;
}

const OSSL_PARAM* vorn_key_settable_params(void*) { return kSettable; }

}  // extern "C"
