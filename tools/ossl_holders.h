#pragma once
// Owning holders for the OpenSSL objects the tool's commands and benchmarks use.
#include <openssl/evp.h>

#include <memory>

namespace vorn::tools {

template <auto Fn>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Fn(p);
  }
};

using Ctx = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using SigAlg = std::unique_ptr<EVP_SIGNATURE, FreeWith<EVP_SIGNATURE_free>>;
using LibCtx = std::unique_ptr<OSSL_LIB_CTX, FreeWith<OSSL_LIB_CTX_free>>;

}  // namespace vorn::tools
