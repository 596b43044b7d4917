#pragma once
// Makes OpenSSL's RAND_bytes fail while the guard lives, so tests can show
// that every random draw is checked. The legacy method hook is the one
// public switch that reaches RAND_bytes without a provider of our own.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/err.h>
#include <openssl/rand.h>

namespace vorn::test {

class RandFailure {
 public:
  RandFailure() {
    prev_ = RAND_get_rand_method();
    RAND_set_rand_method(&failing_);
  }
  ~RandFailure() {
    RAND_set_rand_method(prev_);
    ERR_clear_error();
  }
  RandFailure(const RandFailure&) = delete;
  RandFailure& operator=(const RandFailure&) = delete;

 private:
  static int fail_bytes(unsigned char*, int) { return 0; }
  static int status() { return 0; }
  static inline const RAND_METHOD failing_ = {nullptr, fail_bytes, nullptr, nullptr, fail_bytes, status};
  const RAND_METHOD* prev_;
};

}  // namespace vorn::test
