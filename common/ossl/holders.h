#pragma once
// Owning holders for OpenSSL objects and secret bytes, shared by the
// provider, the command-line tool and the tests, so that every early return
// frees what was made so far and no deleter is written twice.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace vorn::ossl {

// Frees with the given OpenSSL function.
template <auto Fn>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Fn(p);
  }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;
using SignaturePtr = std::unique_ptr<EVP_SIGNATURE, FreeWith<EVP_SIGNATURE_free>>;
using MdPtr = std::unique_ptr<EVP_MD, FreeWith<EVP_MD_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;
using LibCtxPtr = std::unique_ptr<OSSL_LIB_CTX, FreeWith<OSSL_LIB_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, FreeWith<BIO_free>>;
using BioMethodPtr = std::unique_ptr<BIO_METHOD, FreeWith<BIO_meth_free>>;

// Memory from OPENSSL_malloc.
struct OpensslFree {
  void operator()(void* p) const noexcept { OPENSSL_free(p); }
};
template <class T>
using OsslPtr = std::unique_ptr<T, OpensslFree>;

// Bytes on OpenSSL's secure heap, wiped when released. The secure heap
// falls back to the ordinary heap when the application has not set one up;
// the wipe happens either way.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(size_t n) noexcept
      : p_(static_cast<unsigned char*>(OPENSSL_secure_zalloc(n))), n_(p_ ? n : 0) {}
  SecureBytes(const SecureBytes&) = delete;
  SecureBytes& operator=(const SecureBytes&) = delete;
  SecureBytes(SecureBytes&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  SecureBytes& operator=(SecureBytes&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  ~SecureBytes() { reset(); }

  void reset() noexcept {
    if (p_ != nullptr) OPENSSL_secure_clear_free(p_, n_);
    p_ = nullptr;
    n_ = 0;
  }
  // Hands the buffer to a C record that frees it with OPENSSL_secure_clear_free.
  unsigned char* release() noexcept {
    n_ = 0;
    return std::exchange(p_, nullptr);
  }
  unsigned char* data() const noexcept { return p_; }
  size_t size() const noexcept { return n_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  unsigned char* p_ = nullptr;
  size_t n_ = 0;
};

// A few secret bytes on the stack (coins, a seed), wiped when they go.
template <size_t N>
struct WipedArray {
  unsigned char bytes[N] = {};
  WipedArray() = default;
  WipedArray(const WipedArray&) = delete;
  WipedArray& operator=(const WipedArray&) = delete;
  ~WipedArray() { OPENSSL_cleanse(bytes, N); }
  static constexpr size_t size() noexcept { return N; }
};

}  // namespace vorn::ossl
