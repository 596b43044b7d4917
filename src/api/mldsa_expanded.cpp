// Expanded ML-DSA keys of the VORN_MLDSA_* interface: an opaque holder of the
// engine's expanded form, made once from key bytes and used by every later
// signature or verification with that key.
#include <cstdlib>
#include <cstring>
#include <new>

#include "mldsa/dispatch.h"
#include "mldsa/level_api.h"
#include "platform/secret_block.h"
#include "platform/secure.h"
#include "vorn/mldsa.h"

// Expands key bytes once into the engine's own form, then signs or verifies with it as often as
// wanted. make builds a holder in three steps, the struct, its block and the expansion, and
// release undoes them both on failure and for the public free call. The holder records its level
// index and whether it came from a secret key, without which the signing calls refuse it. Each
// operation asks mldsa_backend_for_call for the implementation anew, so that choice does not rest
// on the table filled by VORN_MLDSA_init.
struct VORN_MLDSA_EXPANDED_KEY {
  // make stores only 0 to 2 here, which is why later calls index their tables without a range
  // check.
  int index;  // level index of the dispatch table
  int has_secret;
  vorn::platform::SecretBlock block;  // the engine's expanded form
  void* body() const { return block.body; }
};

namespace {

using namespace vorn::mldsa;

// Same order as VORN_MLDSA_alg_identifier, so index 2, ML-DSA-87, gives category 5.
constexpr int kCategories[3] = {2, 3, 5};

int index_of(const VORN_MLDSA* obj) {
  for (int i = 0; i < 3; i++)
    if (obj->name != nullptr && std::strcmp(obj->name, VORN_MLDSA_alg_identifier(i)) == 0) return i;
  return -1;
}

// The block goes first because its record lives inside the holder that delete destroys.
void release(VORN_MLDSA_EXPANDED_KEY* key) {
  if (key == nullptr) return;
  vorn::platform::block_release(&key->block);
  delete key;
}

int make(const VORN_MLDSA* obj, const uint8_t* bytes, VORN_MLDSA_EXPANDED_KEY** out, bool secret,
         const VORN_SECRET_ALLOCATOR* allocator = nullptr) {
  // out is tested first and cleared before the other checks, so each later failure leaves the
  // caller with null, not a stale pointer.
  if (out == nullptr) return VORN_MLDSA_ERROR_NULL_POINTER;
  *out = nullptr;
  if (obj == nullptr || bytes == nullptr) return VORN_MLDSA_ERROR_NULL_POINTER;
  const int idx = index_of(obj);
  if (idx < 0) return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  // The layout is the same in every build of a level, so any build's size
  // and expansion serve the build a later call runs on.
  const LevelImpl& impl = mldsa_backend_for_call(idx);
  // nothrow turns exhausted memory into an error code, so no bad_alloc crosses the C interface.
  // The empty braces give the block a defined state before it is allocated.
  auto* key = new (std::nothrow) VORN_MLDSA_EXPANDED_KEY{idx, secret ? 1 : 0, {}};
  if (key == nullptr) return VORN_MLDSA_ERROR_MEMORY_ALLOCATION;
  // The size depends on both the level and the kind of key. A caller's allocator is passed on for
  // secret keys only.
  if (!vorn::platform::block_allocate(&key->block, impl.expanded_bytes(secret ? 1 : 0), secret,
                                      secret ? allocator : nullptr)) {
    release(key);
    return VORN_MLDSA_ERROR_MEMORY_ALLOCATION;
  }
  const int rc = secret ? impl.expand_sk(key->body(), bytes) : impl.expand_pk(key->body(), bytes);
  // The engine refused the key bytes. *out is still null, so the holder must be released here or
  // it would leak.
  if (rc != 0) {
    release(key);
    return VORN_MLDSA_ERROR_DECODING_FAILED;
  }
  *out = key;
  return VORN_MLDSA_SUCCESS;
}

// On entry *siglen is the capacity of the signature buffer: for ML-DSA-44, 2419 is too small and
// 2420 is enough. Callers must rule out null pointers first.
bool too_small(const VORN_MLDSA_EXPANDED_KEY* key, const size_t* siglen) {
  return *siglen < kSignatureBytes[key->index];
}

}  // namespace

extern "C" {

VORN_API int VORN_MLDSA_expand_public_key(const VORN_MLDSA* obj, const uint8_t* pk, VORN_MLDSA_EXPANDED_KEY** out) {
  return make(obj, pk, out, false);
}

VORN_API int VORN_MLDSA_expand_secret_key(const VORN_MLDSA* obj, const uint8_t* sk, VORN_MLDSA_EXPANDED_KEY** out) {
  return make(obj, sk, out, true);
}

// The allocator concerns the block alone; the holder itself still comes from new.
VORN_API int VORN_MLDSA_expand_secret_key_in(const VORN_MLDSA* obj, const uint8_t* sk,
                                             const VORN_SECRET_ALLOCATOR* allocator, VORN_MLDSA_EXPANDED_KEY** out) {
  return make(obj, sk, out, true, allocator);
}

VORN_API void VORN_MLDSA_expanded_key_free(VORN_MLDSA_EXPANDED_KEY* key) { release(key); }

VORN_API int VORN_MLDSA_public_key_from_secret(const VORN_MLDSA* obj, const uint8_t* sk, uint8_t* pk) {
  if (obj == nullptr || sk == nullptr || pk == nullptr) return VORN_MLDSA_ERROR_NULL_POINTER;
  const int idx = index_of(obj);
  if (idx < 0) return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  // Written only once the key passed, so a refused key leaves pk untouched.
  uint8_t out[VORN_MLDSA_87_PUBLIC_KEY_BYTES];
  if (mldsa_backend_for_call(idx).public_from_sk(out, sk) != 0) return VORN_MLDSA_ERROR_DECODING_FAILED;
  // The local buffer fits the largest level and so serves all three, but only the object's own
  // length is copied: 1312 of 2592 bytes for ML-DSA-44.
  std::memcpy(pk, out, obj->public_key_size);
  return VORN_MLDSA_SUCCESS;
}

VORN_API int VORN_MLDSA_expanded_key_security_level(const VORN_MLDSA_EXPANDED_KEY* key) {
  return key != nullptr ? kCategories[key->index] : 0;
}

VORN_API int VORN_MLDSA_expanded_key_has_secret(const VORN_MLDSA_EXPANDED_KEY* key) {
  return key != nullptr ? key->has_secret : 0;
}

VORN_API int VORN_MLDSA_sign_expanded(const VORN_MLDSA_EXPANDED_KEY* key, uint8_t* sig, size_t* siglen,
                                      const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen) {
  if (!key || !sig || !siglen || !m || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
  // A holder made from a public key cannot sign, and it is refused before the buffer size is
  // looked at.
  if (!key->has_secret || ctxlen > VORN_MLDSA_MAX_CONTEXT_BYTES) return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  if (too_small(key, siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
  return map_sign_result(
      mldsa_backend_for_call(key->index).signature_expanded(sig, siglen, m, mlen, ctx, ctxlen, key->body()));
}

VORN_API int VORN_MLDSA_sign_expanded_internal(const VORN_MLDSA_EXPANDED_KEY* key, uint8_t* sig, size_t* siglen,
                                               const uint8_t* m, size_t mlen, const uint8_t* pre, size_t prelen,
                                               const uint8_t* rnd, int externalmu) {
  // With externalmu set, pre is not examined and may be null whatever prelen says. rnd is required
  // either way, as the caller supplies the randomness in this form.
  if (!key || !sig || !siglen || !m || !rnd || (!externalmu && missing(pre, prelen)))
    return VORN_MLDSA_ERROR_NULL_POINTER;
  if (!key->has_secret) return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  if (too_small(key, siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
  return map_sign_result(mldsa_backend_for_call(key->index)
                             .signature_expanded_internal(sig, siglen, m, mlen, pre, prelen, rnd, key->body(),
                                                          externalmu));
}

VORN_API int VORN_MLDSA_verify_expanded(const VORN_MLDSA_EXPANDED_KEY* key, const uint8_t* sig, size_t siglen,
                                        const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen) {
  if (!key || !sig || !m || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
  if (ctxlen > VORN_MLDSA_MAX_CONTEXT_BYTES) return VORN_MLDSA_ERROR_INVALID_ARGUMENT;
  // No length test is made here: siglen goes to the engine, whose verdict is then mapped to a
  // public result code.
  return map_verify_result(
      mldsa_backend_for_call(key->index).verify_expanded(sig, siglen, m, mlen, ctx, ctxlen, key->body()));
}

VORN_API int VORN_MLDSA_verify_expanded_internal(const VORN_MLDSA_EXPANDED_KEY* key, const uint8_t* sig,
                                                 size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                                                 size_t prelen, int externalmu) {
  // The prefix follows the same rule as in the signing counterpart, and no context cap applies
  // because pre is passed on as given.
  if (!key || !sig || !m || (!externalmu && missing(pre, prelen))) return VORN_MLDSA_ERROR_NULL_POINTER;
  return map_verify_result(mldsa_backend_for_call(key->index)
                               .verify_expanded_internal(sig, siglen, m, mlen, pre, prelen, key->body(), externalmu));
}

}  // extern "C"
