#include "keymgmt/key.h"

#include <openssl/crypto.h>

#include <cstring>

#include "core/errors.h"
#include "core/holders.h"
#include "core/prov_ctx.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace vorn::prov {

VORN_KEY* key_alloc(void* provctx, const char* func) noexcept {
  auto* key = static_cast<VORN_KEY*>(OPENSSL_zalloc(sizeof(VORN_KEY)));
  if (key == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, func);
    return nullptr;
  }
  key->libctx = libctx_of(provctx);
  return key;
}

bool mlkem_set_public(VORN_KEY* k, const unsigned char* pub) noexcept {
  const size_t n = k->kem->public_key_size;
  if (k->kem_pub == nullptr) {
    k->kem_pub = static_cast<unsigned char*>(OPENSSL_malloc(n));
    if (k->kem_pub == nullptr) return false;
  }
  std::memmove(k->kem_pub, pub, n);
  k->has_public = 1;
  return true;
}

bool mlkem_set_private(VORN_KEY* k, const unsigned char* priv) noexcept {
  SecureBytes fresh(k->kem->secret_key_size);
  if (!fresh) return false;
  std::memcpy(fresh.data(), priv, fresh.size());
  OPENSSL_secure_clear_free(k->kem_priv, k->kem->secret_key_size);
  k->kem_priv = fresh.release();
  k->has_private = 1;
  return true;
}

void mlkem_drop_private(VORN_KEY* k) noexcept {
  if (k->kem_priv != nullptr) OPENSSL_secure_clear_free(k->kem_priv, k->kem->secret_key_size);
  k->kem_priv = nullptr;
  k->has_private = 0;
  OPENSSL_cleanse(k->mlkem_seed, sizeof k->mlkem_seed);
  k->has_mlkem_seed = 0;
}

}  // namespace vorn::prov

extern "C" {

void vorn_key_free(void* vkey) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return;
  OPENSSL_secure_clear_free(key->kem_priv, key->kem != nullptr ? key->kem->secret_key_size : 0);
  OPENSSL_free(key->kem_pub);
  OPENSSL_secure_clear_free(key->mldsa_priv, key->mldsa != nullptr ? key->mldsa->secret_key_size : 0);
  OPENSSL_free(key->mldsa_pub);
  OPENSSL_secure_clear_free(key->slhdsa_priv, key->slhdsa != nullptr ? key->slhdsa->secret_key_size : 0);
  OPENSSL_free(key->slhdsa_pub);
  OPENSSL_secure_clear_free(key->comp_priv, key->comp_priv_len);
  OPENSSL_free(key->comp_pub);
  EVP_PKEY_free(key->classical);
  OPENSSL_free(key->propq);
  OPENSSL_free(key->alg_name);
  VORN_KEM_free(key->kem);
  VORN_MLDSA_free(key->mldsa);
  VORN_SLHDSA_free(key->slhdsa);
  OPENSSL_clear_free(key, sizeof *key);  // the record holds the seeds
}

void* vorn_key_load(const void* reference, size_t reference_size) {
  if (reference == nullptr || reference_size != sizeof(VORN_KEY*)) return nullptr;
  // The reference is the address of the decoder's key pointer; clearing it
  // moves ownership to the caller.
  VORN_KEY** slot = const_cast<VORN_KEY**>(static_cast<VORN_KEY* const*>(reference));
  VORN_KEY* key = *slot;
  *slot = nullptr;
  return key;
}

}  // extern "C"
