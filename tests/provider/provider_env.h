#pragma once
// Test helpers for vornprovider: a library context with the module loaded by
// path (and OpenSSL's default provider beside it), and thin EVP wrappers.
// Everything goes through the public EVP API.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ossl/holders.h"

namespace vorn::provtest {

using Bytes = std::vector<uint8_t>;

using ossl::FreeWith;
using ossl::LibCtxPtr;
using ossl::PkeyCtxPtr;
using ossl::PkeyPtr;

inline constexpr const char* kVorn = "provider=vornprovider";
inline constexpr const char* kDefault = "provider=default";

// The ML-KEM levels with their sizes.
struct Level {
  const char* name;
  size_t pk, sk, ct;
  int bits;
};
inline constexpr Level kLevels[] = {
    {"ML-KEM-512", 800, 1632, 768, 128},
    {"ML-KEM-768", 1184, 2400, 1088, 192},
    {"ML-KEM-1024", 1568, 3168, 1568, 256},
};

// A library context with vornprovider (and optionally the default provider)
// loaded from the build tree.
class ProviderEnv {
 public:
  explicit ProviderEnv(bool with_default = true);
  ~ProviderEnv();
  ProviderEnv(const ProviderEnv&) = delete;
  ProviderEnv& operator=(const ProviderEnv&) = delete;

  bool ok() const { return vorn_ != nullptr && (!with_default_ || default_ != nullptr); }
  OSSL_LIB_CTX* libctx() const { return libctx_.get(); }
  OSSL_PROVIDER* vorn() const { return vorn_; }

 private:
  LibCtxPtr libctx_;
  OSSL_PROVIDER* vorn_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  bool with_default_;
};

// One error taken off the queue.
struct ErrorEntry {
  std::string lib;
  int reason;
  std::string reason_text;
  std::string func;
};
std::vector<ErrorEntry> drain_errors();
// The queue holds an error of vornprovider with this reason text (and,
// when given, raised by this function); the queue is emptied.
bool vorn_error_raised(const char* reason_text, const char* func = nullptr);

PkeyPtr generate(OSSL_LIB_CTX* libctx, const char* alg, const char* props);
// fromdata with the given parameters; NULL when the provider refuses.
PkeyPtr from_params(OSSL_LIB_CTX* libctx, const char* alg, const char* props, int selection,
                    const OSSL_PARAM* params);
PkeyPtr from_pub(OSSL_LIB_CTX* libctx, const char* alg, const char* props, const Bytes& pub);
PkeyPtr from_priv(OSSL_LIB_CTX* libctx, const char* alg, const char* props, const Bytes& priv);
std::optional<Bytes> octets(const EVP_PKEY* pkey, const char* param);

struct Encapsulation {
  Bytes ct, ss;
};
// Encapsulates to `pkey`; with a seed, "ikme" is set on the context first.
std::optional<Encapsulation> encapsulate(OSSL_LIB_CTX* libctx, EVP_PKEY* pkey, const char* props,
                                         const Bytes* ikme = nullptr);
std::optional<Bytes> decapsulate(OSSL_LIB_CTX* libctx, EVP_PKEY* pkey, const char* props, const Bytes& ct);

Bytes pattern(size_t n, uint8_t seed);

}  // namespace vorn::provtest
