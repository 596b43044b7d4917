#pragma once
// The classical half of two-part keys: an EVP_PKEY of OpenSSL's default
// provider (an EC curve, X25519/X448, or RSA), made, read and copied here
// only, in the fixed-length byte forms the composite encodings use.
#include <openssl/evp.h>
#include <openssl/types.h>

#include <cstddef>

#include "core/visibility.h"

namespace vorn::prov {

// Sizes of a classical algorithm in bytes (0 where it has no fixed size).
struct ClassicalInfo {
  int nid;
  const char* name;  // OpenSSL's key type ("EC", "X25519", ...)
  size_t pub;        // uncompressed point or raw RFC 7748 key
  size_t priv;       // big-endian scalar left-padded, or raw key
  size_t secret;     // Diffie-Hellman output
  bool raw;          // X25519/X448: raw key bytes, no curve parameters
};

inline constexpr const char* kClassicalProps = "provider=default";

// A fresh key pair of the curve or algorithm, or NULL.
EVP_PKEY* classical_generate(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci) noexcept;
// A public key from exactly ci.pub bytes. EC points must lie on the curve
// and not be the point at infinity. NULL otherwise.
EVP_PKEY* classical_public_from_bytes(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci, const unsigned char* in,
                                      size_t len) noexcept;
// A key pair from exactly ci.priv private bytes; the public half is
// computed from the private one. NULL otherwise.
EVP_PKEY* classical_private_from_bytes(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci, const unsigned char* in,
                                       size_t len) noexcept;
// The public key in its fixed-length form, into `out` of ci.pub bytes.
bool classical_public_bytes(const EVP_PKEY* pkey, const ClassicalInfo& ci, unsigned char* out) noexcept;
// The private key in its fixed-length form, into `out` of ci.priv bytes.
bool classical_private_bytes(const EVP_PKEY* pkey, const ClassicalInfo& ci, unsigned char* out) noexcept;
// A new key holding only the public half (and domain parameters) of `pkey`.
EVP_PKEY* classical_public_copy(OSSL_LIB_CTX* libctx, const EVP_PKEY* pkey) noexcept;

}  // namespace vorn::prov

extern "C" {
// The row of a classical NID, or NULL.
VORN_PROV_API const vorn::prov::ClassicalInfo* vorn_get_classical_info(int nid);
}
