// TLS groups and signature algorithms as constant data, and the capability
// walk over them. A row is handed out only while the provider registers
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

// The pure ML-KEM groups first, then the hybrids in key-management order.
constexpr TlsGroup kTlsGroups[16] = {
    {"ML-KEM-512", group(0xFF01, 128)},
    {"ML-KEM-768", group(0xFF02, 192)},
    {"ML-KEM-1024", group(0xFF03, 256)},
    {"p256_mlkem512", group(0x2F4B, 128)},
    {"x25519_mlkem512", group(0x2FB6, 128)},
    {"bp256_mlkem512", group(0xFF80, 128)},
    {"p384_mlkem768", group(0x2F4C, 192)},
    {"x25519_mlkem768", group(0x2FB5, 192)},
    {"x448_mlkem768", group(0x2FB7, 192)},
    {"bp384_mlkem768", group(0xFF81, 192)},
    {"X25519MLKEM768", group(0x11EC, 192)},
    {"SecP256r1MLKEM768", group(0x11EB, 192)},
    {"p521_mlkem1024", group(0x2F4D, 256)},
    {"bp512_mlkem1024", group(0xFF82, 256)},
    {"SecP384r1MLKEM1024", group(0x11ED, 256)},
    {"x448_mlkem1024", group(0x2FB8, 256)},
};

// By code point; 0xFF0F is left free.
constexpr TlsSigalg kTlsSigalgs[24] = {
    {"ML-DSA-44", "2.16.840.1.101.3.4.3.17", sigalg(0x0904, 128)},
    {"ML-DSA-65", "2.16.840.1.101.3.4.3.18", sigalg(0x0905, 192)},
    {"ML-DSA-87", "2.16.840.1.101.3.4.3.19", sigalg(0x0906, 256)},
    {"p256_mldsa44", "1.3.6.1.5.5.7.6.40", sigalg(0xFF06, 128)},
    {"rsa3072_mldsa65", "1.3.6.1.5.5.7.6.41", sigalg(0xFF07, 192)},
    {"p384_mldsa65", "1.3.6.1.5.5.7.6.46", sigalg(0xFF08, 192)},
    {"p521_mldsa87", "1.3.6.1.5.5.7.6.54", sigalg(0xFF09, 256)},
    {"rsa2048_mldsa44", "1.3.6.1.5.5.7.6.37", sigalg(0xFF0A, 128)},
    {"rsa2048_pkcs15_mldsa44", "1.3.6.1.5.5.7.6.38", sigalg(0xFF0B, 128)},
    {"rsa4096_mldsa65", "1.3.6.1.5.5.7.6.43", sigalg(0xFF0C, 192)},
    {"bp256_mldsa65", "1.3.6.1.5.5.7.6.47", sigalg(0xFF0D, 192)},
    {"bp384_mldsa87", "1.3.6.1.5.5.7.6.50", sigalg(0xFF0E, 256)},
    {"SLH-DSA-SHA2-128s", "2.16.840.1.101.3.4.3.20", sigalg(0xFF10, 128)},
    {"SLH-DSA-SHA2-128f", "2.16.840.1.101.3.4.3.21", sigalg(0xFF11, 128)},
    {"SLH-DSA-SHA2-192s", "2.16.840.1.101.3.4.3.22", sigalg(0xFF12, 192)},
    {"SLH-DSA-SHA2-192f", "2.16.840.1.101.3.4.3.23", sigalg(0xFF13, 192)},
    {"SLH-DSA-SHA2-256s", "2.16.840.1.101.3.4.3.24", sigalg(0xFF14, 256)},
    {"SLH-DSA-SHA2-256f", "2.16.840.1.101.3.4.3.25", sigalg(0xFF15, 256)},
    {"SLH-DSA-SHAKE-128s", "2.16.840.1.101.3.4.3.26", sigalg(0xFF16, 128)},
    {"SLH-DSA-SHAKE-128f", "2.16.840.1.101.3.4.3.27", sigalg(0xFF17, 128)},
    {"SLH-DSA-SHAKE-192s", "2.16.840.1.101.3.4.3.28", sigalg(0xFF18, 192)},
    {"SLH-DSA-SHAKE-192f", "2.16.840.1.101.3.4.3.29", sigalg(0xFF19, 192)},
    {"SLH-DSA-SHAKE-256s", "2.16.840.1.101.3.4.3.30", sigalg(0xFF1A, 256)},
    {"SLH-DSA-SHAKE-256f", "2.16.840.1.101.3.4.3.31", sigalg(0xFF1B, 256)},
};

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
  // Ten parameters and the end entry make 11; another parameter needs a larger inner array.
  std::array<std::array<OSSL_PARAM, 11>, std::size(kTlsGroups)> out{};
  for (size_t i = 0; i < out.size(); i++) {
    // A reference, not a copy: the addresses taken from g.n must be those of the static table.
    // With a local copy they would point at a dead object, and the constant initialisation of
    // kGroupParams would not compile.
    const TlsGroup& g = kTlsGroups[i];
    // The group's TLS name is also its algorithm name, so the TLS stack fetches key management and
    // KEM under the name that tls_capabilities checks.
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
  // Thirteen parameters and the end entry.
  std::array<std::array<OSSL_PARAM, 14>, std::size(kTlsSigalgs)> out{};
  for (size_t i = 0; i < out.size(); i++) {
    const TlsSigalg& s = kTlsSigalgs[i];
    // Signature and key type repeat the name and OID of the whole algorithm, so a composite such
    // as p256_mldsa44 is presented as one signature with one key type, not as two parts.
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
    for (size_t i = 0; i < std::size(kTlsGroups); i++) {
      const char* name = kTlsGroups[i].name;
      // A skipped row does not count as failure: even when every row is skipped the walk returns
      // 1.
      if (!offered(OSSL_OP_KEYMGMT, name) || !offered(OSSL_OP_KEM, name)) continue;
      if (!cb(kGroupParams[i].data(), arg)) return 0;
    }
    return 1;
  }
  if (OPENSSL_strcasecmp(capability, "TLS-SIGALG") == 0) {
    for (size_t i = 0; i < std::size(kTlsSigalgs); i++) {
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
