// Hybrid KEM key parameters: sizes, the public key in both spellings, the
// private encoding, and the property query.
#include <openssl/core_names.h>
#include <openssl/params.h>

#include "core/params.h"
#include "keymgmt/hybrid_keymgmt.h"

using namespace vorn::prov;

namespace {

// Descriptors, not values: the null buffers and zero sizes tell OpenSSL the names and types, and
// the caller supplies the storage. A name added here also needs a setter in
// vorn_hybrid_get_params, and the END entry must stay last.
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

}  // namespace

extern "C" {

// Works through the requested names in a fixed order and stops at the first setter that fails, so
// entries filled before a 0 return may already hold values.
int vorn_hybrid_get_params(void* vkey, OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  const bool pub = key->comp_pub.set;
  // Both bit counts come from the row's security_bits: a row with 192 there answers 192 to each,
  // not a key length.
  if (!set_int_if(params, OSSL_PKEY_PARAM_BITS, vorn_key_secbits(key)) ||
      !set_int_if(params, OSSL_PKEY_PARAM_SECURITY_BITS, vorn_key_secbits(key)) ||
      !set_int_if(params, OSSL_PKEY_PARAM_MAX_SIZE, vorn_key_maxsize(key)) ||
      !set_octets_if(params, OSSL_PKEY_PARAM_PUB_KEY, pub ? hybrid_public_data(key) : nullptr,
                     pub ? hybrid_public_size(key) : 0, pub) ||
      !set_octets_if(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, pub ? hybrid_public_data(key) : nullptr,
                     pub ? hybrid_public_size(key) : 0, pub))
    return 0;
  // Tested apart from the public encoding, since a key holding just a peer's share has no private
  // one; it then passes null, 0 and false.
  const bool priv = key->comp_priv.set;
  if (!set_octets_if(params, OSSL_PKEY_PARAM_PRIV_KEY, priv ? hybrid_private_data(key) : nullptr,
                     priv ? hybrid_private_size(key) : 0, priv))
    return 0;
  return 1;
}

const OSSL_PARAM* vorn_hybrid_gettable_params(void*) { return kGettable; }

int vorn_hybrid_set_params(void* vkey, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  OctetsIn enc;
  // An absent share is no error, so a call carrying only properties still succeeds; a malformed
  // one returns before the key is touched.
  switch (get_octets(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, &enc)) {
    case Read::Absent: break;
    case Read::Malformed: return 0;
    case Read::Ok:
      // The peer's key share: a public key whose private half, if the key
      // had one, no longer belongs to it.
      if (!hybrid_set_public(key, enc.data, enc.len, false, "vorn_hybrid_key_set_params")) return 0;
      break;
  }
  // Runs last, so a 0 from here does not undo a public key installed above.
  return take_properties(params, &key->propq) ? 1 : 0;
}

const OSSL_PARAM* vorn_hybrid_settable_params(void*) { return kSettable; }

}  // extern "C"
