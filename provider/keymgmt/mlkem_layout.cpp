// The ML-KEM part layout: sizes from the level's library descriptor, and
// the FIPS 203 input checks and the pairwise check.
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

bool pairwise_consistent(const VORN_KEY* key) { return mlkem_pairwise(key->kem, key->pub.data, key->priv.data); }

// The FIPS 203 input checks: every coefficient of the public key below q;
// the hash of the public key inside the private key equal to the one stored
// beside it.
bool public_valid(const VORN_KEY* key) { return VORN_KEM_check_public_key(key->kem, key->pub.data) == 0; }
bool private_valid(const VORN_KEY* key) { return VORN_KEM_check_secret_key(key->kem, key->priv.data) == 0; }

}  // namespace

bool mlkem_pairwise(const VORN_KEM* kem, const unsigned char* pub, const unsigned char* priv) noexcept {
  unsigned char ct[VORN_KEM_ML_KEM_1024_CIPHERTEXT_BYTES];
  unsigned char ss1[VORN_KEM_SHARED_SECRET_BYTES];
  unsigned char ss2[VORN_KEM_SHARED_SECRET_BYTES];
  if (kem->ciphertext_size > sizeof ct || kem->shared_secret_size != sizeof ss1) return false;
  const bool ok = VORN_KEM_encapsulate(kem->level, ct, ss1, pub) == 0 &&
                  VORN_KEM_decapsulate(kem->level, ss2, ct, priv) == 0 && CRYPTO_memcmp(ss1, ss2, sizeof ss1) == 0;
  OPENSSL_cleanse(ss1, sizeof ss1);
  OPENSSL_cleanse(ss2, sizeof ss2);
  return ok;
}

const KindLayout kMlkemLayout = {
    .bind = bind,
    .private_embeds_public = true,
    .check_public = public_valid,
    .check_private = private_valid,
    .check_pair = pairwise_consistent,
};

}  // namespace vorn::prov
