#pragma once
// Test helpers for vornprovider: a library context with the module loaded by
// path (and OpenSSL's default provider beside it), and thin EVP wrappers.
// Everything goes through the public EVP API.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "ossl/holders.h"

namespace vorn::provtest {

using Bytes = std::vector<uint8_t>;

using ossl::FreeWith;
using ossl::LibCtxPtr;
using ossl::PkeyCtxPtr;
using ossl::PkeyPtr;

inline constexpr const char* kVorn = "provider=vornprovider";
inline constexpr const char* kDefault = "provider=default";

// A key type of the provider's catalogue: a new row joins every test
// that takes its rows from here.
using Row = vorn::prov::KeyType;
std::vector<const Row*> catalogue_rows(vorn::prov::Kind kind);
std::vector<const Row*> catalogue_rows();

// The ML-KEM rows with their sizes, as the library's descriptor gives them.
struct Level {
  const char* name;
  size_t pk, sk, ct;
  int bits;
  const Row* row;
};
const std::vector<Level>& mlkem_levels();
inline void PrintTo(const Level& lv, std::ostream* os) { *os << lv.name; }
// A gtest name for a row: "ML-KEM-768" -> "ML_KEM_768".
std::string test_name(const char* name);

// A library context with vornprovider (and optionally the default provider)
// loaded from the build tree.
class ProviderEnv {
 public:
  // With `default_first`, the default provider is loaded before vornprovider,
  // so that fetches without a provider property find OpenSSL's own
  // algorithms first (OpenSSL's hybrids fetch their ML-KEM half that way).
  explicit ProviderEnv(bool with_default = true, bool default_first = false);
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
  std::string data;  // the entry's text, where it has one
  // library:function:reason[:data], numbers where a name is unknown.
  std::string text() const;
};
std::vector<ErrorEntry> drain_errors();
// The queue as text, its entries' text() joined by `separator`; emptied.
std::string take_error_text(const char* separator);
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

// A key management's functions called directly, as OpenSSL's core calls
// them: for the selections EVP never passes (a private-only copy, ...).
struct RawKeymgmt {
  void* provctx = nullptr;
  OSSL_FUNC_keymgmt_new_fn* new_key = nullptr;
  OSSL_FUNC_keymgmt_free_fn* free_key = nullptr;
  OSSL_FUNC_keymgmt_import_fn* import = nullptr;
  OSSL_FUNC_keymgmt_dup_fn* dup = nullptr;
  OSSL_FUNC_keymgmt_has_fn* has = nullptr;
  OSSL_FUNC_keymgmt_get_params_fn* get_params = nullptr;
  OSSL_FUNC_keymgmt_set_params_fn* set_params = nullptr;
  bool ok() const { return new_key && free_key && import && dup && has && get_params && set_params; }
  // "pub"/"priv"/"seed" of raw key data, when present.
  std::optional<Bytes> octets(void* keydata, const char* name) const;
};
RawKeymgmt raw_keymgmt(OSSL_PROVIDER* prov, const char* name);

}  // namespace vorn::provtest
