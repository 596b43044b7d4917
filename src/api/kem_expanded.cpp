// Expanded ML-KEM keys of the VORN_KEM_* interface: an opaque holder of the
// engine's expanded form, made once from key bytes and used by every later
// encapsulation or decapsulation with that key.
#include <cstdlib>
#include <cstring>
#include <new>

#include "api/errors.h"
#include "api/kem_engine.h"
#include "platform/secret_block.h"
#include "platform/secure.h"
#include "vorn/kem.h"

struct VORN_KEM_EXPANDED_KEY {
  int level;
  int has_secret;
  vorn::platform::SecretBlock block;  // the engine's expanded form
  void* body() const { return block.body; }
};

namespace {

using vorn::api::KemEngine;
using vorn::api::kem_engine;

void release(VORN_KEM_EXPANDED_KEY* key) {
  if (key == nullptr) return;
  vorn::platform::block_release(&key->block);
  delete key;
}

// An empty holder for `level`'s expanded form; nullptr when memory runs out.
// Only a key holding the secret is locked in the library's own memory: a
// public one has nothing to keep out of swap, and the two system calls
// would cost a key used once (a TLS peer's share) a third of its
// encapsulation.
VORN_KEM_EXPANDED_KEY* allocate(int level, const KemEngine* e, bool secret, const VORN_SECRET_ALLOCATOR* a) {
  auto* key = new (std::nothrow) VORN_KEM_EXPANDED_KEY{level, secret ? 1 : 0, {}};
  if (key == nullptr) return nullptr;
  if (!vorn::platform::block_allocate(&key->block, e->expanded_bytes(), secret, secret ? a : nullptr)) {
    release(key);
    return nullptr;
  }
  return key;
}

// One constructor for both kinds; `expand` is the engine's expand_pk or
// expand_sk.
int make(int level, const uint8_t* bytes, VORN_KEM_EXPANDED_KEY** out, bool secret,
         const VORN_SECRET_ALLOCATOR* a = nullptr) {
  if (out == nullptr) return vorn::api::kKemNullArgument;
  *out = nullptr;
  if (bytes == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  VORN_KEM_EXPANDED_KEY* key = allocate(level, e, secret, a);
  if (key == nullptr) return VORN_KEM_ERROR_MEMORY;
  const int rc = secret ? e->expand_sk(key->body(), bytes) : e->expand_pk(key->body(), bytes);
  if (rc != 0) {
    release(key);
    return VORN_KEM_ERROR_ENGINE;
  }
  *out = key;
  return VORN_KEM_SUCCESS;
}

// Key generation from d || z that leaves the expanded form beside the bytes.
int generate(int level, uint8_t* pk, uint8_t* sk, const uint8_t* seed, VORN_KEM_EXPANDED_KEY** out,
             const VORN_SECRET_ALLOCATOR* a = nullptr) {
  const KemEngine* e = kem_engine(level);
  VORN_KEM_EXPANDED_KEY* key = allocate(level, e, true, a);
  if (key == nullptr) return VORN_KEM_ERROR_MEMORY;
  if (e->keypair_expanded_derand(pk, sk, seed, key->body()) != 0) {
    release(key);
    return VORN_KEM_ERROR_ENGINE;
  }
  *out = key;
  return VORN_KEM_SUCCESS;
}

int status(int rc) { return rc == 0 ? VORN_KEM_SUCCESS : VORN_KEM_ERROR_ENGINE; }

}  // namespace

extern "C" {

VORN_API int VORN_KEM_expand_public_key(int level, const uint8_t* public_key, VORN_KEM_EXPANDED_KEY** out) {
  return make(level, public_key, out, false);
}

VORN_API int VORN_KEM_expand_secret_key(int level, const uint8_t* secret_key, VORN_KEM_EXPANDED_KEY** out) {
  return make(level, secret_key, out, true);
}

VORN_API int VORN_KEM_expand_secret_key_in(int level, const uint8_t* secret_key,
                                           const VORN_SECRET_ALLOCATOR* allocator, VORN_KEM_EXPANDED_KEY** out) {
  return make(level, secret_key, out, true, allocator);
}

VORN_API int VORN_KEM_keypair_expanded_derand_in(int level, uint8_t* public_key, uint8_t* secret_key,
                                                 const uint8_t* seed, const VORN_SECRET_ALLOCATOR* allocator,
                                                 VORN_KEM_EXPANDED_KEY** out) {
  if (out == nullptr) return vorn::api::kKemNullArgument;
  *out = nullptr;
  if (public_key == nullptr || secret_key == nullptr || seed == nullptr) return vorn::api::kKemNullArgument;
  if (kem_engine(level) == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return generate(level, public_key, secret_key, seed, out, allocator);
}

VORN_API int VORN_KEM_keypair_expanded_derand(int level, uint8_t* public_key, uint8_t* secret_key,
                                              const uint8_t* seed, VORN_KEM_EXPANDED_KEY** out) {
  return VORN_KEM_keypair_expanded_derand_in(level, public_key, secret_key, seed, nullptr, out);
}

VORN_API int VORN_KEM_keypair_expanded(int level, uint8_t* public_key, uint8_t* secret_key, uint8_t* seed_out,
                                       VORN_KEM_EXPANDED_KEY** out) {
  if (out == nullptr) return vorn::api::kKemNullArgument;
  *out = nullptr;
  if (public_key == nullptr || secret_key == nullptr) return vorn::api::kKemNullArgument;
  if (kem_engine(level) == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  uint8_t seed[VORN_KEM_KEYPAIR_SEED_BYTES];
  vorn::WipeOnExit wipe(seed);
  if (VORN_KEM_randombytes(seed, sizeof seed) != 0) return VORN_KEM_ERROR_RNG;
  const int rc = generate(level, public_key, secret_key, seed, out);
  if (rc == VORN_KEM_SUCCESS && seed_out != nullptr) std::memcpy(seed_out, seed, sizeof seed);
  return rc;
}

VORN_API void VORN_KEM_expanded_key_free(VORN_KEM_EXPANDED_KEY* key) { release(key); }

VORN_API int VORN_KEM_expanded_key_level(const VORN_KEM_EXPANDED_KEY* key) { return key != nullptr ? key->level : 0; }

VORN_API int VORN_KEM_expanded_key_has_secret(const VORN_KEM_EXPANDED_KEY* key) {
  return key != nullptr ? key->has_secret : 0;
}

// The build is chosen per call like the byte-taking operations; the
// expanded form is the same for every build of a level.
VORN_API int VORN_KEM_encapsulate_expanded(const VORN_KEM_EXPANDED_KEY* key, uint8_t* ciphertext,
                                           uint8_t* shared_secret) {
  if (key == nullptr || ciphertext == nullptr || shared_secret == nullptr) return vorn::api::kKemNullArgument;
  return status(kem_engine(key->level)->enc_expanded(ciphertext, shared_secret, key->body()));
}

VORN_API int VORN_KEM_encapsulate_expanded_derand(const VORN_KEM_EXPANDED_KEY* key, uint8_t* ciphertext,
                                                  uint8_t* shared_secret, const uint8_t* coins) {
  if (key == nullptr || ciphertext == nullptr || shared_secret == nullptr || coins == nullptr)
    return vorn::api::kKemNullArgument;
  return status(kem_engine(key->level)->enc_expanded_derand(ciphertext, shared_secret, key->body(), coins));
}

VORN_API int VORN_KEM_decapsulate_expanded(const VORN_KEM_EXPANDED_KEY* key, uint8_t* shared_secret,
                                           const uint8_t* ciphertext) {
  if (key == nullptr || shared_secret == nullptr || ciphertext == nullptr) return vorn::api::kKemNullArgument;
  if (key->has_secret == 0) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return status(kem_engine(key->level)->dec_expanded(shared_secret, ciphertext, key->body()));
}

}  // extern "C"
