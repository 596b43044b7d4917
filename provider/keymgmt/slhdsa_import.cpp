// SLH-DSA key import: "pub" (2n bytes) and "priv" (4n bytes, or 4n followed
// by the 2n-byte public key). The private key ends with its public key, so
// a public key given beside it must be that one. Nothing in the key changes
// unless the import succeeds.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>

#include <cstring>

#include "core/errors.h"
#include "core/params.h"
#include "keymgmt/sig_keymgmt.h"

using namespace vorn::prov;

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
