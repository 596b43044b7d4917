// The VORN_KEM_* interface: descriptors, lifecycle, operations by
// descriptor and by level, and the family's error texts.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "api/errors.h"
#include "api/family_life.h"
#include "api/kem_engine.h"
#include "platform/services.h"
#include "platform/secure.h"
#include "vorn/kem.h"
#include "vorn/platform.h"

namespace {

using vorn::api::KemEngine;
using vorn::api::kem_engine;

// Engine result 0 passes through; any failure becomes the family's -9.
int engine_status(int rc) { return rc == 0 ? VORN_KEM_SUCCESS : VORN_KEM_ERROR_ENGINE; }

}  // namespace

// Per-level dispatchers: the function fields of the descriptors. Hidden,
// but with stable C names.
#define VORN_KEM_DISPATCHERS(BITS, LEVEL)                                                           \
  extern "C" int vorn_mlkem_keypair_##BITS(uint8_t* pk, uint8_t* sk) {                              \
    return engine_status(kem_engine(LEVEL)->keypair(pk, sk));                                        \
  }                                                                                                  \
  extern "C" int vorn_mlkem_encaps_##BITS(uint8_t* ct, uint8_t* ss, const uint8_t* pk) {             \
    return engine_status(kem_engine(LEVEL)->enc(ct, ss, pk));                                        \
  }                                                                                                  \
  extern "C" int vorn_mlkem_decaps_##BITS(uint8_t* ss, const uint8_t* ct, const uint8_t* sk) {       \
    return engine_status(kem_engine(LEVEL)->dec(ss, ct, sk));                                        \
  }

// These must stand before kDescriptors, which takes the addresses of the functions they define,
// and outside the unnamed namespace so that the C names keep external linkage. Each function looks
// its engine up by a constant level on every call.
VORN_KEM_DISPATCHERS(512, 1)
VORN_KEM_DISPATCHERS(768, 3)
VORN_KEM_DISPATCHERS(1024, 5)

namespace {

// The numbers are public key, secret key, ciphertext and shared secret sizes in bytes. For
// ML-KEM-768, with k = 3, the public key is 384 * 3 + 32 = 1184. They are repeated in the level
// tables below, so a change must be made in both places.
constexpr VORN_KEM kDescriptors[3] = {
    {"ML-KEM-512", 1, {1, 1}, 800, 1632, 768, 32, vorn_mlkem_keypair_512, vorn_mlkem_encaps_512,
     vorn_mlkem_decaps_512},
    {"ML-KEM-768", 3, {1, 1}, 1184, 2400, 1088, 32, vorn_mlkem_keypair_768, vorn_mlkem_encaps_768,
     vorn_mlkem_decaps_768},
    {"ML-KEM-1024", 5, {1, 1}, 1568, 3168, 1568, 32, vorn_mlkem_keypair_1024, vorn_mlkem_encaps_1024,
     vorn_mlkem_decaps_1024},
};

// Indexed by level - 1; levels 2 and 4 have no parameter set.
constexpr size_t kPublicKeySize[5] = {800, 0, 1184, 0, 1568};
// A secret key contains the public key as well. For level 3 that is 1152 bytes of secret vector,
// 1184 of public key, a 32-byte hash and a 32-byte rejection value, 2400 in total.
constexpr size_t kSecretKeySize[5] = {1632, 0, 2400, 0, 3168};
// At level 5 the ciphertext and the public key are both 1568 bytes, so a length alone cannot tell
// them apart there.
constexpr size_t kCiphertextSize[5] = {768, 0, 1088, 0, 1568};

// The closing null lets callers walk the list without the count. Names and order follow
// kDescriptors by hand.
const char* const kNames[4] = {"ML-KEM-512", "ML-KEM-768", "ML-KEM-1024", nullptr};

vorn::api::FamilyLife g_life;

// Case is ignored but the whole name must match: "ml-kem-768" is found, "ML-KEM" is not. The
// result points into the static table, so it stays valid and must not be freed.
const VORN_KEM* descriptor_by_name(const char* name) {
  if (name == nullptr) return nullptr;
  for (const VORN_KEM& d : kDescriptors)
    if (strcasecmp(name, d.name) == 0) return &d;
  return nullptr;
}

const VORN_KEM* descriptor_by_level(int level) {
  for (const VORN_KEM& d : kDescriptors)
    if (d.level == level) return &d;
  return nullptr;
}

// Null passes through, so callers can feed a failed lookup straight in. The copy is shallow: its
// name still points to the string literal, and one free releases everything.
VORN_KEM* copy_descriptor(const VORN_KEM* d) {
  if (d == nullptr) return nullptr;
  auto* copy = static_cast<VORN_KEM*>(std::malloc(sizeof(VORN_KEM)));
  if (copy != nullptr) *copy = *d;
  return copy;
}

// Level 3 reads table[2]. Levels outside 1 to 5 give 0, the same answer as levels 2 and 4.
size_t size_entry(const size_t (&table)[5], int level) {
  return level >= 1 && level <= 5 ? table[level - 1] : 0;
}

}  // namespace

extern "C" {

VORN_API int VORN_KEM_init(void) { return VORN_KEM_init_with_random(nullptr, nullptr); }

VORN_API int VORN_KEM_init_with_random(VORN_RANDOM_SOURCE source, void* arg) {
  return g_life.init(VORN_KEM_randombytes_init, source, arg, [] { mlk_cpu_init(); }) ? VORN_KEM_SUCCESS
                                                                                     : VORN_KEM_ERROR_RNG;
}

VORN_API void VORN_KEM_cleanup(void) { g_life.cleanup(VORN_KEM_randombytes_cleanup); }

VORN_API int VORN_KEM_is_initialized(void) { return g_life.initialized(); }

// Initializes the library on first use. Null can mean a failed random generator, an unknown or
// null name, or no memory, and the caller cannot tell which.
VORN_API VORN_KEM* VORN_KEM_new(const char* name) {
  if (VORN_KEM_init() != VORN_KEM_SUCCESS) return nullptr;
  return copy_descriptor(descriptor_by_name(name));
}

VORN_API VORN_KEM* VORN_KEM_new_by_level(int level) {
  if (VORN_KEM_init() != VORN_KEM_SUCCESS) return nullptr;
  return copy_descriptor(descriptor_by_level(level));
}

// Only for copies made by the two functions above. A pointer from VORN_KEM_get_algorithm_info
// refers to the static table and must not be passed here. Null is allowed.
VORN_API void VORN_KEM_free(VORN_KEM* kem) { std::free(kem); }

// Operations through a descriptor call its function fields, as the
// descriptor says; a copy is plain data the caller owns.
VORN_API int VORN_KEM_keypair(const VORN_KEM* kem, uint8_t* pk, uint8_t* sk) {
  if (kem == nullptr || pk == nullptr || sk == nullptr) return vorn::api::kKemNullArgument;
  if (kem->keypair == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return kem->keypair(pk, sk);
}

VORN_API int VORN_KEM_encaps(const VORN_KEM* kem, uint8_t* ct, uint8_t* ss, const uint8_t* pk) {
  if (kem == nullptr || ct == nullptr || ss == nullptr || pk == nullptr) return vorn::api::kKemNullArgument;
  if (kem->encaps == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return kem->encaps(ct, ss, pk);
}

VORN_API int VORN_KEM_decaps(const VORN_KEM* kem, uint8_t* ss, const uint8_t* ct, const uint8_t* sk) {
  if (kem == nullptr || ss == nullptr || ct == nullptr || sk == nullptr) return vorn::api::kKemNullArgument;
  if (kem->decaps == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return kem->decaps(ss, ct, sk);
}

VORN_API int VORN_KEM_keypair_and_seed(const VORN_KEM* kem, uint8_t* pk, uint8_t* sk, uint8_t* seed_out) {
  if (kem == nullptr || pk == nullptr || sk == nullptr || seed_out == nullptr) return vorn::api::kKemNullArgument;
  if (kem_engine(kem->level) == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  uint8_t seed[VORN_KEM_KEYPAIR_SEED_BYTES];
  vorn::WipeOnExit wipe(seed);
  if (VORN_KEM_randombytes(seed, sizeof seed) != 0) return VORN_KEM_ERROR_RNG;
  if (kem_engine(kem->level)->keypair_derand(pk, sk, seed) != 0) return VORN_KEM_ERROR_ENGINE;
  std::memcpy(seed_out, seed, sizeof seed);
  return VORN_KEM_SUCCESS;
}

// The historical name of VORN_KEM_keypair_and_seed, kept for its callers.
VORN_API int VORN_KEM_keypair_derand(const VORN_KEM* kem, uint8_t* pk, uint8_t* sk, uint8_t* seed_out) {
  return VORN_KEM_keypair_and_seed(kem, pk, sk, seed_out);
}

VORN_API int VORN_KEM_keypair_from_seed(const VORN_KEM* kem, uint8_t* pk, uint8_t* sk, const uint8_t* seed) {
  if (kem == nullptr || pk == nullptr || sk == nullptr || seed == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(kem->level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->keypair_derand(pk, sk, seed));
}

VORN_API int VORN_KEM_check_public_key(const VORN_KEM* kem, const uint8_t* pk) {
  if (kem == nullptr || pk == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(kem->level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->check_pk(pk));
}

VORN_API int VORN_KEM_check_secret_key(const VORN_KEM* kem, const uint8_t* sk) {
  if (kem == nullptr || sk == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(kem->level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->check_sk(sk));
}

VORN_API int VORN_KEM_encaps_derand(const VORN_KEM* kem, uint8_t* ct, uint8_t* ss, const uint8_t* pk,
                                    const uint8_t* coins) {
  if (kem == nullptr || ct == nullptr || ss == nullptr || pk == nullptr || coins == nullptr)
    return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(kem->level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->enc_derand(ct, ss, pk, coins));
}

VORN_API int VORN_KEM_keypair_generate(int level, uint8_t* pk, uint8_t* sk) {
  if (pk == nullptr || sk == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->keypair(pk, sk));
}

VORN_API int VORN_KEM_encapsulate(int level, uint8_t* ct, uint8_t* ss, const uint8_t* pk) {
  if (ct == nullptr || ss == nullptr || pk == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->enc(ct, ss, pk));
}

VORN_API int VORN_KEM_decapsulate(int level, uint8_t* ss, const uint8_t* ct, const uint8_t* sk) {
  if (ss == nullptr || ct == nullptr || sk == nullptr) return vorn::api::kKemNullArgument;
  const KemEngine* e = kem_engine(level);
  if (e == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  return engine_status(e->dec(ss, ct, sk));
}

// A result of 0 means there is no such parameter set, so test for it before allocating a buffer.
VORN_API size_t VORN_KEM_get_public_key_size(int level) { return size_entry(kPublicKeySize, level); }
VORN_API size_t VORN_KEM_get_secret_key_size(int level) { return size_entry(kSecretKeySize, level); }
VORN_API size_t VORN_KEM_get_ciphertext_size(int level) { return size_entry(kCiphertextSize, level); }
VORN_API size_t VORN_KEM_get_shared_secret_size(void) { return VORN_KEM_SHARED_SECRET_BYTES; }

// The string belongs to the static table. Levels without a parameter set, such as 2, give null.
VORN_API const char* VORN_KEM_get_algorithm_name(int level) {
  const VORN_KEM* d = descriptor_by_level(level);
  return d != nullptr ? d->name : nullptr;
}

VORN_API const char* VORN_KEM_get_error_string(int code) {
  return vorn::api::result_text(vorn::api::kKemResults, code);
}

VORN_API const char* const* VORN_KEM_list_algorithms(size_t* count) {
  // The count is required even though the list ends in null; without it no list is returned.
  if (count == nullptr) return nullptr;
  *count = 3;
  return kNames;
}

VORN_API int VORN_KEM_is_algorithm_supported(const char* name) { return descriptor_by_name(name) != nullptr ? 1 : 0; }

VORN_API int VORN_KEM_get_algorithm_info(const char* name, const VORN_KEM** info) {
  if (name == nullptr || info == nullptr) return vorn::api::kKemNullArgument;
  *info = descriptor_by_name(name);
  return *info != nullptr ? VORN_KEM_SUCCESS : VORN_KEM_ERROR_INVALID_ARGUMENT;
}

VORN_API int VORN_KEM_get_level_from_name(const char* name, int* level) {
  if (name == nullptr || level == nullptr) return vorn::api::kKemNullArgument;
  const VORN_KEM* d = descriptor_by_name(name);
  if (d == nullptr) return VORN_KEM_ERROR_INVALID_ARGUMENT;
  *level = d->level;
  return VORN_KEM_SUCCESS;
}

}  // extern "C"
