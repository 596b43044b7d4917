/*
 * Turns a result code into a fixed English text by negating it and indexing a static table.
 */
#include "api/sig_errors.h"

namespace vorn::api {

const char* signature_error_string(int code) noexcept {
  static const char* const kMessages[] = {
      "Success",
      "Generic error",
      "Invalid argument",
      "Null pointer",
      "Memory allocation failed",
      "RNG failure",
      "Verification failed",
      "Decoding failed",
      "Not implemented",
      "Cryptographic operation failed",
      "File I/O error",
      "Memory error",
      "Encoding failed",
      "Buffer too small",
      "Invalid signature",
  };
  // Tested before the negation, so INT_MIN is never negated; -14 picks entry 14, the last.
  if (code > 0 || code < -14) return "Unknown error";
  return kMessages[-code];
}

}  // namespace vorn::api
