/*
 * Setters and readers for a caller's OSSL_PARAM array, each starting with a lookup by name. A
 * setter treats a missing name as success, so false means that a requested value could not be
 * written. The readers hand back pointers into the caller's parameters instead of copies, so
 * results live no longer than those do. take_properties builds on get_utf8 and keeps its own copy.
 */
#include "core/params.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "core/errors.h"

namespace vorn::prov {

bool set_int_if(OSSL_PARAM params[], const char* name, int value) noexcept {
  OSSL_PARAM* p = OSSL_PARAM_locate(params, name);
  return p == nullptr || OSSL_PARAM_set_int(p, value);
}

bool set_size_if(OSSL_PARAM params[], const char* name, size_t value) noexcept {
  OSSL_PARAM* p = OSSL_PARAM_locate(params, name);
  return p == nullptr || OSSL_PARAM_set_size_t(p, value);
}

bool set_octets_if(OSSL_PARAM params[], const char* name, const unsigned char* data, size_t len,
                   bool present) noexcept {
  OSSL_PARAM* p = OSSL_PARAM_locate(params, name);
  // If the parameter has no buffer, OpenSSL only records len as the size needed and succeeds; a
  // buffer shorter than len fails.
  return p == nullptr || !present || OSSL_PARAM_set_octet_string(p, data, len);
}

Read get_octets(const OSSL_PARAM params[], const char* name, OctetsIn* out) noexcept {
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, name);
  if (p == nullptr) return Read::Absent;
  const void* data = nullptr;
  size_t len = 0;
  if (!OSSL_PARAM_get_octet_string_ptr(p, &data, &len)) return Read::Malformed;
  // OpenSSL hands such a parameter over as it came: a length with no bytes
  // behind it must never be read.
  if (data == nullptr && len != 0) {
    raise_detail(VORN_R_INVALID_PARAMETER, __FILE__, __LINE__, "get_octets", "parameter \"%s\" has %zu bytes but no data",
                 name, len);
    return Read::Malformed;
  }
  // An empty value still gets a readable address.
  static const unsigned char kEmpty[1] = {0};
  *out = {data != nullptr ? static_cast<const unsigned char*>(data) : kEmpty, len};
  return Read::Ok;
}

Read get_utf8(const OSSL_PARAM params[], const char* name, const char** out) noexcept {
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, name);
  if (p == nullptr) return Read::Absent;
  // Ok does not promise a non-null string, so callers check *out as well.
  return OSSL_PARAM_get_utf8_string_ptr(p, out) ? Read::Ok : Read::Malformed;
}

bool take_properties(const OSSL_PARAM params[], char** propq) noexcept {
  const char* props = nullptr;
  switch (get_utf8(params, OSSL_PKEY_PARAM_PROPERTIES, &props)) {
    case Read::Absent: return true;
    case Read::Malformed: return false;
    case Read::Ok: break;
  }
  char* copy = nullptr;
  // Copying before the free below means a failed allocation leaves the old *propq in place and
  // still owned by the caller.
  if (props != nullptr && (copy = OPENSSL_strdup(props)) == nullptr) return false;
  OPENSSL_free(*propq);
  *propq = copy;
  return true;
}

}  // namespace vorn::prov
