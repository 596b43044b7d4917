#pragma once
// Sections of `vorn-pqc speed provider` kept in files of their own.
#include <openssl/types.h>

#include <string>

namespace vorn::tools {

struct ProviderSpeedOptions {
  double seconds;
  int rounds;
  long count;         // > 0: fixed op count instead of a time
  std::string side;   // "", "vorn" or "default"
  std::string alg;    // "" or one algorithm name
  std::string flow;   // "" or one flow name
};

// ML-DSA and SLH-DSA signing and verification through EVP, vornprovider
// beside the default provider in `lib`. Returns 0, or 1 when a side fails.
int speed_provider_signatures(OSSL_LIB_CTX* lib, const ProviderSpeedOptions& o);

}  // namespace vorn::tools
