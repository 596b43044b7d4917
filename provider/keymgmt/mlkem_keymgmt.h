#pragma once
// Key management of the ML-KEM kind: its part layout and the functions the
// keymgmt table generator takes under the prefix vorn_mlkem (creation,
// generation and parameters are shared with the hybrids: kem_key.h).
#include <openssl/core.h>

#include <cstddef>

#include "core/catalogue.h"
#include "core/visibility.h"
#include "keymgmt/key.h"

namespace vorn::prov {

// Public key, FIPS 203 decapsulation key (which embeds the public key) and
// the 64-byte seed d || z, all sized by the level's library descriptor.
extern const KindLayout kMlkemLayout;

// Offset of the encapsulation key inside the decapsulation key: after the
// 384k bytes of the secret vector, before H(ek) and z.
inline size_t mlkem_embedded_pub_offset(const VORN_KEY* key) noexcept { return key->priv.size - key->pub.size - 64; }

// Encapsulates to `pub` and decapsulates with `priv`: the secrets agree only
// when the two belong together.
// The coins come from `libctx`.
bool mlkem_pairwise(OSSL_LIB_CTX* libctx, const VORN_KEM* kem, const unsigned char* pub,
                    const unsigned char* priv) noexcept;
// The FIPS 203 checks of an ML-KEM key pair: the public key's modulus check,
// the private key's hash and modulus checks, and the pairwise test.
bool mlkem_pair_valid(OSSL_LIB_CTX* libctx, const VORN_KEM* kem, const unsigned char* pub,
                      const unsigned char* priv) noexcept;

// Remakes key->kem_expanded from the ML-KEM parts (the derive step of both
// KEM kinds); false only when memory runs out.
bool mlkem_expand(VORN_KEY* key) noexcept;

}  // namespace vorn::prov

extern "C" {
int vorn_mlkem_import(void* key, int selection, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_mlkem_import_types(int selection);
int vorn_mlkem_export(void* key, int selection, OSSL_CALLBACK* cb, void* cbarg);
const OSSL_PARAM* vorn_mlkem_export_types(int selection);
VORN_PROV_API int vorn_key_fromdata(VORN_KEY* key, const OSSL_PARAM params[]);
}
