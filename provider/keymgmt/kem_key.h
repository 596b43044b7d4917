#pragma once
// What the two KEM kinds, ML-KEM and the hybrids, share in key management:
// creation, generation and parameters are written once (kem_key.cpp) over
// a kind's KemKeyKind, which names its layout, the bytes it hands out as
// "pub" and "priv", how it takes a peer's public key, and what it adds to
// generation.
#include <openssl/core.h>

#include <cstddef>

#include "core/catalogue.h"
#include "keymgmt/key.h"

namespace vorn::prov {

// Bytes a key hands out; `set` false when it does not hold them.
struct KeyBytes {
  const unsigned char* data = nullptr;
  size_t size = 0;
  bool set = false;
};

struct KemKeyKind {
  const KindLayout* layout;
  // The 64-byte generation seed d || z is a generation parameter and a key
  // parameter ("seed") of this kind.
  bool takes_seed;
  // Generates the classical half of a fresh key pair, before the ML-KEM
  // half; NULL: none.
  bool (*generate_classical)(VORN_KEY* key);
  // "pub" and "encoded-pub-key", and "priv", as get-params gives them.
  KeyBytes (*public_bytes)(const VORN_KEY* key);
  KeyBytes (*private_bytes)(const VORN_KEY* key);
  // Makes a fresh key of the row (key_change) the public key `in`
  // ("encoded-pub-key", a peer's key share); false, raised where there is
  // a reason, when `in` is not such a key.
  bool (*set_public)(VORN_KEY* key, const unsigned char* in, size_t len);
};

extern const KemKeyKind kMlkemKind;
extern const KemKeyKind kHybridKind;
inline const KemKeyKind& kem_key_kind(const KeyType& row) noexcept {
  return row.kind == Kind::HYBRID_KEM ? kHybridKind : kMlkemKind;
}

}  // namespace vorn::prov

extern "C" {
VORN_KEY* vorn_kemkey_new(void* provctx, const vorn::prov::KeyType& row);
int vorn_kemkey_gen_set_params(void* genctx, const OSSL_PARAM params[]);
void* vorn_kemkey_gen(void* genctx, OSSL_CALLBACK* cb, void* cbarg);
int vorn_kemkey_get_params(void* key, OSSL_PARAM params[]);
int vorn_kemkey_set_params(void* key, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_kemkey_settable_params(void* provctx);

// The lists differ by the seed alone.
const OSSL_PARAM* vorn_mlkem_gen_settable_params(void* genctx, void* provctx);
const OSSL_PARAM* vorn_mlkem_gettable_params(void* provctx);
const OSSL_PARAM* vorn_hybrid_gen_settable_params(void* genctx, void* provctx);
const OSSL_PARAM* vorn_hybrid_gettable_params(void* provctx);
}

// The table generator names every entry after the kind's prefix: a KEM
// kind's file names the shared bodies under its own with
// VORN_KEMKEY_ENTRIES(P) before its tables.
#define VORN_KEMKEY_ENTRIES(P)                                             \
  inline constexpr auto P##_new = vorn_kemkey_new;                         \
  inline constexpr auto P##_gen_set_params = vorn_kemkey_gen_set_params;   \
  inline constexpr auto P##_gen = vorn_kemkey_gen;                         \
  inline constexpr auto P##_get_params = vorn_kemkey_get_params;           \
  inline constexpr auto P##_set_params = vorn_kemkey_set_params;           \
  inline constexpr auto P##_settable_params = vorn_kemkey_settable_params;
