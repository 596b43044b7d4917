#pragma once
// Finding vornprovider.so and loading it, beside OpenSSL's default
// provider, into a library context of its own: what every command that
// goes through OpenSSL starts with.
#include <openssl/provider.h>

#include <string>

#include "ossl/holders.h"

namespace vorn::tools {

// The directory holding vornprovider.so: `given` when not empty, else
// $OPENSSL_MODULES when it holds the module, else the module beside the
// tool (the build tree's provider/ or the install tree's ossl-modules).
// Empty when there is none; `tried` then lists where it looked.
std::string find_provider_dir(const std::string& given, std::string* tried = nullptr);

// "vornprovider.so not found (looked in ...)", for a find_provider_dir
// that found nothing.
std::string module_not_found(const std::string& tried);

// A library context with the default provider and vornprovider. The load
// order decides whose algorithm a fetch without a provider property finds
// (OpenSSL's hybrids fetch their ML-KEM half that way), so each command
// keeps the order it was measured or tested with. Unloads both, then frees
// the context.
class Providers {
 public:
  enum class First { kDefault, kVorn };
  enum class Status { kOk, kNoContext, kNotLoaded };

  Providers() = default;
  Providers(const Providers&) = delete;
  Providers& operator=(const Providers&) = delete;
  ~Providers();

  // A fresh context that loads modules from `dir`, and both providers in
  // it. kNotLoaded when either failed, with OpenSSL's reasons on its error
  // queue; vorn() and deflt() say which one loaded.
  Status load(const std::string& dir, First first = First::kDefault);
  // A fresh context with the default provider alone.
  Status load_default();

  OSSL_LIB_CTX* lib() const { return lib_.get(); }
  OSSL_PROVIDER* vorn() const { return vorn_; }
  OSSL_PROVIDER* deflt() const { return deflt_; }

 private:
  ossl::LibCtxPtr lib_;
  OSSL_PROVIDER* vorn_ = nullptr;
  OSSL_PROVIDER* deflt_ = nullptr;
  First first_ = First::kDefault;
};

}  // namespace vorn::tools
