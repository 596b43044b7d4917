// The VORN_MLDSA_* interface: life cycle, algorithm objects, operations on
// an object, queries and error strings.
#include <cstdlib>
#include <cstring>

#include "api/errors.h"
#include "api/family_life.h"
#include "mldsa/dispatch.h"
#include "mldsa/level_api.h"
#include "platform/services.h"
#include "vorn/mldsa.h"
#include "vorn/platform.h"

namespace vorn::mldsa {
namespace {

// Creates ML-DSA algorithm objects by name and runs key, signing and verification calls on them.
// kLevels is the common table: its index selects the names and sizes of a level, and with_level
// turns the same index into the matching LevelApi type. Plain signing and verification go through
// function pointers stored in the object, while key generation and the internal, extmu, concat,
// open and pre-hash calls look the level up again from the object's name. g_mldsa_life holds the
// shared start-up state, which creating an object brings up if the caller has not done so.
vorn::api::FamilyLife g_mldsa_life;

// One row per parameter set. pk, sk and sig are byte lengths that VORN_MLDSA_new copies into the
// object.
struct LevelInfo {
  const char* name;
  // Accepted by VORN_MLDSA_new only; the other lookups by name here compare against name alone.
  const char* alias;
  uint8_t category;
  uint16_t security_bits;
  size_t pk, sk, sig;
};

// Row order must agree with kLevel44, kLevel65 and kLevel87, because with_level switches on the
// row index. VORN_MLDSA_alg_identifier also hands this order out, and the expanded-key code
// indexes its own tables by it.
constexpr LevelInfo kLevels[3] = {
    {"ML-DSA-44", "MLDSA44", 2, 128, VORN_MLDSA_44_PUBLIC_KEY_BYTES, VORN_MLDSA_44_SECRET_KEY_BYTES,
     VORN_MLDSA_44_SIGNATURE_BYTES},
    {"ML-DSA-65", "MLDSA65", 3, 192, VORN_MLDSA_65_PUBLIC_KEY_BYTES, VORN_MLDSA_65_SECRET_KEY_BYTES,
     VORN_MLDSA_65_SIGNATURE_BYTES},
    {"ML-DSA-87", "MLDSA87", 5, 256, VORN_MLDSA_87_PUBLIC_KEY_BYTES, VORN_MLDSA_87_SECRET_KEY_BYTES,
     VORN_MLDSA_87_SIGNATURE_BYTES},
};

// Level index of a canonical name, -1 otherwise.
int index_of_canonical(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < 3; i++)
    if (std::strcmp(name, kLevels[i].name) == 0) return i;
  return -1;
}

// Reads the stored name on each call and ignores the object's level field, so an object whose name
// is null or not canonical gives -1.
int index_of_object(const VORN_MLDSA* obj) { return index_of_canonical(obj->name); }

// Categories are not indexes: 2, 3 and 5 map to rows 0, 1 and 2, while 4 matches no row and gives
// -1.
int index_of_category(int level) {
  for (int i = 0; i < 3; i++)
    if (kLevels[i].category == level) return i;
  return -1;
}

// The level is a template argument, so the functions are bound at compile time; VORN_MLDSA_new
// picks the instantiation for the row it found.
template <int I>
void fill_functions(VORN_MLDSA* obj) {
  obj->keypair = LevelApi<I>::obj_keypair;
  obj->sign = LevelApi<I>::obj_sign;
  obj->sign_with_context = LevelApi<I>::obj_sign_with_ctx;
  obj->verify = LevelApi<I>::obj_verify;
  obj->verify_with_context = LevelApi<I>::obj_verify_with_ctx;
}

// Runs fn with the level's LevelApi for a runtime index.
template <class Fn>
int with_level(int idx, Fn&& fn) {
  // fn is instantiated once per level, so its body must compile for all three. An index of -1 from
  // the name lookup lands in default, which lets callers pass the lookup result straight in.
  switch (idx) {
    case kLevel44:
      return fn(LevelApi<kLevel44>{});
    case kLevel65:
      return fn(LevelApi<kLevel65>{});
    case kLevel87:
      return fn(LevelApi<kLevel87>{});
    default:
      return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  }
}

}  // namespace
}  // namespace vorn::mldsa

using namespace vorn::mldsa;

extern "C" {

VORN_API int VORN_MLDSA_init(void) { return VORN_MLDSA_init_with_random(nullptr, nullptr); }

VORN_API int VORN_MLDSA_init_with_random(VORN_RANDOM_SOURCE source, void* arg) {
  // The dispatch table is filled even when the random source then fails.
  const auto prepare = [] {
    // Until this runs the dispatch pointer refers to the portable builds; the fill replaces it
    // with the set chosen by platform::backend(), after the CPU set-up.
    mld_cpu_init();
    mldsa_fill_dispatch();
  };
  // prepare returns nothing and so cannot report a failure, which leaves the random source as the
  // one error to map.
  return g_mldsa_life.init(VORN_MLDSA_randombytes_init, source, arg, prepare) ? VORN_MLDSA_SUCCESS
                                                                               : VORN_MLDSA_ERROR_RNG_FAILURE;
}

// Objects from VORN_MLDSA_new are not registered anywhere, so they outlive this call and still
// need VORN_MLDSA_free.
VORN_API void VORN_MLDSA_cleanup(void) { g_mldsa_life.cleanup(VORN_MLDSA_randombytes_cleanup); }

VORN_API int VORN_MLDSA_is_initialized(void) { return g_mldsa_life.initialized(); }

// The caller owns the result, which is null for a null or unknown name or when memory runs out.
// "MLDSA65" matches row 1 by its alias, and the object gets the name "ML-DSA-65", level 3 and 192
// security bits.
VORN_API VORN_MLDSA* VORN_MLDSA_new(const char* name) {
  if (name == nullptr) return nullptr;
  // A failed start-up does not stop creation: the result is dropped, since filling the object
  // needs only the table and no random bytes.
  if (!g_mldsa_life.initialized()) (void)VORN_MLDSA_init();
  int idx = -1;
  // No early exit is needed: the six names all differ, so at most one row can set idx.
  for (int i = 0; i < 3; i++)
    if (std::strcmp(name, kLevels[i].name) == 0 || std::strcmp(name, kLevels[i].alias) == 0) idx = i;
  if (idx < 0) return nullptr;
  auto* obj = static_cast<VORN_MLDSA*>(std::calloc(1, sizeof(VORN_MLDSA)));
  if (obj == nullptr) return nullptr;
  const LevelInfo& info = kLevels[idx];
  // Points into the static table, so the object owns no string. Storing the canonical name even
  // when the alias was given is what lets index_of_object find the row later.
  obj->name = info.name;
  obj->standard = "FIPS 204";
  obj->level = info.category;
  obj->security_bits = info.security_bits;
  obj->flags[0] = obj->flags[1] = obj->flags[2] = 1;
  obj->public_key_size = info.pk;
  obj->secret_key_size = info.sk;
  obj->signature_size = info.sig;
  if (idx == kLevel44) fill_functions<kLevel44>(obj);
  if (idx == kLevel65) fill_functions<kLevel65>(obj);
  if (idx == kLevel87) fill_functions<kLevel87>(obj);
  return obj;
}

// Pairs with the calloc in VORN_MLDSA_new. One block is all there is to free, as name and standard
// point to static text; null is ignored.
VORN_API void VORN_MLDSA_free(VORN_MLDSA* obj) { std::free(obj); }

VORN_API int VORN_MLDSA_keypair(const VORN_MLDSA* obj, uint8_t* pk, uint8_t* sk) {
  if (!obj || !pk || !sk) return VORN_MLDSA_ERROR_NULL_POINTER;
  // The level comes from the name and obj->keypair is not used, so changing that pointer has no
  // effect here.
  return with_level(index_of_object(obj), [&](auto api) { return api.keypair(pk, sk); });
}

VORN_API int VORN_MLDSA_sign_with_context(const VORN_MLDSA* obj, uint8_t* sig, size_t* siglen, const uint8_t* m,
                                          size_t mlen, const uint8_t* ctx, size_t ctxlen, const uint8_t* sk) {
  // m may not be null even when mlen is 0, whereas ctx is judged together with its length.
  if (!obj || !sig || !siglen || !m || !sk || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
  // A null function pointer becomes an argument error instead of a jump through null. FIPS 204
  // encodes the context length in one byte, hence the cap.
  if (index_of_object(obj) < 0 || ctxlen > VORN_MLDSA_MAX_CONTEXT_BYTES || obj->sign_with_context == nullptr)
    return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  return obj->sign_with_context(sig, siglen, m, mlen, ctx, ctxlen, sk);
}

VORN_API int VORN_MLDSA_sign(const VORN_MLDSA* obj, uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen,
                             const uint8_t* sk) {
  if (!obj || !sig || !siglen || !m || !sk) return VORN_MLDSA_ERROR_NULL_POINTER;
  // Plain signing is the empty-context case, so it shares the checks and the function pointer of
  // the context form.
  return VORN_MLDSA_sign_with_context(obj, sig, siglen, m, mlen, nullptr, 0, sk);
}

VORN_API int VORN_MLDSA_verify_with_context(const VORN_MLDSA* obj, const uint8_t* sig, size_t siglen,
                                            const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,
                                            const uint8_t* pk) {
  if (!obj || !sig || !m || !pk || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
  if (index_of_object(obj) < 0 || ctxlen > VORN_MLDSA_MAX_CONTEXT_BYTES || obj->verify_with_context == nullptr)
    return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  // The object's function takes the message before the signature, the reverse of this function's
  // own order. Both are a byte pointer and a length, so the compiler would not notice a swap.
  return obj->verify_with_context(m, mlen, sig, siglen, ctx, ctxlen, pk);
}

VORN_API int VORN_MLDSA_verify(const VORN_MLDSA* obj, const uint8_t* sig, size_t siglen, const uint8_t* m,
                               size_t mlen, const uint8_t* pk) {
  if (!obj || !sig || !m || !pk) return VORN_MLDSA_ERROR_NULL_POINTER;
  return VORN_MLDSA_verify_with_context(obj, sig, siglen, m, mlen, nullptr, 0, pk);
}

VORN_API int VORN_MLDSA_keypair_internal(const VORN_MLDSA* obj, uint8_t* pk, uint8_t* sk, const uint8_t* seed) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  // Only obj is checked here; the other arguments go to the level's function as given. The same
  // holds for the calls below, down to VORN_MLDSA_verify_pre_hash_internal.
  return with_level(index_of_object(obj), [&](auto api) { return api.keypair_internal(pk, sk, seed); });
}

VORN_API int VORN_MLDSA_sign_internal(const VORN_MLDSA* obj, uint8_t* sig, size_t* siglen, const uint8_t* m,
                                      size_t mlen, const uint8_t* pre, size_t prelen, const uint8_t* rnd,
                                      const uint8_t* sk, int externalmu) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) {
    return api.sign_internal(sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu);
  });
}

VORN_API int VORN_MLDSA_sign_extmu(const VORN_MLDSA* obj, uint8_t* sig, size_t* siglen, const uint8_t* mu,
                                   const uint8_t* sk) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) { return api.sign_extmu(sig, siglen, mu, sk); });
}

VORN_API int VORN_MLDSA_sign_concat(const VORN_MLDSA* obj, uint8_t* sm, size_t* smlen, const uint8_t* m,
                                    size_t mlen, const uint8_t* ctx, size_t ctxlen, const uint8_t* sk) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj),
                    [&](auto api) { return api.sign_concat(sm, smlen, m, mlen, ctx, ctxlen, sk); });
}

VORN_API int VORN_MLDSA_sign_pre_hash_internal(const VORN_MLDSA* obj, uint8_t* sig, size_t* siglen,
                                               const uint8_t* ph, size_t phlen, const uint8_t* ctx, size_t ctxlen,
                                               const uint8_t* rnd, const uint8_t* sk, int hashalg) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) {
    return api.sign_pre_hash(sig, siglen, ph, phlen, ctx, ctxlen, rnd, sk, hashalg);
  });
}

VORN_API int VORN_MLDSA_verify_internal(const VORN_MLDSA* obj, const uint8_t* sig, size_t siglen, const uint8_t* m,
                                        size_t mlen, const uint8_t* pre, size_t prelen, const uint8_t* pk,
                                        int externalmu) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) {
    return api.verify_internal(sig, siglen, m, mlen, pre, prelen, pk, externalmu);
  });
}

VORN_API int VORN_MLDSA_verify_extmu(const VORN_MLDSA* obj, const uint8_t* sig, size_t siglen, const uint8_t* mu,
                                     const uint8_t* pk) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) { return api.verify_extmu(sig, siglen, mu, pk); });
}

VORN_API int VORN_MLDSA_open(const VORN_MLDSA* obj, uint8_t* m, size_t* mlen, const uint8_t* sm, size_t smlen,
                             const uint8_t* ctx, size_t ctxlen, const uint8_t* pk) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) { return api.open(m, mlen, sm, smlen, ctx, ctxlen, pk); });
}

VORN_API int VORN_MLDSA_verify_pre_hash_internal(const VORN_MLDSA* obj, const uint8_t* sig, size_t siglen,
                                                 const uint8_t* ph, size_t phlen, const uint8_t* ctx,
                                                 size_t ctxlen, const uint8_t* pk, int hashalg) {
  if (!obj) return VORN_MLDSA_ERROR_NULL_POINTER;
  return with_level(index_of_object(obj), [&](auto api) {
    return api.verify_pre_hash(sig, siglen, ph, phlen, ctx, ctxlen, pk, hashalg);
  });
}

// These four getters return fields set at creation; a null object gives null or 0, not an error
// code.
VORN_API const char* VORN_MLDSA_get_algorithm_name(const VORN_MLDSA* obj) { return obj ? obj->name : nullptr; }
VORN_API size_t VORN_MLDSA_get_public_key_bytes(const VORN_MLDSA* obj) { return obj ? obj->public_key_size : 0; }
VORN_API size_t VORN_MLDSA_get_secret_key_bytes(const VORN_MLDSA* obj) { return obj ? obj->secret_key_size : 0; }
VORN_API size_t VORN_MLDSA_get_signature_bytes(const VORN_MLDSA* obj) { return obj ? obj->signature_size : 0; }

VORN_API int VORN_MLDSA_get_security_level(const VORN_MLDSA* obj) {
  if (!obj) return 0;
  const int idx = index_of_object(obj);
  // Taken from the table by name, not from obj->level. Row 1 gives 3, and 0 stands for a null
  // object or an unknown name.
  return idx < 0 ? 0 : kLevels[idx].category;
}

VORN_API int VORN_MLDSA_alg_count(void) { return 3; }

// Valid indexes run from 0 to VORN_MLDSA_alg_count() - 1; any other gives null, so a caller may
// also loop until null.
VORN_API const char* VORN_MLDSA_alg_identifier(int i) { return (i >= 0 && i < 3) ? kLevels[i].name : nullptr; }

// Matches canonical names only: "ML-DSA-87" gives 1, while the alias "MLDSA87" gives 0.
VORN_API int VORN_MLDSA_alg_is_enabled(const char* name) { return index_of_canonical(name) >= 0 ? 1 : 0; }

VORN_API int VORN_MLDSA_supports_ctx_str(const char* name) { return VORN_MLDSA_alg_is_enabled(name); }

VORN_API const char* VORN_MLDSA_get_error_string(int code) {
  return vorn::api::result_text(vorn::api::kSignatureResults, code);
}

VORN_API const char* mldsa_get_version(void) { return "1.0.0"; }

// level is the category, not the row index: 3 gives "ML-DSA-65", while 1 gives "Unknown".
VORN_API const char* mldsa_get_algorithm_name(int level) {
  const int idx = index_of_category(level);
  return idx < 0 ? "Unknown" : kLevels[idx].name;
}

// As in the two size queries after it, 0 marks an unknown category, so test the result before
// sizing a buffer with it.
VORN_API size_t mldsa_get_public_key_bytes(int level) {
  const int idx = index_of_category(level);
  return idx < 0 ? 0 : kLevels[idx].pk;
}

VORN_API size_t mldsa_get_secret_key_bytes(int level) {
  const int idx = index_of_category(level);
  return idx < 0 ? 0 : kLevels[idx].sk;
}

VORN_API size_t mldsa_get_signature_bytes(int level) {
  const int idx = index_of_category(level);
  return idx < 0 ? 0 : kLevels[idx].sig;
}

}  // extern "C"
