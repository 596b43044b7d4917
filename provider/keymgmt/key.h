#pragma once
// VORN_KEY: the one key record of every key management of the provider.
// Each kind fills its own fields (see the kind's key-management files); the
// rest stay zero.
#include <openssl/evp.h>
#include <openssl/types.h>

#include <cstddef>

#include "core/visibility.h"
#include "vorn/kem.h"

struct VORN_MLDSA;
struct VORN_SLHDSA;

enum VORN_KEY_TYPE {
  VORN_KEY_MLKEM = 0,
  VORN_KEY_HYBRID_KEM_RAW = 1,  // classical half X25519 or X448
  VORN_KEY_HYBRID_KEM_EC = 2,   // classical half an EC curve
  VORN_KEY_MLDSA = 3,
  VORN_KEY_COMPOSITE = 4,
  VORN_KEY_SLHDSA = 5,
};

struct VORN_CLASSICAL_INFO;

struct VORN_KEY {
  OSSL_LIB_CTX* libctx;
  int key_type;

  // ML-KEM part (key types 0, 1, 2). A part is present only when its flag
  // is set: has_public with kem_pub, has_private with kem_priv. kem_pub is
  // on the ordinary heap, kem_priv on the secure heap, both exactly the
  // descriptor's sizes.
  VORN_KEM* kem;
  unsigned char* kem_pub;
  unsigned char* kem_priv;

  // ML-DSA part (key types 3, 4).
  VORN_MLDSA* mldsa;
  unsigned char* mldsa_pub;
  unsigned char* mldsa_priv;

  // SLH-DSA (key type 5).
  VORN_SLHDSA* slhdsa;
  unsigned char* slhdsa_pub;
  unsigned char* slhdsa_priv;

  // Classical half of hybrid and composite keys (types 1, 2, 4).
  EVP_PKEY* classical;
  const VORN_CLASSICAL_INFO* classical_info;
  int mlkem_first;
  int classical_raw;

  char* propq;
  char* alg_name;

  // Composite encodings: 4-byte big-endian classical length, then the parts.
  unsigned char* comp_pub;
  unsigned char* comp_priv;  // secure heap, wiped on free
  size_t comp_pub_len;
  size_t comp_priv_len;
  unsigned char* comp_classical_pub;
  unsigned char* comp_pq_pub;
  unsigned char* comp_classical_priv;
  unsigned char* comp_pq_priv;

  unsigned char mlkem_seed[64];  // d || z of the key generation
  int has_mlkem_seed;
  unsigned char mldsa_seed[32];
  int has_mldsa_seed;

  int has_private;
  int rsa_padding;

  // Whether the public part was really set (generation, import, derivation
  // from the private key or "encoded-pub-key"); an empty key has none.
  int has_public;
};

namespace vorn::prov {

// A zeroed record with the provider context's library context, or NULL
// (with VORN_R_MALLOC_FAILURE raised under `func`).
VORN_KEY* key_alloc(void* provctx, const char* func) noexcept;

// The ML-KEM part present?
inline bool mlkem_has_public(const VORN_KEY* k) noexcept {
  return k != nullptr && k->kem != nullptr && k->has_public && k->kem_pub != nullptr;
}
inline bool mlkem_has_private(const VORN_KEY* k) noexcept {
  return k != nullptr && k->kem != nullptr && k->has_private && k->kem_priv != nullptr;
}

// Replace the ML-KEM parts. The sizes must be the descriptor's; false on
// allocation failure with the key unchanged.
bool mlkem_set_public(VORN_KEY* k, const unsigned char* pub) noexcept;
bool mlkem_set_private(VORN_KEY* k, const unsigned char* priv) noexcept;
// Drops the private part and the seed it came from, wiping both.
void mlkem_drop_private(VORN_KEY* k) noexcept;

}  // namespace vorn::prov

extern "C" {
// Frees the record and everything it owns; secret parts are wiped.
void vorn_key_free(void* key);
// Hands a key referenced by a decoder to the caller.
void* vorn_key_load(const void* reference, size_t reference_size);
}
