#pragma once
// OpenSSL EVP as the independent oracle for the hash tests.
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "common/hex.h"
#include "ossl/holders.h"

namespace vorn::test {

// Digest of msg under the OpenSSL name ("SHA2-256", "SHA3-512", "SHAKE-128", ...).
// outlen is the XOF output length and is ignored for fixed-length digests.
inline Bytes evp_hash(const char* name, const uint8_t* msg, size_t len, size_t outlen = 0) {
  ossl::MdPtr md(EVP_MD_fetch(nullptr, name, nullptr));
  ossl::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), msg, len) != 1) {
    return {};
  }
  const bool xof = (EVP_MD_get_flags(md.get()) & EVP_MD_FLAG_XOF) != 0;
  Bytes out(xof ? outlen : static_cast<size_t>(EVP_MD_get_size(md.get())));
  unsigned int n = 0;
  const int ok = xof ? EVP_DigestFinalXOF(ctx.get(), out.data(), out.size())
                     : EVP_DigestFinal_ex(ctx.get(), out.data(), &n);
  if (ok != 1) return {};
  return out;
}

inline Bytes evp_hash(const char* name, const Bytes& msg, size_t outlen = 0) {
  return evp_hash(name, msg.data(), msg.size(), outlen);
}

}  // namespace vorn::test
