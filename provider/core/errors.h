#pragma once
// Reason codes of the provider and the one way errors are raised.
#include <openssl/core.h>

namespace vorn::prov {

enum Reason : int {
  VORN_R_INVALID_KEY = 1,
  VORN_R_INVALID_SIZE = 2,
  VORN_R_MALLOC_FAILURE = 3,
  VORN_R_MISSING_OID = 4,
  VORN_R_INVALID_ENCODING = 5,
  VORN_R_SIGNING_FAILED = 6,
  VORN_R_VERIFY_FAILED = 7,
  VORN_R_ENCAPS_FAILED = 8,
  VORN_R_DECAPS_FAILED = 9,
  VORN_R_INVALID_PARAMETER = 10,
  VORN_R_NO_PRIVATE_KEY = 11,
  VORN_R_NO_PUBLIC_KEY = 12,
  VORN_R_BUFFER_TOO_SMALL = 13,
  VORN_R_UNSUPPORTED = 14,
  VORN_R_CTX_CREATION_FAILED = 15,
  VORN_R_INTERNAL_ERROR = 16,
};

// The reason table handed to the core (ids 1..16, then a zero entry).
const OSSL_ITEM* reason_strings() noexcept;

// The error library is taken and its strings loaded when the first provider
// instance of the process starts, and the strings are unloaded when the last
// one ends (the module may be unloaded right after, taking the text with it).
bool error_library_acquire() noexcept;
void error_library_release() noexcept;
int error_library() noexcept;

// Puts one error on libcrypto's queue: the provider's library, `reason`, and
// the source position with the name of the failing provider function.
void raise(int reason, const char* file, int line, const char* func) noexcept;

}  // namespace vorn::prov

#define VORN_RAISE(reason, func) ::vorn::prov::raise((reason), __FILE__, __LINE__, (func))
