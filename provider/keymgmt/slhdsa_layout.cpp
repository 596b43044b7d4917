// The SLH-DSA part layout: sizes from the set's library object, and the
// checks that the private key's embedded public key is the key's, and that
// SK.seed and PK.seed really grow the tree whose root it names.
#include <openssl/crypto.h>

#include <cstring>

#include "core/errors.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/slhdsa.h"

namespace vorn::prov {
namespace {

bool bind(VORN_KEY* key, const char* func) {
  key->slhdsa = VORN_SLHDSA_new(key->row->pq);
  if (key->slhdsa == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, func);
    return false;
  }
  key->pub.size = key->slhdsa->public_key_size;
  key->priv.size = key->slhdsa->secret_key_size;
  key->seed.size = 0;  // the private key holds its seeds
  key->max_size = static_cast<int>(key->slhdsa->signature_size);
  return true;
}

// The last 2n bytes of the private key are the public key.
bool embedded_public_matches(const VORN_KEY* key) {
  return !key->pub.set || std::memcmp(key->priv.data + key->priv.size - key->pub.size, key->pub.data,
                                      key->pub.size) == 0;
}

// Key generation from the private key's seeds must give back its public
// key: cheaper than a signature, and it checks PK.root itself.
bool pairwise_consistent(const VORN_KEY* key) {
  if (!embedded_public_matches(key)) return false;
  const size_t n = slhdsa_n(key);
  unsigned char pk[VORN_SLHDSA_MAX_PUBLIC_KEY_BYTES];
  unsigned char sk[VORN_SLHDSA_MAX_SECRET_KEY_BYTES];
  if (key->pub.size > sizeof pk || key->priv.size > sizeof sk) return false;
  const unsigned char* s = key->priv.data;
  const bool ok = VORN_SLHDSA_keypair_internal(key->slhdsa, pk, sk, s, s + n, s + 2 * n) == 0 &&
                  std::memcmp(pk, key->pub.data, key->pub.size) == 0;
  OPENSSL_cleanse(sk, sizeof sk);
  return ok;
}

}  // namespace

const KindLayout kSlhdsaLayout = {
    .bind = bind,
    .private_embeds_public = true,
    .check_public = nullptr,
    .check_private = embedded_public_matches,
    .check_pair = pairwise_consistent,
    .derive = nullptr,
};

}  // namespace vorn::prov
