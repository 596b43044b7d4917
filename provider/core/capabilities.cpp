// TLS groups and signature algorithms as constant data made from the
// catalogue, and the capability walk over them. A row is handed out only while the provider registers
// what it needs, so that the TLS stack never negotiates a group or
// signature algorithm that would then fail here.
#include "core/capabilities.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/algorithms.h"
#include "core/catalogue.h"

namespace vorn::prov {

namespace {

// The numbers of one group and of one signature algorithm; the parameter
// arrays point into them.
struct TlsGroupNumbers {
  // The parameters built below hold the addresses and sizes of these fields, so a field's width
  // and signedness must fit the helper that wraps it: uint32 for id and sec_bits, int32 for the
  // rest.
  uint32_t id;
  uint32_t sec_bits;
  // A maximum of 0 means no upper limit to OpenSSL. The DTLS bounds are wire versions, which count
  // down as the protocol gets newer: 0xFEFC is DTLS 1.3 and 0xFEFD is DTLS 1.2.
  int32_t min_tls, max_tls, min_dtls, max_dtls;
  // 1 tells the TLS stack to use the group by encapsulation and decapsulation instead of key
  // exchange.
  int32_t is_kem;
};
struct TlsSigalgNumbers {
  uint32_t code_point;
  uint32_t sec_bits;
  int32_t min_tls, max_tls, min_dtls, max_dtls;
};
struct TlsGroup {
  const char* name;
  TlsGroupNumbers n;
};
struct TlsSigalg {
  const char* name;
  const char* oid;
  TlsSigalgNumbers n;
};

constexpr int32_t kTls13 = 0x0304;
// DTLS 1.3: these groups and algorithms are defined for it, never for DTLS 1.2.
constexpr int32_t kDtls13 = 0xFEFC;

// Turns group(0xFF01, 128) into {0xFF01, 128, 0x0304, 0, 0xFEFC, 0, 1}: TLS 1.3 or DTLS 1.3 and
// later, used as a KEM.
constexpr TlsGroupNumbers group(uint32_t id, uint32_t bits) { return {id, bits, kTls13, 0, kDtls13, 0, 1}; }
constexpr TlsSigalgNumbers sigalg(uint32_t cp, uint32_t bits) { return {cp, bits, kTls13, 0, kDtls13, 0}; }

// Both tables are made from the catalogue rows: a group per KEM row, the
// pure ML-KEM groups first and then the hybrids in key-management order; a
// signature algorithm per signature row, by code point (0xFF0F is left
// free). The OID is the row's own, not an override's.
constexpr auto tls_groups() {
  std::array<TlsGroup, count_kind(is_kem_kind)> out{};
  size_t n = 0;
  for (const KeyType& kt : kKeyTypes)
    if (is_kem_kind(kt.kind))
      out[n++] = {kt.name, group(static_cast<uint32_t>(kt.tls_id), static_cast<uint32_t>(kt.security_bits))};
  return out;
}

constexpr auto tls_sigalgs() {
  std::array<TlsSigalg, count_kind(is_signature_kind)> out{};
  size_t n = 0;
  for (size_t row : signature_rows_by_code_point()) {
    const KeyType& kt = kKeyTypes[row];
    out[n++] = {kt.name, kt.oid, sigalg(static_cast<uint32_t>(kt.tls_id), static_cast<uint32_t>(kt.security_bits))};
  }
  return out;
}

constexpr auto kTlsGroups = tls_groups();
constexpr auto kTlsSigalgs = tls_sigalgs();

// Strings carry their terminating zero in the data size.
constexpr OSSL_PARAM utf8(const char* key, const char* s) {
  // The cast only fits OSSL_PARAM's non-const pointer; the text is a literal and must not be
  // written through it. "ML-KEM-512" has 10 characters and so a data size of 11.
  return {key, OSSL_PARAM_UTF8_STRING, const_cast<char*>(s), std::char_traits<char>::length(s) + 1,
          OSSL_PARAM_UNMODIFIED};
}
// Takes v by reference because its address goes into the parameter: v must live as long as the
// table does, so an argument that is a temporary or a local would not do.
constexpr OSSL_PARAM uint32(const char* key, const uint32_t& v) {
  return {key, OSSL_PARAM_UNSIGNED_INTEGER, const_cast<uint32_t*>(&v), sizeof v, OSSL_PARAM_UNMODIFIED};
}
constexpr OSSL_PARAM int32(const char* key, const int32_t& v) {
  return {key, OSSL_PARAM_INTEGER, const_cast<int32_t*>(&v), sizeof v, OSSL_PARAM_UNMODIFIED};
}
// A null key is what ends an OSSL_PARAM array for its readers.
constexpr OSSL_PARAM kEnd = {nullptr, 0, nullptr, 0, 0};

constexpr auto group_params() {
  std::array<std::array<OSSL_PARAM, 11>, kTlsGroups.size()> out{};
  for (size_t i = 0; i < out.size(); i++) {
    const TlsGroup& g = kTlsGroups[i];
    out[i] = {utf8(OSSL_CAPABILITY_TLS_GROUP_NAME, g.name),
              utf8(OSSL_CAPABILITY_TLS_GROUP_NAME_INTERNAL, g.name),
              utf8(OSSL_CAPABILITY_TLS_GROUP_ALG, g.name),
              uint32(OSSL_CAPABILITY_TLS_GROUP_ID, g.n.id),
              uint32(OSSL_CAPABILITY_TLS_GROUP_SECURITY_BITS, g.n.sec_bits),
              int32(OSSL_CAPABILITY_TLS_GROUP_MIN_TLS, g.n.min_tls),
              int32(OSSL_CAPABILITY_TLS_GROUP_MAX_TLS, g.n.max_tls),
              int32(OSSL_CAPABILITY_TLS_GROUP_MIN_DTLS, g.n.min_dtls),
              int32(OSSL_CAPABILITY_TLS_GROUP_MAX_DTLS, g.n.max_dtls),
              int32(OSSL_CAPABILITY_TLS_GROUP_IS_KEM, g.n.is_kem),
              kEnd};
  }
  return out;
}

// No hash name: TLS signs the whole message with these algorithms.
constexpr auto sigalg_params() {
  std::array<std::array<OSSL_PARAM, 14>, kTlsSigalgs.size()> out{};
  for (size_t i = 0; i < out.size(); i++) {
    const TlsSigalg& s = kTlsSigalgs[i];
    out[i] = {utf8(OSSL_CAPABILITY_TLS_SIGALG_IANA_NAME, s.name),
              utf8(OSSL_CAPABILITY_TLS_SIGALG_NAME, s.name),
              utf8(OSSL_CAPABILITY_TLS_SIGALG_OID, s.oid),
              uint32(OSSL_CAPABILITY_TLS_SIGALG_CODE_POINT, s.n.code_point),
              uint32(OSSL_CAPABILITY_TLS_SIGALG_SECURITY_BITS, s.n.sec_bits),
              int32(OSSL_CAPABILITY_TLS_SIGALG_MIN_TLS, s.n.min_tls),
              int32(OSSL_CAPABILITY_TLS_SIGALG_MAX_TLS, s.n.max_tls),
              int32(OSSL_CAPABILITY_TLS_SIGALG_MIN_DTLS, s.n.min_dtls),
              int32(OSSL_CAPABILITY_TLS_SIGALG_MAX_DTLS, s.n.max_dtls),
              utf8(OSSL_CAPABILITY_TLS_SIGALG_SIG_NAME, s.name),
              utf8(OSSL_CAPABILITY_TLS_SIGALG_SIG_OID, s.oid),
              utf8(OSSL_CAPABILITY_TLS_SIGALG_KEYTYPE, s.name),
              utf8(OSSL_CAPABILITY_TLS_SIGALG_KEYTYPE_OID, s.oid),
              kEnd};
  }
  return out;
}

// Both tables are built at compile time, so they need no start-up code or lock before a capability
// query, and row i here belongs to row i of kTlsGroups or kTlsSigalgs.
constinit const auto kGroupParams = group_params();
constinit const auto kSigalgParams = sigalg_params();

// One name of an algorithm row ("A:B:C") equal to `name`, ignoring case as
// OpenSSL does.
bool row_has_name(const char* names, const char* name) {
  const size_t len = std::strlen(name);
  for (const char* p = names; p != nullptr && *p != '\0';) {
    const char* end = std::strchr(p, ':');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    // Comparing lengths first keeps a prefix from matching: in "A:BC", the name "B" has length 1
    // and the part "BC" length 2.
    if (n == len && OPENSSL_strncasecmp(p, name, n) == 0) return true;
    p = end != nullptr ? end + 1 : nullptr;
  }
  return false;
}

}  // namespace

bool registered(int operation_id, const char* name) noexcept {
  const OSSL_ALGORITHM* table = nullptr;
  switch (operation_id) {
    case OSSL_OP_KEYMGMT: table = keymgmt_algorithms(); break;
    case OSSL_OP_KEM: table = kem_algorithms(); break;
    case OSSL_OP_SIGNATURE: table = signature_algorithms(); break;
    default: return false;
  }
  // The row with null names ends the table; a null table counts as empty.
  for (const OSSL_ALGORITHM* a = table; a != nullptr && a->algorithm_names != nullptr; a++)
    if (row_has_name(a->algorithm_names, name)) return true;
  return false;
}

int tls_capabilities(const char* capability, OSSL_CALLBACK* cb, void* arg, OfferedFn offered) noexcept {
  if (capability == nullptr || cb == nullptr) return 0;
  if (OPENSSL_strcasecmp(capability, "TLS-GROUP") == 0) {
    for (size_t i = 0; i < kTlsGroups.size(); i++) {
      const char* name = kTlsGroups[i].name;
      if (!offered(OSSL_OP_KEYMGMT, name) || !offered(OSSL_OP_KEM, name)) continue;
      if (!cb(kGroupParams[i].data(), arg)) return 0;
    }
    return 1;
  }
  if (OPENSSL_strcasecmp(capability, "TLS-SIGALG") == 0) {
    for (size_t i = 0; i < kTlsSigalgs.size(); i++) {
      const char* name = kTlsSigalgs[i].name;
      if (!offered(OSSL_OP_KEYMGMT, name) || !offered(OSSL_OP_SIGNATURE, name)) continue;
      if (!cb(kSigalgParams[i].data(), arg)) return 0;
    }
    return 1;
  }
  return 0;
}

}  // namespace vorn::prov

// The provider context goes unused, because the answer comes from the algorithm tables that
// `registered` searches and not from the provider instance.
extern "C" int vorn_provider_get_capabilities(void*, const char* capability, OSSL_CALLBACK* cb, void* arg) {
  return vorn::prov::tls_capabilities(capability, cb, arg, vorn::prov::registered);
}
