// The ML-KEM part layout: sizes from the level's library descriptor, the
// FIPS 203 input checks and the pairwise check, the expanded key derived
// from the parts, and what the kind adds to the shared KEM key code.
#include <openssl/crypto.h>

#include <utility>

#include "core/errors.h"
#include "core/holders.h"
#include "core/random.h"
#include "keymgmt/kem_key.h"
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

bool pairwise_consistent(const VORN_KEY* key) {
  return mlkem_pairwise(key->libctx, key->kem, key->pub.data, key->priv.data);
}

// The FIPS 203 input checks: every coefficient of the public key below q;
// the hash of the public key inside the private key equal to the one stored
// beside it.
bool public_valid(const VORN_KEY* key) { return VORN_KEM_check_public_key(key->kem, key->pub.data) == 0; }
bool private_valid(const VORN_KEY* key) { return VORN_KEM_check_secret_key(key->kem, key->priv.data) == 0; }

KeyBytes public_bytes(const VORN_KEY* key) { return {key->pub.data, key->pub.size, key->pub.set}; }
KeyBytes private_bytes(const VORN_KEY* key) { return {key->priv.data, key->priv.size, key->priv.set}; }

// A peer's share that fails the modulus check is refused when it is set, as
// OpenSSL's own ML-KEM does: its TLS stack then answers the peer with
// illegal_parameter rather than an internal error at encapsulation.
bool set_public(VORN_KEY* key, const unsigned char* in, size_t len) {
  if (len != key->pub.size) return false;
  if (VORN_KEM_check_public_key(key->kem, in) != 0) {
    raise_detail(VORN_R_INVALID_KEY, __FILE__, __LINE__, "vorn_key_set_params",
                 "public key has a coefficient of q or more");
    return false;
  }
  if (!key->pub.assign(in) || !key_parts_changed(key)) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_set_params");
    return false;
  }
  return true;
}

}  // namespace

bool mlkem_pairwise(OSSL_LIB_CTX* libctx, const VORN_KEM* kem, const unsigned char* pub,
                    const unsigned char* priv) noexcept {
  unsigned char ct[VORN_KEM_ML_KEM_1024_CIPHERTEXT_BYTES];
  WipedArray<VORN_KEM_ENCAPS_COINS_BYTES> coins;
  WipedArray<VORN_KEM_SHARED_SECRET_BYTES> ss1, ss2;
  if (kem->ciphertext_size > sizeof ct || kem->shared_secret_size != ss1.size()) return false;
  return random_secret(libctx, coins.bytes, coins.size()) &&
         VORN_KEM_encaps_derand(kem, ct, ss1.bytes, pub, coins.bytes) == 0 &&
         VORN_KEM_decaps(kem, ss2.bytes, ct, priv) == 0 && CRYPTO_memcmp(ss1.bytes, ss2.bytes, ss1.size()) == 0;
}

bool mlkem_pair_valid(OSSL_LIB_CTX* libctx, const VORN_KEM* kem, const unsigned char* pub,
                      const unsigned char* priv) noexcept {
  return VORN_KEM_check_public_key(kem, pub) == 0 && VORN_KEM_check_secret_key(kem, priv) == 0 &&
         mlkem_pairwise(libctx, kem, pub, priv);
}

bool mlkem_expand(VORN_KEY* key) noexcept {
  VORN_KEM_expanded_key_free(key->kem_expanded);
  key->kem_expanded = nullptr;
  // A key generated here comes with its expanded form, made by the same
  // pass that made the parts (which pass both checks by construction).
  if (key->kem_generated != nullptr) {
    key->kem_expanded = std::exchange(key->kem_generated, nullptr);
    return true;
  }
  if (!key->pub.set) return true;
  const int level = key->kem->level;
  // The secret expansion runs the hash check only: the embedded public key
  // first gets the modulus check that encapsulating to it needs. A key
  // refused by a check keeps no expanded form (operations refuse it); only
  // running out of memory fails.
  if (key->priv.set) {
    if (VORN_KEM_check_public_key(key->kem, key->pub.data) != VORN_KEM_SUCCESS) return true;
    const int rc = VORN_KEM_expand_secret_key_in(level, key->priv.data, &kSecureHeap, &key->kem_expanded);
    // A private key failing the hash check cannot decapsulate, but its
    // public key can still be encapsulated to.
    if (rc != VORN_KEM_ERROR_ENGINE) return rc == VORN_KEM_SUCCESS;
  }
  const int rc = VORN_KEM_expand_public_key(level, key->pub.data, &key->kem_expanded);
  return rc == VORN_KEM_SUCCESS || rc == VORN_KEM_ERROR_ENGINE;
}

const KindLayout kMlkemLayout = {
    .bind = bind,
    .private_embeds_public = true,
    .check_public = public_valid,
    .check_private = private_valid,
    .check_pair = pairwise_consistent,
    .derive = mlkem_expand,
};

const KemKeyKind kMlkemKind = {
    .layout = &kMlkemLayout,
    .takes_seed = true,
    .generate_classical = nullptr,
    .public_bytes = public_bytes,
    .private_bytes = private_bytes,
    .set_public = set_public,
};

}  // namespace vorn::prov
