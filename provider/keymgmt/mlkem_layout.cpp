// The ML-KEM part layout: sizes from the level's library descriptor, and
// the pairwise check of a key holding both parts.
#include <openssl/crypto.h>

#include "core/errors.h"
#include "keymgmt/mlkem_keymgmt.h"

namespace vorn::prov {
namespace {

bool bind(VORN_KEY* key, const char* func) {
  key->kem = VORN_KEM_new(key->row->pq);
  if (key->kem == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, func);
    return false;
  }
  key->pub.size = key->kem->public_key_size;
  key->priv.size = key->kem->secret_key_size;
  key->seed.size = VORN_KEM_KEYPAIR_SEED_BYTES;
  key->max_size = static_cast<int>(key->kem->ciphertext_size);
  return true;
}

// Encapsulate to the public part and decapsulate with the private part; the
// secrets agree only when the two parts belong together.
bool pairwise_consistent(const VORN_KEY* key) {
  const VORN_KEM* kem = key->kem;
  unsigned char ct[VORN_KEM_ML_KEM_1024_CIPHERTEXT_BYTES];
  unsigned char ss1[VORN_KEM_SHARED_SECRET_BYTES];
  unsigned char ss2[VORN_KEM_SHARED_SECRET_BYTES];
  if (kem->ciphertext_size > sizeof ct || kem->shared_secret_size != sizeof ss1) return false;
  const bool ok = VORN_KEM_encapsulate(kem->level, ct, ss1, key->pub.data) == 0 &&
                  VORN_KEM_decapsulate(kem->level, ss2, ct, key->priv.data) == 0 &&
                  CRYPTO_memcmp(ss1, ss2, sizeof ss1) == 0;
  OPENSSL_cleanse(ss1, sizeof ss1);
  OPENSSL_cleanse(ss2, sizeof ss2);
  return ok;
}

}  // namespace

const KindLayout kMlkemLayout = {
    .bind = bind,
    .private_embeds_public = false,
    .check_public = nullptr,
    .check_private = nullptr,
    .check_pair = pairwise_consistent,
};

}  // namespace vorn::prov
