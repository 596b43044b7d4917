#pragma once
// Parameter helpers shared by every key management and operation: setters
// that answer only what the caller asked for, and typed readers that tell
// an absent parameter from a malformed one.
#include <openssl/core.h>

#include <cstddef>

namespace vorn::prov {

// Each setter is a no-op (true) when the caller did not ask for `name`.
bool set_int_if(OSSL_PARAM params[], const char* name, int value) noexcept;
bool set_size_if(OSSL_PARAM params[], const char* name, size_t value) noexcept;
// Only when `present`: an absent part leaves the parameter untouched.
bool set_octets_if(OSSL_PARAM params[], const char* name, const unsigned char* data, size_t len,
                   bool present) noexcept;

// A parameter read in place.
struct OctetsIn {
  const unsigned char* data = nullptr;
  size_t len = 0;
};
enum class Read { Absent, Ok, Malformed };
Read get_octets(const OSSL_PARAM params[], const char* name, OctetsIn* out) noexcept;
Read get_utf8(const OSSL_PARAM params[], const char* name, const char** out) noexcept;

// "properties": replaces *propq with a copy of the string (NULL clears it).
// True when absent or taken.
bool take_properties(const OSSL_PARAM params[], char** propq) noexcept;

}  // namespace vorn::prov
