#pragma once
// Composite signature keys: an RSA or ECDSA key of OpenSSL's default
// provider beside an ML-DSA key of the library, one catalogue row each.
//
// Encodings (the product's own; no domain separation):
//   public   be32(L) || classical public (RSAPublicKey DER, or the
//            uncompressed EC point) || ML-DSA public key
//   private  be32(M) || classical private (RSAPrivateKey or ECPrivateKey
//            DER) || ML-DSA private key
// Import also takes the private encoding followed by the ML-DSA public key,
// and either encoding inside one DER OCTET STRING.
//
// The record's parts: `pub`/`priv` hold the ML-DSA key, `classical` the
// EVP_PKEY, `comp_pub`/`comp_priv` the encodings. A part is set only when it
// really came with the key, and the encodings are built whenever the parts
// change (generation, import, copy), never inside an operation that only
// reads the key, so keys can be shared between threads.
#include <openssl/core.h>

#include <cstddef>

#include "core/catalogue.h"
#include "keymgmt/key.h"

namespace vorn::prov {

extern const KindLayout kCompositeLayout;

// The classical half of a composite row.
bool composite_is_rsa(const KeyType& row) noexcept;
// The row's own digest for the classical signature: SHA-256, SHA-384 or
// SHA-512 by the ML-DSA set's security category.
const char* composite_digest(const VORN_KEY* key) noexcept;

// Classical keys in the forms of the encodings. The parsers refuse keys that
// do not fit the row (another modulus size, another curve, another type).
EVP_PKEY* composite_classical_public_from(const VORN_KEY* key, const unsigned char* in, size_t len) noexcept;
EVP_PKEY* composite_classical_private_from(const VORN_KEY* key, const unsigned char* in, size_t len) noexcept;
bool composite_classical_fits(const VORN_KEY* key, const EVP_PKEY* pkey) noexcept;

// Rebuilds comp_pub and comp_priv from the parts that are set (an encoding
// whose parts are not all there is cleared). False on failure.
bool composite_build_encodings(VORN_KEY* key) noexcept;

// Splits `in` as be32(n) || first || rest; false when the length field does
// not fit inside `in`.
bool composite_split(const unsigned char* in, size_t len, const unsigned char** first, size_t* first_len,
                     const unsigned char** rest, size_t* rest_len) noexcept;

}  // namespace vorn::prov

extern "C" {
VORN_KEY* vorn_composite_new(void* provctx, const vorn::prov::KeyType& row);
int vorn_composite_gen_set_params(void* genctx, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_composite_gen_settable_params(void* genctx, void* provctx);
void* vorn_composite_gen(void* genctx, OSSL_CALLBACK* cb, void* cbarg);
int vorn_composite_import(void* key, int selection, const OSSL_PARAM params[]);
}
