#pragma once
// Key management of the two signature kinds, ML-DSA and SLH-DSA: their part
// layouts and the functions the keymgmt table generator takes under the
// prefixes vorn_mldsa and vorn_slhdsa. Parameters, import types and export
// are the same for every signature kind, composite included, and written
// once (sig_key_params.cpp).
#include <openssl/core.h>

#include <cstddef>
#include <memory>

#include "core/catalogue.h"
#include "core/holders.h"
#include "keymgmt/key.h"
#include "vorn/mldsa.h"

namespace vorn::prov {

// ML-DSA: public key, FIPS 204 private key (expanded form) and the 32-byte
// seed xi it was generated from, sized by the level's library object.
extern const KindLayout kMldsaLayout;
// SLH-DSA: public key PK.seed || PK.root and private key SK.seed || SK.prf
// || PK.seed || PK.root, which ends with the public key.
extern const KindLayout kSlhdsaLayout;

// Where the FIPS 204 private key keeps tr = H(pk, 64): after rho and K.
inline constexpr size_t kMldsaTrOffset = 64;
inline constexpr size_t kMldsaTrBytes = 64;
// tr of a public key.
void mldsa_public_tr(const unsigned char* pub, size_t len, unsigned char tr[kMldsaTrBytes]) noexcept;
// The ML-DSA half's expanded form (VORN_KEY::mldsa_x). mldsa_expand_parts
// makes it from the bytes about to become the key's parts: the private key
// when there is one (it verifies too), else the public key, else none; false
// when the library refuses the private key or memory runs out.
// mldsa_install_expanded puts it in the key, freeing the one it replaces;
// mldsa_expand_own_parts remakes it from the key's own parts.
using MldsaExpandedPtr = std::unique_ptr<VORN_MLDSA_EXPANDED_KEY, FreeWith<VORN_MLDSA_expanded_key_free>>;
bool mldsa_expand_parts(const VORN_KEY* key, const unsigned char* priv, const unsigned char* pub,
                        MldsaExpandedPtr* out) noexcept;
void mldsa_install_expanded(VORN_KEY* key, MldsaExpandedPtr x) noexcept;
// Pure ML-DSA with an empty context (M' = 0 || 0 || M) by an expanded
// secret key, hedged with `rnd` (VORN_MLDSA_RND_BYTES) or, when it is NULL,
// the deterministic variant. The library's result.
int mldsa_sign_no_context(const VORN_MLDSA_EXPANDED_KEY* x, unsigned char* sig, size_t* siglen,
                          const unsigned char* m, size_t mlen, const unsigned char* rnd) noexcept;
bool mldsa_expand_own_parts(VORN_KEY* key) noexcept;
// The SLH-DSA security parameter n of a key: half its public-key size.
inline size_t slhdsa_n(const VORN_KEY* key) noexcept { return key->pub.size / 2; }

}  // namespace vorn::prov

extern "C" {
VORN_KEY* vorn_mldsa_new(void* provctx, const vorn::prov::KeyType& row);
int vorn_mldsa_gen_set_params(void* genctx, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_mldsa_gen_settable_params(void* genctx, void* provctx);
void* vorn_mldsa_gen(void* genctx, OSSL_CALLBACK* cb, void* cbarg);
int vorn_mldsa_import(void* key, int selection, const OSSL_PARAM params[]);

VORN_KEY* vorn_slhdsa_new(void* provctx, const vorn::prov::KeyType& row);
int vorn_slhdsa_gen_set_params(void* genctx, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_slhdsa_gen_settable_params(void* genctx, void* provctx);
void* vorn_slhdsa_gen(void* genctx, OSSL_CALLBACK* cb, void* cbarg);
int vorn_slhdsa_import(void* key, int selection, const OSSL_PARAM params[]);

// Shared by the signature kinds.
const OSSL_PARAM* vorn_sigkey_import_types(int selection);
const OSSL_PARAM* vorn_sigkey_export_types(int selection);
int vorn_sigkey_export(void* key, int selection, OSSL_CALLBACK* cb, void* cbarg);
int vorn_sigkey_get_params(void* key, OSSL_PARAM params[]);
const OSSL_PARAM* vorn_sigkey_gettable_params(void* provctx);
int vorn_sigkey_set_params(void* key, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_sigkey_settable_params(void* provctx);
}

// The table generator names every entry after the kind's prefix: a
// signature kind's file names the shared bodies under its own with
// VORN_SIGKEY_ENTRIES(P) before its tables.
#define VORN_SIGKEY_ENTRIES(P)                                                      \
  inline constexpr auto P##_export_types = vorn_sigkey_export_types;                \
  inline constexpr auto P##_export = vorn_sigkey_export;                            \
  inline constexpr auto P##_get_params = vorn_sigkey_get_params;                    \
  inline constexpr auto P##_gettable_params = vorn_sigkey_gettable_params;          \
  inline constexpr auto P##_set_params = vorn_sigkey_set_params;                    \
  inline constexpr auto P##_settable_params = vorn_sigkey_settable_params;
