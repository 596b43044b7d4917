#pragma once
// Reason codes of the provider and the one way errors are raised.
#include <openssl/core.h>
#include <openssl/err.h>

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

// The error library of the process: taken and its strings loaded by the
// first provider initialisation, then kept for the life of the process.
// Later initialisations (in any thread, after any number of unloads) reuse
// it. Returns false when no library number could be had.
bool error_library_init() noexcept;
int error_library() noexcept;

// Puts one error on libcrypto's queue: the provider's library, `reason`, and
// the source position with the name of the failing provider function.
void raise(int reason, const char* file, int line, const char* func) noexcept;
// The same with a printf-style text that says what was refused.
void raise_detail(int reason, const char* file, int line, const char* func, const char* fmt, ...) noexcept
    __attribute__((format(printf, 5, 6)));

// Errors raised while one is alive are dropped when it ends; those already on
// the thread's queue are kept. For lookups whose failures are answers, not
// errors. (Marks cannot do this: libcrypto's own mark and pop inside such a
// call can take away the caller's mark, and the pop then empties the queue.)
class QuietErrors {
 public:
  QuietErrors() noexcept;
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  ERR_STATE* saved_;
};

}  // namespace vorn::prov

#define VORN_RAISE(reason, func) ::vorn::prov::raise((reason), __FILE__, __LINE__, (func))
