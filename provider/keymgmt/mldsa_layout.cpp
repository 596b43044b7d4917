// The ML-DSA part layout: sizes from the level's library object, and the
// pairwise check of a key holding both parts.
#include <openssl/crypto.h>

#include <utility>

#include "core/errors.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/mldsa.h"
#include "vorn/sha3.h"

namespace vorn::prov {

void mldsa_public_tr(const unsigned char* pub, size_t len, unsigned char tr[kMldsaTrBytes]) noexcept {
  shake(tr, kMldsaTrBytes, pub, len, 32);  // SHAKE256
}

bool mldsa_expand_parts(const VORN_KEY* key, const unsigned char* priv, const unsigned char* pub,
                        MldsaExpandedPtr* out) noexcept {
  VORN_MLDSA_EXPANDED_KEY* x = nullptr;
  int rc = 0;
  if (priv != nullptr)
    rc = VORN_MLDSA_expand_secret_key_in(key->mldsa, priv, &kSecureHeap, &x);
  else if (pub != nullptr)
    rc = VORN_MLDSA_expand_public_key(key->mldsa, pub, &x);
  out->reset(x);
  return rc == 0;
}

void mldsa_install_expanded(VORN_KEY* key, MldsaExpandedPtr x) noexcept {
  VORN_MLDSA_expanded_key_free(key->mldsa_x);
  key->mldsa_x = x.release();
}

int mldsa_sign_no_context(const VORN_MLDSA_EXPANDED_KEY* x, unsigned char* sig, size_t* siglen,
                          const unsigned char* m, size_t mlen, const unsigned char* rnd) noexcept {
  static const unsigned char kPrefix[2] = {0, 0};
  static const unsigned char kZeros[VORN_MLDSA_RND_BYTES] = {};
  return VORN_MLDSA_sign_expanded_internal(x, sig, siglen, m, mlen, kPrefix, sizeof kPrefix,
                                           rnd != nullptr ? rnd : kZeros, 0);
}

bool mldsa_expand_own_parts(VORN_KEY* key) noexcept {
  MldsaExpandedPtr x;
  const bool ok = mldsa_expand_parts(key, key->priv.set ? key->priv.data : nullptr,
                                     key->pub.set ? key->pub.data : nullptr, &x);
  mldsa_install_expanded(key, std::move(x));
  return ok;
}

namespace {

bool bind(VORN_KEY* key, const char* func) {
  key->mldsa = VORN_MLDSA_new(key->row->pq);
  if (key->mldsa == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, func);
    return false;
  }
  key->pub.size = key->mldsa->public_key_size;
  key->priv.size = key->mldsa->secret_key_size;
  key->seed.size = VORN_MLDSA_SEED_BYTES;
  key->max_size = static_cast<int>(key->mldsa->signature_size);
  return true;
}

// A signature by the private part verifies under the public part only when
// the two belong together. It is made by the expanded form the key signs
// with, so that form is checked against the public bytes too.
bool pairwise_consistent(const VORN_KEY* key) {
  static const unsigned char kMsg[] = "VORN keypair validation";
  unsigned char sig[VORN_MLDSA_87_SIGNATURE_BYTES];
  size_t siglen = sizeof sig;
  if (key->mldsa->signature_size > sizeof sig) return false;
  // Deterministic: a check needs no random draw.
  return mldsa_sign_no_context(key->mldsa_x, sig, &siglen, kMsg, sizeof kMsg - 1, nullptr) == 0 &&
         VORN_MLDSA_verify(key->mldsa, sig, siglen, kMsg, sizeof kMsg - 1, key->pub.data) == 0;
}

}  // namespace

const KindLayout kMldsaLayout = {
    .bind = bind,
    .private_embeds_public = false,
    .check_public = nullptr,
    .check_private = nullptr,
    .check_pair = pairwise_consistent,
    .derive = nullptr,
};

}  // namespace vorn::prov
