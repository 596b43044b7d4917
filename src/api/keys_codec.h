#pragma once
// One body of code for the key containers of the three families. A family
// is a table of its parameter sets (identifier, object identifier, key
// sizes); the exported functions in keys_families.cpp (over
// keys_private.cpp for private keys) are thin wrappers that pick the family
// and its rules.
#include <cstddef>
#include <cstdint>

#include "api/keys_der.h"

namespace vorn::api::keys {

// Result codes; every family uses the same numbers.
constexpr int kOk = 0;
constexpr int kInvalid = -2;
constexpr int kNull = -3;
constexpr int kDecode = -7;
constexpr int kTooSmall = -13;

struct KeySet {
  int id;             // ML-KEM level 1/3/5, ML-DSA level 2/3/5, SLH-DSA set 1..12
  const char* name;
  uint8_t oid_group;  // 2.16.840.1.101.3.4.<group>.<arc>
  uint8_t oid_arc;
  size_t pk_bytes;
  size_t sk_bytes;    // ML-KEM: the decapsulation key; ML-DSA: the expanded key
  // ML-DSA: key pair from the 32-byte seed xi (FIPS 204 KeyGen_internal).
  int (*keypair_from_seed)(uint8_t* pk, uint8_t* sk, const uint8_t* seed);
  // ML-DSA: the public key a secret key determines; non-zero when the key
  // does not hold together (s1, s2 out of range, t0 or tr not its own).
  int (*public_from_secret)(uint8_t* pk, const uint8_t* sk);
};

struct Family {
  const KeySet* sets;
  size_t count;
  bool null_params_ok;  // a NULL AlgorithmIdentifier parameter is tolerated
  bool size_query;      // a NULL output buffer asks for the length
};

extern const Family kMlkem;
extern const Family kMldsa;
extern const Family kSlhdsa;

const KeySet* find_by_id(const Family& f, int id);
const KeySet* find_by_public_length(const Family& f, size_t len);

constexpr size_t kOidContent = 9;
constexpr size_t kAlgIdSize = 13;  // SEQUENCE { OID }

// Checks shared by every exporter: NULL arguments and the capacity. With a
// NULL output in a size-query family, stores the length and returns kOk
// with `write` false.
int prepare_output(const Family& f, const void* out, size_t* outlen, size_t need, bool& write);

// ---- SubjectPublicKeyInfo ----
size_t spki_size(const KeySet& s);
void write_spki(const KeySet& s, const uint8_t* key, uint8_t* out);
// kOk with the set and the key bytes, or kDecode. `want` 0 accepts any set
// of the family, else only that set.
int parse_spki(const Family& f, int want, const uint8_t* der, size_t derlen, const KeySet*& set,
               der::Input& key);

// ---- PKCS#8 (OneAsymmetricKey) ----
// The privateKey content: `a` followed by `b` ("raw"), with `seed_layout`
// SEQUENCE { OCTET STRING a, OCTET STRING b }, or with `octets` (and not
// seed_layout) OCTET STRING (a || b).
struct PrivateContent {
  const uint8_t* a;
  size_t alen;
  const uint8_t* b;
  size_t blen;
  bool seed_layout;
  bool octets = false;
};
size_t private_content_size(const PrivateContent& c);
size_t pkcs8_size(const PrivateContent& c);
void write_pkcs8(const KeySet& s, const PrivateContent& c, uint8_t* out);
// public_key: the [1] field of a version-1 key (empty when absent), which
// the caller must check against the private key.
int parse_pkcs8(const Family& f, int want, const uint8_t* der, size_t derlen, const KeySet*& set,
                der::Input& content, der::Input& public_key);

// ---- PEM ----
enum class Label { kPublic, kPrivate };
size_t pem_size(size_t derlen, Label label);  // text length without the terminating zero
// Writes the text and its terminating zero; `out` holds pem_size() + 1.
void pem_write(const uint8_t* der, size_t derlen, Label label, char* out);
// Decodes the body between the label's header and footer into der (at most
// cap bytes). kOk or kDecode.
int pem_read(const char* text, Label label, uint8_t* der, size_t cap, size_t* derlen);

// Largest DER the library writes or reads through PEM.
constexpr size_t kMaxPublicDer = 2614;
// The largest private-key form read: a version-1 ML-DSA-87 key whose
// privateKey is OCTET STRING(sk || pk) with the [1] public key beside it.
namespace detail {
constexpr size_t kMldsa87Sk = 4896, kMldsa87Pk = 2592;
constexpr size_t kVersion = der::element_size(1), kAlgId = 13;
constexpr size_t kPrivateKey = der::element_size(der::element_size(kMldsa87Sk + kMldsa87Pk));
constexpr size_t kPublicKey = der::element_size(1 + kMldsa87Pk);  // [1] BIT STRING content
}  // namespace detail
constexpr size_t kMaxPrivateDer =
    der::element_size(detail::kVersion + detail::kAlgId + detail::kPrivateKey + detail::kPublicKey);

// Public keys, every family: set_id 0 finds the set by the key length.
int public_to_der(const Family& f, int set_id, const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen);
int public_from_der(const Family& f, int* set_id, const uint8_t* der, size_t derlen, uint8_t* key,
                    size_t* keylen);
int public_to_pem(const Family& f, int set_id, const uint8_t* key, size_t keylen, char* pem, size_t* pemlen);
int public_from_pem(const Family& f, int* set_id, const char* pem, uint8_t* key, size_t* keylen);

// PEM around a DER exporter: the DER is built in a wiped stack buffer.
int der_to_pem(const Family& f, const uint8_t* der, size_t derlen, Label label, char* pem, size_t* pemlen);

}  // namespace vorn::api::keys
