#pragma once
// Composite signature test helpers: keys generated once per test binary
// (RSA-4096 is slow), the layouts split as published, and each half checked
// on its own by an independent implementation.
#include <openssl/evp.h>

#include <optional>
#include <string>

#include "provider_env.h"

namespace vorn::provtest {

// What the tests expect of a composite row, written out rather than read
// from the provider.
struct CompositeCase {
  const char* name;
  const char* mldsa;   // the library's set
  const char* digest;  // of the classical signature
  int rsa_bits;        // 0: ECDSA
  bool pss;
  const char* curve;  // OpenSSL group name, NULL for RSA
  size_t mldsa_pub, mldsa_priv, mldsa_sig;
};
const std::vector<CompositeCase>& composite_cases();
const CompositeCase& composite_case(const std::string& name);
inline void PrintTo(const CompositeCase& c, std::ostream* os) { *os << c.name; }

// One generated key per row and library context, made on first use.
EVP_PKEY* composite_key(OSSL_LIB_CTX* lib, const char* name);

// be32(n) || first (n bytes) || rest.
struct Split {
  Bytes first, rest;
};
std::optional<Split> split(const Bytes& b);
Bytes join(const Bytes& first, const Bytes& rest);

// The classical public key of a composite "pub" as OpenSSL's default
// provider reads it.
PkeyPtr classical_public(OSSL_LIB_CTX* lib, const CompositeCase& c, const Bytes& classical);

// The classical part of a signature checked by the default provider under
// the classical key alone: the row's digest and padding, or those given.
bool classical_verifies(OSSL_LIB_CTX* lib, const CompositeCase& c, EVP_PKEY* classical, const Bytes& msg,
                        const Bytes& sig, const char* digest = nullptr, int padding = -1, int saltlen = -2);

// The ML-DSA part checked by the library under the ML-DSA public key alone.
bool mldsa_verifies(const CompositeCase& c, const Bytes& pub, const Bytes& msg, const Bytes& sig);

}  // namespace vorn::provtest
