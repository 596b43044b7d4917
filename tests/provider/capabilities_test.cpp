// The TLS capability walk on its own, with algorithm tables the test
// chooses: the announced values, the capability names, the stop on a
// refusing callback, and which rows the registered algorithms admit.
#include <gtest/gtest.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/algorithms.h"
#include "core/capabilities.h"

// The algorithm tables the walk consults, set by each test.
namespace {
// Shared by all tests in the process. They start empty, and a test that fills them clears them
// again.
std::vector<OSSL_ALGORITHM> g_keymgmt, g_kem, g_signature;
// Adds the null row that ends an OSSL_ALGORITHM array, but only if the last row is not one
// already, so repeated calls do not grow the table. The returned pointer holds until the vector is
// next changed.
const OSSL_ALGORITHM* terminated(std::vector<OSSL_ALGORITHM>& v) {
  if (v.empty() || v.back().algorithm_names != nullptr) v.push_back({nullptr, nullptr, nullptr, nullptr});
  return v.data();
}
}  // namespace

namespace vorn::prov {
// The walk reads its algorithms through these three functions, so defining them here lets a test
// decide what counts as registered.
const OSSL_ALGORITHM* keymgmt_algorithms() noexcept { return terminated(g_keymgmt); }
const OSSL_ALGORITHM* kem_algorithms() noexcept { return terminated(g_kem); }
const OSSL_ALGORITHM* signature_algorithms() noexcept { return terminated(g_signature); }
}  // namespace vorn::prov

namespace {

using vorn::prov::tls_capabilities;

// A filter that admits every row. The tests of values, names and order use it so that the
// algorithm tables play no part.
bool everything(int, const char*) { return true; }

// One parameter as seen by a callback: key, type, size and value.
struct Seen {
  // Key and text are copied into strings, so the rows can be inspected after the walk has
  // returned.
  std::string key;
  unsigned type;
  size_t size;
  // Only one of text and number is filled, according to type; the other stays empty or zero.
  std::string text;  // strings
  int64_t number;    // integers
};

// Runs a capability walk and returns one inner vector per callback call, in call order. If
// cb_extra is given it replaces the recording callback, and the result is then empty unless it
// fills the argument itself. The walk's return code goes to rc when that is not null.
std::vector<std::vector<Seen>> walk(const char* capability, OSSL_CALLBACK* cb_extra = nullptr,
                                    vorn::prov::OfferedFn offered = everything, int* rc = nullptr) {
  struct Arg {
    std::vector<std::vector<Seen>> rows;
  } arg;
  auto cb = [](const OSSL_PARAM params[], void* a) -> int {
    std::vector<Seen> row;
    // A parameter array has no count; a null key marks its end.
    for (const OSSL_PARAM* p = params; p->key != nullptr; p++) {
      Seen s{p->key, p->data_type, p->data_size, {}, 0};
      if (p->data_type == OSSL_PARAM_UTF8_STRING) {
        const char* str = nullptr;
        if (OSSL_PARAM_get_utf8_string_ptr(p, &str)) s.text = str;
      } else if (p->data_type == OSSL_PARAM_INTEGER) {
        OSSL_PARAM_get_int64(p, &s.number);
      } else if (p->data_type == OSSL_PARAM_UNSIGNED_INTEGER) {
        uint64_t u = 0;
        OSSL_PARAM_get_uint64(p, &u);
        // Both integer types end up in one signed field. The ids and bit counts expected here fit
        // easily.
        s.number = static_cast<int64_t>(u);
      }
      row.push_back(s);
    }
    static_cast<Arg*>(a)->rows.push_back(row);
    // Nonzero asks for the next row. Zero would end the walk, as the refusal test shows.
    return 1;
  };
  // The lambda captures nothing, so the plus sign can turn it into a plain function pointer. Its
  // state travels through the void pointer instead.
  const int r = tls_capabilities(capability, cb_extra != nullptr ? cb_extra : +cb, &arg, offered);
  if (rc != nullptr) *rc = r;
  return arg.rows;
}

struct GroupRow {
  const char* name;
  unsigned id;
  unsigned bits;
};
// The expected groups in announced order. Rows are compared by index, so an inserted or moved
// group shifts every later comparison.
constexpr GroupRow kGroups[] = {
    {"ML-KEM-512", 0xFF01, 128},        {"ML-KEM-768", 0xFF02, 192},       {"ML-KEM-1024", 0xFF03, 256},
    {"p256_mlkem512", 0x2F4B, 128},     {"x25519_mlkem512", 0x2FB6, 128},  {"bp256_mlkem512", 0xFF80, 128},
    {"p384_mlkem768", 0x2F4C, 192},     {"x25519_mlkem768", 0x2FB5, 192},  {"x448_mlkem768", 0x2FB7, 192},
    {"bp384_mlkem768", 0xFF81, 192},    {"X25519MLKEM768", 0x11EC, 192},   {"SecP256r1MLKEM768", 0x11EB, 192},
    {"p521_mlkem1024", 0x2F4D, 256},    {"bp512_mlkem1024", 0xFF82, 256},  {"SecP384r1MLKEM1024", 0x11ED, 256},
    {"x448_mlkem1024", 0x2FB8, 256},
};

struct SigalgRow {
  const char* name;
  unsigned code_point;
  unsigned bits;
  const char* oid;
};
// The expected signature algorithms in announced order. The name serves as IANA name, signature
// name and key type, and the OID likewise fills three parameters.
constexpr SigalgRow kSigalgs[] = {
    {"ML-DSA-44", 0x0904, 128, "2.16.840.1.101.3.4.3.17"},
    {"ML-DSA-65", 0x0905, 192, "2.16.840.1.101.3.4.3.18"},
    {"ML-DSA-87", 0x0906, 256, "2.16.840.1.101.3.4.3.19"},
    {"p256_mldsa44", 0xFF06, 128, "1.3.6.1.5.5.7.6.40"},
    {"rsa3072_mldsa65", 0xFF07, 192, "1.3.6.1.5.5.7.6.41"},
    {"p384_mldsa65", 0xFF08, 192, "1.3.6.1.5.5.7.6.46"},
    {"p521_mldsa87", 0xFF09, 256, "1.3.6.1.5.5.7.6.54"},
    {"rsa2048_mldsa44", 0xFF0A, 128, "1.3.6.1.5.5.7.6.37"},
    {"rsa2048_pkcs15_mldsa44", 0xFF0B, 128, "1.3.6.1.5.5.7.6.38"},
    {"rsa4096_mldsa65", 0xFF0C, 192, "1.3.6.1.5.5.7.6.43"},
    {"bp256_mldsa65", 0xFF0D, 192, "1.3.6.1.5.5.7.6.47"},
    {"bp384_mldsa87", 0xFF0E, 256, "1.3.6.1.5.5.7.6.50"},
    {"SLH-DSA-SHA2-128s", 0xFF10, 128, "2.16.840.1.101.3.4.3.20"},
    {"SLH-DSA-SHA2-128f", 0xFF11, 128, "2.16.840.1.101.3.4.3.21"},
    {"SLH-DSA-SHA2-192s", 0xFF12, 192, "2.16.840.1.101.3.4.3.22"},
    {"SLH-DSA-SHA2-192f", 0xFF13, 192, "2.16.840.1.101.3.4.3.23"},
    {"SLH-DSA-SHA2-256s", 0xFF14, 256, "2.16.840.1.101.3.4.3.24"},
    {"SLH-DSA-SHA2-256f", 0xFF15, 256, "2.16.840.1.101.3.4.3.25"},
    {"SLH-DSA-SHAKE-128s", 0xFF16, 128, "2.16.840.1.101.3.4.3.26"},
    {"SLH-DSA-SHAKE-128f", 0xFF17, 128, "2.16.840.1.101.3.4.3.27"},
    {"SLH-DSA-SHAKE-192s", 0xFF18, 192, "2.16.840.1.101.3.4.3.28"},
    {"SLH-DSA-SHAKE-192f", 0xFF19, 192, "2.16.840.1.101.3.4.3.29"},
    {"SLH-DSA-SHAKE-256s", 0xFF1A, 256, "2.16.840.1.101.3.4.3.30"},
    {"SLH-DSA-SHAKE-256f", 0xFF1B, 256, "2.16.840.1.101.3.4.3.31"},
};

constexpr unsigned S = OSSL_PARAM_UTF8_STRING, I = OSSL_PARAM_INTEGER, U = OSSL_PARAM_UNSIGNED_INTEGER;

void expect_string(const Seen& s, const char* key, const std::string& value) {
  EXPECT_EQ(s.key, key);
  EXPECT_EQ(s.type, S) << key;
  EXPECT_EQ(s.text, value) << key;
  // For example, ML-KEM-768 has 10 characters and must be announced with size 11.
  EXPECT_EQ(s.size, value.size() + 1) << key << ": the size counts the terminating zero";
}
void expect_number(const Seen& s, const char* key, unsigned type, int64_t value) {
  EXPECT_EQ(s.key, key);
  EXPECT_EQ(s.type, type) << key;
  // Every number must be 4 bytes wide, whether signed or not.
  EXPECT_EQ(s.size, 4u) << key;
  EXPECT_EQ(s.number, value) << key;
}

TEST(TlsCapabilities, GroupRowsInOrderWithTheirValues) {
  int rc = 0;
  const auto rows = walk("TLS-GROUP", nullptr, everything, &rc);
  EXPECT_EQ(rc, 1);
  // Must stop the test on a mismatch, because the loop indexes the expected table by row number.
  ASSERT_EQ(rows.size(), std::size(kGroups));
  for (size_t i = 0; i < rows.size(); i++) {
    const GroupRow& g = kGroups[i];
    SCOPED_TRACE(g.name);
    const auto& r = rows[i];
    // The position of each parameter is fixed as well as the count, and r[0] to r[9] are read
    // right after this.
    ASSERT_EQ(r.size(), 10u);
    expect_string(r[0], "tls-group-name", g.name);
    expect_string(r[1], "tls-group-name-internal", g.name);
    expect_string(r[2], "tls-group-alg", g.name);
    expect_number(r[3], "tls-group-id", U, g.id);
    expect_number(r[4], "tls-group-sec-bits", U, g.bits);
    // 0x0304 is TLS 1.3, and a maximum of 0 means no upper limit. The DTLS pair works the same
    // way, with 0xFEFC for DTLS 1.3.
    expect_number(r[5], "tls-min-tls", I, 0x0304);
    expect_number(r[6], "tls-max-tls", I, 0);
    expect_number(r[7], "tls-min-dtls", I, 0xFEFC);
    expect_number(r[8], "tls-max-dtls", I, 0);
    expect_number(r[9], "tls-group-is-kem", I, 1);
  }
}

TEST(TlsCapabilities, SigalgRowsInOrderWithTheirValues) {
  int rc = 0;
  const auto rows = walk("TLS-SIGALG", nullptr, everything, &rc);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(rows.size(), std::size(kSigalgs));
  for (size_t i = 0; i < rows.size(); i++) {
    const SigalgRow& s = kSigalgs[i];
    SCOPED_TRACE(s.name);
    const auto& r = rows[i];
    // 13 parameters per row, with no entry for a separate hash.
    ASSERT_EQ(r.size(), 13u);
    expect_string(r[0], "tls-sigalg-iana-name", s.name);
    expect_string(r[1], "tls-sigalg-name", s.name);
    expect_string(r[2], "tls-sigalg-oid", s.oid);
    expect_number(r[3], "tls-sigalg-code-point", U, s.code_point);
    expect_number(r[4], "tls-sigalg-sec-bits", U, s.bits);
    expect_number(r[5], "tls-min-tls", I, 0x0304);
    expect_number(r[6], "tls-max-tls", I, 0);
    expect_number(r[7], "tls-min-dtls", I, 0xFEFC);
    expect_number(r[8], "tls-max-dtls", I, 0);
    expect_string(r[9], "tls-sigalg-sig-name", s.name);
    expect_string(r[10], "tls-sigalg-sig-oid", s.oid);
    expect_string(r[11], "tls-sigalg-keytype", s.name);
    expect_string(r[12], "tls-sigalg-keytype-oid", s.oid);
    // No hash: the algorithms sign the whole message.
  }
}

TEST(TlsCapabilities, CapabilityNameIgnoresCaseAndNothingElse) {
  struct Case {
    const char* name;
    int rc;
    size_t rows;
  };
  // The row counts, 16 and 24, are the lengths of kGroups and kSigalgs. Longer, shorter and padded
  // names must give result 0 and no rows.
  const Case cases[] = {
      {"TLS-GROUP", 1, 16},  {"tls-group", 1, 16},   {"Tls-SigAlg", 1, 24}, {"tls-sigalg", 1, 24},
      {"TLS-GROUPS", 0, 0},  {"TLS-GROU", 0, 0},     {"TLS-SIGALGS", 0, 0}, {"TLS_GROUP", 0, 0},
      {"", 0, 0},            {" TLS-GROUP", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value the walk is not expected to return, so an unset result would show.
    int rc = -1;
    EXPECT_EQ(walk(c.name, nullptr, everything, &rc).size(), c.rows);
    EXPECT_EQ(rc, c.rc);
  }
  // A null name gives 0 as well, even though the callback accepts everything.
  EXPECT_EQ(tls_capabilities(nullptr, [](const OSSL_PARAM*, void*) { return 1; }, nullptr, everything), 0);
}

TEST(TlsCapabilities, RefusingCallbackStopsTheWalk) {
  // Refuses the n-th row: exactly n calls, result 0.
  for (const char* cap : {"TLS-GROUP", "TLS-SIGALG"}) {
    // Covers the first row, a middle one and, for the 16 groups, the last. Refusing the last row
    // must still give 0 although nothing is left to announce.
    for (int n : {1, 4, 16}) {
      SCOPED_TRACE(std::string(cap) + " refusing row " + std::to_string(n));
      struct Count {
        int calls = 0;
        int refuse_at;
      } count{0, n};
      const int rc = tls_capabilities(
          cap,
          [](const OSSL_PARAM*, void* a) {
            auto* c = static_cast<Count*>(a);
            // The count goes up before the comparison, so n = 4 accepts three rows and refuses the
            // fourth.
            return ++c->calls == c->refuse_at ? 0 : 1;
          },
          &count, everything);
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(count.calls, n);
    }
  }
}

// Rows with what the provider's tables register: a row needs both its key
// management and its operation, names match in any case and anywhere in a
// row's name list, and a name that only begins the same does not match.
TEST(TlsCapabilities, RowsFollowTheRegisteredAlgorithms) {
  // Walks with the real filter, registered, and keeps only the first parameter of each row, its
  // announced name.
  auto names = [](const char* cap) {
    std::vector<std::string> out;
    for (const auto& row : walk(cap, nullptr, vorn::prov::registered)) out.push_back(row[0].text);
    return out;
  };
  // No null row is written here; terminated adds it when the walk first asks for the table.
  g_keymgmt = {{"ML-KEM-768", "provider=vornprovider", nullptr, nullptr},
               {"ML-KEM-512", "provider=vornprovider", nullptr, nullptr},  // no KEM
               {"x448_MLKEM1024", "provider=vornprovider", nullptr, nullptr},
               {"other:ml-dsa-65", "provider=vornprovider", nullptr, nullptr},
               {"ML-DSA-4", "provider=vornprovider", nullptr, nullptr},
               {"SLH-DSA-SHA2-128s", "provider=vornprovider", nullptr, nullptr}};
  g_kem = {{"ML-KEM-768", "", nullptr, nullptr},
           {"X448_mlkem1024", "", nullptr, nullptr},
           {"ML-KEM-1024", "", nullptr, nullptr}};  // no key management
  g_signature = {{"ML-DSA-65:alias", "", nullptr, nullptr},
                 {"ML-DSA-44", "", nullptr, nullptr},  // key management only as "ML-DSA-4"
                 {"SLH-DSA-SHA2-128s", "", nullptr, nullptr}};
  // Results follow the walk's own order and spelling: x448_mlkem1024 comes out in lower case
  // although both tables spell it differently. ML-KEM-512 and ML-KEM-1024 drop out, as each has
  // only one of its two halves.
  EXPECT_EQ(names("TLS-GROUP"), (std::vector<std::string>{"ML-KEM-768", "x448_mlkem1024"}));
  // ML-DSA-65 is found as the second name of one row and the first name of another, and in
  // different case. ML-DSA-4 does not stand in for ML-DSA-44.
  EXPECT_EQ(names("TLS-SIGALG"), (std::vector<std::string>{"ML-DSA-65", "SLH-DSA-SHA2-128s"}));

  // Nothing registered: the walk succeeds with no rows.
  g_keymgmt.clear();
  g_kem.clear();
  g_signature.clear();
  int rc = 0;
  EXPECT_TRUE(walk("TLS-GROUP", nullptr, vorn::prov::registered, &rc).empty());
  // Success without rows differs from an unknown capability name, which returns 0.
  EXPECT_EQ(rc, 1);
}

}  // namespace
