#pragma once
// The result codes of the library's families, one table per family: each
// row pairs a code's public name (vorn/kem.h, vorn/mldsa.h, vorn/slhdsa.h)
// with its text. The get_error_string functions read these tables and
// nothing else, so a code without a text cannot be added by accident.
#include <cstddef>

#include "vorn/config.h"
#include "vorn/kem.h"
#include "vorn/keys.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace vorn::api {

// The KEM family reports a NULL argument as an invalid argument, as it
// always has (its callers test for that number), although it also defines a
// null-pointer code that the other families use.
inline constexpr int kKemNullArgument = VORN_KEM_ERROR_INVALID_ARGUMENT;

struct ResultText {
  int code;
  const char* text;
};

inline constexpr ResultText kKemResults[] = {
    {VORN_KEM_SUCCESS, "Success"},
    {VORN_KEM_ERROR_GENERAL, "General error"},
    {VORN_KEM_ERROR_INVALID_ARGUMENT, "Invalid argument"},
    {VORN_KEM_ERROR_NULL_POINTER, "Null pointer error"},
    {VORN_KEM_ERROR_MEMORY, "Memory allocation error"},
    {VORN_KEM_ERROR_RNG, "Random number generation error"},
    {VORN_KEM_ERROR_VERIFICATION, "Verification failed"},
    {VORN_KEM_ERROR_DECODING, "Decoding error"},
    {VORN_KEM_ERROR_NOT_IMPLEMENTED, "Not implemented"},
    {VORN_KEM_ERROR_ENGINE, "Cryptographic operation failed"},
    // The family's configuration files and key encodings share their codes
    // with the other families (vorn/config.h, vorn/keys.h).
    {VORN_CONFIG_ERROR_FILE_IO, "File I/O error"},
    {VORN_CONFIG_ERROR_MEMORY, "Memory error"},
    {VORN_KEYS_ERROR_BUFFER_TOO_SMALL, "Buffer too small"},
};

// ML-DSA and SLH-DSA share their codes and texts.
inline constexpr ResultText kSignatureResults[] = {
    {VORN_MLDSA_SUCCESS, "Success"},
    {VORN_MLDSA_ERROR_GENERIC, "Generic error"},
    {VORN_MLDSA_ERROR_INVALID_ARGUMENT, "Invalid argument"},
    {VORN_MLDSA_ERROR_NULL_POINTER, "Null pointer"},
    {VORN_MLDSA_ERROR_MEMORY_ALLOCATION, "Memory allocation failed"},
    {VORN_MLDSA_ERROR_RNG_FAILURE, "RNG failure"},
    {VORN_MLDSA_ERROR_VERIFICATION_FAILED, "Verification failed"},
    {VORN_MLDSA_ERROR_DECODING_FAILED, "Decoding failed"},
    {VORN_MLDSA_ERROR_NOT_IMPLEMENTED, "Not implemented"},
    {VORN_MLDSA_ERROR_CRYPTO_FAILURE, "Cryptographic operation failed"},
    {VORN_MLDSA_ERROR_FILE_IO, "File I/O error"},
    {VORN_MLDSA_ERROR_MEMORY, "Memory error"},
    {VORN_MLDSA_ERROR_ENCODING_FAILED, "Encoding failed"},
    {VORN_MLDSA_ERROR_BUFFER_TOO_SMALL, "Buffer too small"},
    {VORN_MLDSA_ERROR_INVALID_SIGNATURE, "Invalid signature"},
};

// The configuration and key codes each family returns stand for the same
// thing in its own table.
static_assert(VORN_CONFIG_ERROR_INVALID == VORN_KEM_ERROR_INVALID_ARGUMENT &&
              VORN_CONFIG_ERROR_NULL_POINTER == VORN_KEM_ERROR_NULL_POINTER &&
              VORN_KEYS_ERROR_INVALID_ARGUMENT == VORN_KEM_ERROR_INVALID_ARGUMENT &&
              VORN_KEYS_ERROR_NULL_POINTER == VORN_KEM_ERROR_NULL_POINTER &&
              VORN_KEYS_ERROR_DECODING == VORN_KEM_ERROR_DECODING);
static_assert(VORN_CONFIG_ERROR_INVALID == VORN_MLDSA_ERROR_INVALID_ARGUMENT &&
              VORN_CONFIG_ERROR_NULL_POINTER == VORN_MLDSA_ERROR_NULL_POINTER &&
              VORN_CONFIG_ERROR_FILE_IO == VORN_MLDSA_ERROR_FILE_IO &&
              VORN_CONFIG_ERROR_MEMORY == VORN_MLDSA_ERROR_MEMORY &&
              VORN_KEYS_ERROR_DECODING == VORN_MLDSA_ERROR_DECODING_FAILED &&
              VORN_KEYS_ERROR_BUFFER_TOO_SMALL == VORN_MLDSA_ERROR_BUFFER_TOO_SMALL);

// The SLH-DSA names must stand for the same numbers as the ML-DSA ones.
static_assert(VORN_SLHDSA_SUCCESS == VORN_MLDSA_SUCCESS && VORN_SLHDSA_ERROR_GENERIC == VORN_MLDSA_ERROR_GENERIC &&
              VORN_SLHDSA_ERROR_INVALID_ARGUMENT == VORN_MLDSA_ERROR_INVALID_ARGUMENT &&
              VORN_SLHDSA_ERROR_NULL_POINTER == VORN_MLDSA_ERROR_NULL_POINTER &&
              VORN_SLHDSA_ERROR_MEMORY_ALLOCATION == VORN_MLDSA_ERROR_MEMORY_ALLOCATION &&
              VORN_SLHDSA_ERROR_RNG_FAILURE == VORN_MLDSA_ERROR_RNG_FAILURE &&
              VORN_SLHDSA_ERROR_VERIFICATION_FAILED == VORN_MLDSA_ERROR_VERIFICATION_FAILED &&
              VORN_SLHDSA_ERROR_DECODING_FAILED == VORN_MLDSA_ERROR_DECODING_FAILED &&
              VORN_SLHDSA_ERROR_NOT_IMPLEMENTED == VORN_MLDSA_ERROR_NOT_IMPLEMENTED &&
              VORN_SLHDSA_ERROR_CRYPTO_FAILURE == VORN_MLDSA_ERROR_CRYPTO_FAILURE &&
              VORN_SLHDSA_ERROR_FILE_IO == VORN_MLDSA_ERROR_FILE_IO &&
              VORN_SLHDSA_ERROR_MEMORY == VORN_MLDSA_ERROR_MEMORY &&
              VORN_SLHDSA_ERROR_ENCODING_FAILED == VORN_MLDSA_ERROR_ENCODING_FAILED &&
              VORN_SLHDSA_ERROR_BUFFER_TOO_SMALL == VORN_MLDSA_ERROR_BUFFER_TOO_SMALL &&
              VORN_SLHDSA_ERROR_INVALID_SIGNATURE == VORN_MLDSA_ERROR_INVALID_SIGNATURE);

// The text of `code` in `table`; "Unknown error" for a code it lacks.
template <size_t N>
constexpr const char* result_text(const ResultText (&table)[N], int code) noexcept {
  for (const ResultText& r : table)
    if (r.code == code) return r.text;
  return "Unknown error";
}

// Each code once in its table, so the lookup's answer does not depend on
// the order of the rows.
template <size_t N>
constexpr bool codes_unique(const ResultText (&table)[N]) {
  for (size_t i = 0; i < N; i++)
    for (size_t j = i + 1; j < N; j++)
      if (table[i].code == table[j].code) return false;
  return true;
}
static_assert(codes_unique(kKemResults) && codes_unique(kSignatureResults));

}  // namespace vorn::api
