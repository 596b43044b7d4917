// ML-KEM key queries, checks and copies.
#include <openssl/core_dispatch.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "keymgmt/mlkem_keymgmt.h"

using namespace vorn::prov;

namespace {

// Encapsulate to the public part and decapsulate with the private part; the
// secrets agree only when the two parts belong together.
bool pairwise_consistent(const VORN_KEY* key) {
  const VORN_KEM* kem = key->kem;
  unsigned char ct[VORN_KEM_ML_KEM_1024_CIPHERTEXT_BYTES];
  unsigned char ss1[VORN_KEM_SHARED_SECRET_BYTES];
  unsigned char ss2[VORN_KEM_SHARED_SECRET_BYTES];
  // The ciphertext buffer has the size of the largest level, so smaller ones fit: ML-KEM-768
  // writes 1088 of its 1568 bytes. The secret size must match exactly, because the whole arrays
  // are compared below.
  if (kem->ciphertext_size > sizeof ct || kem->shared_secret_size != sizeof ss1) return false;
  // Decapsulating with a foreign private key normally still succeeds and gives an unrelated
  // secret, so the comparison is what finds a mismatch. It runs only after both calls have filled
  // their buffers.
  const bool ok = VORN_KEM_encapsulate(kem->level, ct, ss1, key->kem_pub) == 0 &&
                  VORN_KEM_decapsulate(kem->level, ss2, ct, key->kem_priv) == 0 &&
                  CRYPTO_memcmp(ss1, ss2, sizeof ss1) == 0;
  // The result is held in ok so that both secrets are wiped on failure as well as on success.
  OPENSSL_cleanse(ss1, sizeof ss1);
  OPENSSL_cleanse(ss2, sizeof ss2);
  return ok;
}

}  // namespace

extern "C" {

int vorn_key_has(const void* vkey, int selection) {
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  // A selection that names neither key parts nor domain parameters asks for nothing this key could
  // lack.
  if ((selection & (OSSL_KEYMGMT_SELECT_KEYPAIR | OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS)) == 0) return 1;
  bool ok = true;
  if ((selection & OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS) != 0) ok = ok && key->kem != nullptr;
  // The tests add up: a key with only a public part answers 1 for the public selection but 0 for
  // the whole pair.
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) ok = ok && mlkem_has_public(key);
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0) ok = ok && mlkem_has_private(key);
  return ok ? 1 : 0;
}

int vorn_key_validate(const void* vkey, int selection, int) {
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  const bool want_pub = (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0;
  const bool want_priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  if (want_pub && !mlkem_has_public(key)) return 0;
  if (!want_priv) return 1;
  if (!mlkem_has_private(key)) return 0;
  // Either part selected alone is checked for presence; the pairwise test needs both and runs only
  // when both are selected.
  if (!want_pub) return 1;
  if (!pairwise_consistent(key)) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_validate");
    return 0;
  }
  return 1;
}

int vorn_key_match(const void* vkey1, const void* vkey2, int selection) {
  const auto* k1 = static_cast<const VORN_KEY*>(vkey1);
  const auto* k2 = static_cast<const VORN_KEY*>(vkey2);
  if (k1 == nullptr || k2 == nullptr || k1->kem == nullptr || k2->kem == nullptr) return 0;
  // Names are compared, not pointers, since each copy made by vorn_key_dup has its own descriptor.
  // Equal names also let the sizes from k1 serve for both keys below.
  if (std::strcmp(k1->kem->name, k2->kem->name) != 0) return 0;
  // The public part decides whenever it is selected: under a whole-pair selection, a full key
  // matches one that holds just the same public part.
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) {
    return mlkem_has_public(k1) && mlkem_has_public(k2) &&
                   std::memcmp(k1->kem_pub, k2->kem_pub, k1->kem->public_key_size) == 0
               ? 1
               : 0;
  }
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0) {
    // Private parts only: compared in constant time, and both must exist.
    return mlkem_has_private(k1) && mlkem_has_private(k2) &&
                   CRYPTO_memcmp(k1->kem_priv, k2->kem_priv, k1->kem->secret_key_size) == 0
               ? 1
               : 0;
  }
  return 1;
}

void* vorn_key_dup(const void* vsrc, int selection) {
  const auto* src = static_cast<const VORN_KEY*>(vsrc);
  if (src == nullptr) return nullptr;
  // The copy is owned here until the final release, so a failure midway frees what was already
  // built.
  std::unique_ptr<VORN_KEY, FreeWith<vorn_key_free>> dst(key_alloc(nullptr, "vorn_key_dup"));
  if (!dst) return nullptr;
  dst->libctx = src->libctx;
  dst->key_type = src->key_type;
  dst->mlkem_first = src->mlkem_first;
  dst->classical_raw = src->classical_raw;
  if (src->kem != nullptr) {
    dst->kem = VORN_KEM_new(src->kem->name);
    if (dst->kem == nullptr) {
      VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_dup");
      return nullptr;
    }
  }
  // A selected part that the source lacks is skipped without error, so a public-only key copied as
  // a pair stays public-only.
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 && mlkem_has_public(src) &&
      !mlkem_set_public(dst.get(), src->kem_pub)) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_dup");
    return nullptr;
  }
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && mlkem_has_private(src)) {
    if (!mlkem_set_private(dst.get(), src->kem_priv)) {
      VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_dup");
      return nullptr;
    }
    // The seed can regenerate the private key, so it travels only with the private part and never
    // reaches a public-only copy.
    if (src->has_mlkem_seed) {
      std::memcpy(dst->mlkem_seed, src->mlkem_seed, sizeof dst->mlkem_seed);
      dst->has_mlkem_seed = 1;
    }
  }
  // Copied whatever the selection is; a null string stays null and is not taken for a failed
  // allocation.
  if (src->propq != nullptr && (dst->propq = OPENSSL_strdup(src->propq)) == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_dup");
    return nullptr;
  }
  return dst.release();
}

}  // extern "C"
