#pragma once
// Signing helpers for the signature tests: every entry point of the EVP
// signature API, with the signature parameters as one small record.
#include <openssl/evp.h>

#include <optional>
#include <vector>

#include "provider_env.h"

namespace vorn::provtest {

struct SigOpts {
  std::optional<Bytes> context;
  int deterministic = -1;  // -1: not set
  std::optional<Bytes> entropy;
  int encoding = -1;
  int mu = -1;
};

// The EVP entry point a signature goes through.
enum class Path {
  Oneshot,        // EVP_PKEY_sign_message_init + EVP_PKEY_sign / verify
  Message,        // EVP_PKEY_sign_message_update / final, in chunks
  Digest,         // EVP_DigestSign / EVP_DigestVerify one-shot
  DigestStream,   // EVP_DigestSignUpdate / Final, in chunks
  Plain,          // EVP_PKEY_sign_init_ex2 + EVP_PKEY_sign
};
const char* path_name(Path p);

std::vector<OSSL_PARAM> sig_params(const SigOpts& o);

// `props` picks the provider of the signature algorithm (the key's own for
// the digest paths).
std::optional<Bytes> sign(OSSL_LIB_CTX* lib, EVP_PKEY* key, const char* props, const Bytes& msg,
                          const SigOpts& o = {}, Path path = Path::Oneshot);
// 1 verified, 0 refused, -1 the call could not be set up.
int verify(OSSL_LIB_CTX* lib, EVP_PKEY* key, const char* props, const Bytes& msg, const Bytes& sig,
           const SigOpts& o = {}, Path path = Path::Oneshot);

// Key generation with a "seed" keygen parameter.
PkeyPtr generate_seeded(OSSL_LIB_CTX* lib, const char* alg, const char* props, const Bytes& seed);

// The FIPS 204 mu of a message for a public key: SHAKE256(SHAKE256(pk, 64)
// || 0x00 || len(ctx) || ctx || msg, 64).
Bytes mldsa_mu(const Bytes& pub, const Bytes& ctx, const Bytes& msg);

}  // namespace vorn::provtest
