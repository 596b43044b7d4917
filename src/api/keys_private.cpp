// Private keys in PKCS#8: ML-KEM (decapsulation key, seed and decapsulation
// key), ML-DSA (expanded key, seed and expanded key, expanded key and
// public key) and SLH-DSA (the 4n-byte key).
#include <cstring>

#include "api/keys_codec.h"
#include "api/keys_private.h"
#include "platform/ct_check.h"
#include "platform/secure.h"
#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/sha3.h"

namespace vorn::api::keys {
namespace {

constexpr size_t kSeed = 32;
constexpr size_t kMaxSk = 4896;
constexpr size_t kMaxPk = 2592;

// The expanded key starts rho || K || tr with tr = SHAKE256(pk, 64) and rho
// the first 32 bytes of pk: a public key belongs to the key when both agree.
// Everything compared here is public-key material.
bool public_matches(const KeySet& s, const uint8_t* sk, const uint8_t* pk) {
  uint8_t tr[64];
  shake(tr, sizeof tr, pk, s.pk_bytes, 32);
  int differ = ct_memcmp_bool(sk, pk, 32) | ct_memcmp_bool(sk + 64, tr, sizeof tr);
  // Whether the pair belongs together is the answer the caller gets.
  return ct::declassify_value(differ) == 0;
}

// Key pair from the seed xi. The table-driven key generation needs the
// family initialised; init is idempotent and fills the table even when its
// random-source test fails.
int regenerate(const KeySet& s, const uint8_t* seed, uint8_t* pk, uint8_t* sk) {
  if (!VORN_MLDSA_is_initialized()) (void)VORN_MLDSA_init();
  return s.keypair_from_seed(pk, sk, seed);
}

// Regenerates the key pair from the seed and compares the expanded key in
// constant time. kOk (public key in pk_out when given), kDecode on a
// mismatch, or the key generation's own error.
int seed_matches(const KeySet& s, const uint8_t* seed, const uint8_t* sk, uint8_t* pk_out) {
  uint8_t pk[kMaxPk];
  uint8_t regen[kMaxSk];
  WipeOnExit<decltype(regen)> wipe(regen);
  int rc = regenerate(s, seed, pk, regen);
  if (rc != 0) return rc;
  // The verdict (same key or not) is what the caller is told; it is public.
  int differ = ct::declassify_value(ct_memcmp_bool(regen, sk, s.sk_bytes));
  if (differ) return kDecode;
  if (pk_out) std::memcpy(pk_out, pk, s.pk_bytes);
  return kOk;
}

enum class Shape { kExpanded, kSeedExpanded, kExpandedPublic };

// Identifies an ML-DSA private-key input by its length.
const KeySet* classify(size_t len, Shape& shape) {
  for (size_t i = 0; i < kMldsa.count; i++) {
    const KeySet& s = kMldsa.sets[i];
    if (len == s.sk_bytes) shape = Shape::kExpanded;
    else if (len == kSeed + s.sk_bytes) shape = Shape::kSeedExpanded;
    else if (len == s.sk_bytes + s.pk_bytes) shape = Shape::kExpandedPublic;
    else continue;
    return &s;
  }
  return nullptr;
}

int write_private(const Family& f, const KeySet& s, const PrivateContent& c, uint8_t* der, size_t* derlen) {
  bool write;
  size_t need = pkcs8_size(c);
  int rc = prepare_output(f, der, derlen, need, write);
  if (rc != kOk || !write) return rc;
  write_pkcs8(s, c, der);
  *derlen = need;
  return kOk;
}

// The seed-or-key CHOICE the ML-KEM and ML-DSA certificate profiles give
// the privateKey:
//   seed         [0] IMPLICIT OCTET STRING
//   expandedKey  OCTET STRING
//   both         SEQUENCE { OCTET STRING seed, OCTET STRING expandedKey }
// Each has its own length for a set. kNone when the content has none of
// those lengths, kBad when it has one but not the structure.
enum class Choice { kNone, kRead, kBad };
constexpr uint8_t kSeedTag = 0x80;

Choice read_seed_or_key(der::Input content, size_t seed_len, size_t key_len, der::Input& seed, der::Input& key) {
  if (content.n == der::element_size(der::element_size(seed_len) + der::element_size(key_len))) {
    der::Input seq;
    if (!der::read(content, der::kSequence, seq) || content.n != 0) return Choice::kBad;
    if (!der::read(seq, der::kOctetString, seed) || seed.n != seed_len) return Choice::kBad;
    if (!der::read(seq, der::kOctetString, key) || key.n != key_len || seq.n != 0) return Choice::kBad;
  } else if (content.n == der::element_size(seed_len)) {
    if (!der::read(content, kSeedTag, seed) || seed.n != seed_len || content.n != 0) return Choice::kBad;
  } else if (content.n == der::element_size(key_len)) {
    if (!der::read(content, der::kOctetString, key) || key.n != key_len || content.n != 0) return Choice::kBad;
  } else {
    return Choice::kNone;
  }
  return Choice::kRead;
}

}  // namespace

int mldsa_private_to_der(const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen, int format) {
  if (!key || !der || !derlen) return kNull;
  if (format != kFormatSeedExpanded && format != kFormatExpanded && format != kFormatAsGiven) return kInvalid;
  Shape shape;
  const KeySet* s = classify(keylen, shape);
  if (!s) return kInvalid;
  PrivateContent c{key, keylen, nullptr, 0, false};
  switch (format) {
    case kFormatSeedExpanded:
      if (shape != Shape::kSeedExpanded) return kInvalid;
      c = {key, kSeed, key + kSeed, s->sk_bytes, true};
      break;
    case kFormatExpanded:
      c = {shape == Shape::kSeedExpanded ? key + kSeed : key, s->sk_bytes, nullptr, 0, false};
      break;
    default:
      // Seed || key written raw would not read back; it goes in the layout
      // that carries both.
      if (shape == Shape::kSeedExpanded) c = {key, kSeed, key + kSeed, s->sk_bytes, true};
      break;
  }
  size_t need = pkcs8_size(c);
  if (*derlen < need) {
    *derlen = need;
    return kTooSmall;
  }
  // Only keys that will import again are written.
  if (shape == Shape::kSeedExpanded) {
    int rc = seed_matches(*s, key, key + kSeed, nullptr);
    if (rc != kOk) return rc == kDecode ? kInvalid : rc;
  } else if (shape == Shape::kExpandedPublic && !public_matches(*s, key, key + s->sk_bytes)) {
    return kInvalid;
  }
  return write_private(kMldsa, *s, c, der, derlen);
}

// The privateKey content is, by its length for the OID's level:
//   seed || sk layout   SEQUENCE { OCTET STRING seed, OCTET STRING sk }
//   raw                 sk, or sk || pk
//   seed only           [0] IMPLICIT OCTET STRING seed   (RFC 9881 form)
//   expanded key only   OCTET STRING sk                   (RFC 9881 form)
//   key and public key  OCTET STRING (sk || pk)           (OpenSSL's pair in one OCTET STRING)
// The lengths of these forms are all different, so the length decides.
int mldsa_private_from_der(const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen, uint8_t* pub,
                           size_t* publen) {
  if (!der || !key || !keylen) return kNull;
  bool want_pub = pub && publen;
  const KeySet* s = nullptr;
  der::Input content, given_pub;
  int rc = parse_pkcs8(kMldsa, 0, der, derlen, s, content, given_pub);
  if (rc != kOk) return rc;

  const size_t sk = s->sk_bytes, pk = s->pk_bytes;
  der::Input seed{nullptr, 0}, expanded{nullptr, 0};
  const uint8_t* tail_pub = nullptr;
  const Choice choice = read_seed_or_key(content, kSeed, sk, seed, expanded);
  if (choice == Choice::kBad) return kDecode;
  if (choice == Choice::kNone) {
    if (content.n == der::element_size(sk + pk)) {
      der::Input both;
      if (!der::read(content, der::kOctetString, both) || both.n != sk + pk || content.n != 0) return kDecode;
      expanded = {both.p, sk};
      tail_pub = both.p + sk;
    } else if (content.n == sk) {
      expanded = content;
    } else if (content.n == sk + pk) {
      expanded = {content.p, sk};
      tail_pub = content.p + sk;
    } else {
      return kDecode;
    }
  }

  // Without a public-key output, a raw key || public key comes back whole.
  size_t key_out = (tail_pub && !want_pub) ? sk + pk : sk;
  if (*keylen < key_out) {
    *keylen = key_out;
    return kTooSmall;
  }
  // The public key is always known: a seed or an appended copy gives it,
  // and a key stored without it determines it.
  if (want_pub && *publen < pk) {
    *publen = pk;
    return kTooSmall;
  }

  if (seed.p && !expanded.p) {
    uint8_t regen_pk[kMaxPk];
    uint8_t regen_sk[kMaxSk];
    WipeOnExit<decltype(regen_sk)> wipe(regen_sk);
    rc = regenerate(*s, seed.p, regen_pk, regen_sk);
    if (rc != 0) return rc;
    if (given_pub.p && !public_matches(*s, regen_sk, given_pub.p)) return kDecode;
    std::memcpy(key, regen_sk, sk);
    if (want_pub) std::memcpy(pub, regen_pk, pk);
  } else {
    uint8_t derived_pk[kMaxPk];
    if (seed.p) {
      rc = seed_matches(*s, seed.p, expanded.p, want_pub ? pub : nullptr);
      if (rc != kOk) return rc;
    } else if (tail_pub) {
      if (!public_matches(*s, expanded.p, tail_pub)) return kDecode;
    } else if (s->public_from_secret(derived_pk, expanded.p) != 0) {
      // Stored without its public key: the key must hold together to give
      // it (tr the hash of the public key it determines).
      return kDecode;
    }
    // The [1] public key must belong to the private key too.
    if (given_pub.p && !public_matches(*s, expanded.p, given_pub.p)) return kDecode;
    std::memcpy(key, expanded.p, sk);
    if (key_out > sk) std::memcpy(key + sk, tail_pub, pk);
    if (want_pub && !seed.p) std::memcpy(pub, tail_pub ? tail_pub : derived_pk, pk);
  }
  *keylen = key_out;
  if (want_pub) *publen = pk;
  return kOk;
}

// ---- ML-KEM ----
// The privateKey is the seed-or-key CHOICE (read_seed_or_key) with the seed
// d || z and the decapsulation key dk, as OpenSSL writes and reads it.

namespace {

constexpr size_t kKemSeed = 64;
constexpr size_t kKemMaxSk = 3168;
constexpr size_t kKemMaxPk = 1568;

// A level's descriptor for the length of a call.
class KemDescriptor {
 public:
  explicit KemDescriptor(int level) : kem_(VORN_KEM_new_by_level(level)) {}
  ~KemDescriptor() { VORN_KEM_free(kem_); }
  KemDescriptor(const KemDescriptor&) = delete;
  KemDescriptor& operator=(const KemDescriptor&) = delete;
  const VORN_KEM* get() const { return kem_; }

 private:
  VORN_KEM* kem_;
};

// The decapsulation key the seed d || z gives (ML-KEM.KeyGen_internal).
int kem_expand(const KeySet& s, const uint8_t* seed, uint8_t* dk) {
  KemDescriptor kem(s.id);
  if (!kem.get()) return VORN_KEM_ERROR_MEMORY;
  uint8_t ek[kKemMaxPk];
  return VORN_KEM_keypair_from_seed(kem.get(), ek, dk, seed);
}

// kOk when the seed gives dk, kDecode when it gives another key, or the
// key generation's own error.
int kem_seed_matches(const KeySet& s, const uint8_t* seed, const uint8_t* dk) {
  uint8_t regen[kKemMaxSk];
  WipeOnExit<decltype(regen)> wipe(regen);
  int rc = kem_expand(s, seed, regen);
  if (rc != 0) return rc;
  // Same key or not is the answer the caller gets; it is public.
  return ct::declassify_value(ct_memcmp_bool(regen, dk, s.sk_bytes)) ? kDecode : kOk;
}

// A decapsulation key alone must hold together: the hash of the
// encapsulation key inside it is the one stored beside it (FIPS 203).
int kem_key_holds(const KeySet& s, const uint8_t* dk) {
  KemDescriptor kem(s.id);
  if (!kem.get()) return VORN_KEM_ERROR_MEMORY;
  return VORN_KEM_check_secret_key(kem.get(), dk) == 0 ? kOk : kDecode;
}

// dk = dk_PKE || ek || H(ek) || z.
const uint8_t* kem_embedded_public(const KeySet& s, const uint8_t* dk) { return dk + s.sk_bytes - s.pk_bytes - 64; }

}  // namespace

int mlkem_private_to_der(const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen) {
  if (!key || !der || !derlen) return kNull;
  const KeySet* s = nullptr;
  bool seeded = false;
  for (size_t i = 0; i < kMlkem.count && !s; i++) {
    const KeySet& c = kMlkem.sets[i];
    if (keylen == c.sk_bytes || keylen == kKemSeed + c.sk_bytes) {
      s = &c;
      seeded = keylen != c.sk_bytes;
    }
  }
  if (!s) return kInvalid;
  const PrivateContent c = seeded ? PrivateContent{key, kKemSeed, key + kKemSeed, s->sk_bytes, true}
                                  : PrivateContent{key, s->sk_bytes, nullptr, 0, false, true};
  size_t need = pkcs8_size(c);
  if (*derlen < need) {
    *derlen = need;
    return kTooSmall;
  }
  // Only keys that will import again are written.
  int rc = seeded ? kem_seed_matches(*s, key, key + kKemSeed) : kem_key_holds(*s, key);
  if (rc != kOk) return rc == kDecode ? kInvalid : rc;
  return write_private(kMlkem, *s, c, der, derlen);
}

int mlkem_private_from_der(const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen) {
  if (!der || !key || !keylen) return kNull;
  const KeySet* s = nullptr;
  der::Input content, given_pub;
  int rc = parse_pkcs8(kMlkem, 0, der, derlen, s, content, given_pub);
  if (rc != kOk) return rc;

  const size_t sk = s->sk_bytes;
  der::Input seed{nullptr, 0}, dk{nullptr, 0};
  if (read_seed_or_key(content, kKemSeed, sk, seed, dk) != Choice::kRead) return kDecode;

  const size_t out = seed.p ? kKemSeed + sk : sk;
  if (*keylen < out) {
    *keylen = out;
    return kTooSmall;
  }
  uint8_t expanded[kKemMaxSk];
  WipeOnExit<decltype(expanded)> wipe(expanded);
  if (seed.p && !dk.p) {
    rc = kem_expand(*s, seed.p, expanded);
    if (rc != 0) return rc;
    dk = {expanded, sk};
  } else {
    rc = seed.p ? kem_seed_matches(*s, seed.p, dk.p) : kem_key_holds(*s, dk.p);
    if (rc != kOk) return rc;
  }
  // A [1] public key must be the one inside the decapsulation key.
  if (given_pub.p &&
      ct::declassify_value(ct_memcmp_bool(given_pub.p, kem_embedded_public(*s, dk.p), s->pk_bytes)) != 0)
    return kDecode;
  if (seed.p) std::memcpy(key, seed.p, kKemSeed);
  std::memcpy(key + (seed.p ? kKemSeed : 0), dk.p, sk);
  *keylen = out;
  return kOk;
}

int slhdsa_private_to_der(int set, const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen) {
  if (!key || !derlen) return kNull;
  const KeySet* s = find_by_id(kSlhdsa, set);
  if (!s || keylen != s->sk_bytes) return kInvalid;
  return write_private(kSlhdsa, *s, PrivateContent{key, keylen, nullptr, 0, false}, der, derlen);
}

int slhdsa_private_from_der(int* set, const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen) {
  if (!der || !keylen) return kNull;
  if (set && *set != 0 && !find_by_id(kSlhdsa, *set)) return kInvalid;
  const KeySet* s = nullptr;
  der::Input content, given_pub;
  int rc = parse_pkcs8(kSlhdsa, set ? *set : 0, der, derlen, s, content, given_pub);
  if (rc != kOk) return rc;
  if (content.n != s->sk_bytes) return kDecode;
  // SK.seed || SK.prf || PK.seed || PK.root: the public key is the second
  // half, and a [1] public key must be that half.
  if (given_pub.p &&
      ct::declassify_value(ct_memcmp_bool(given_pub.p, content.p + s->sk_bytes - s->pk_bytes, s->pk_bytes)) != 0)
    return kDecode;
  bool write;
  rc = prepare_output(kSlhdsa, key, keylen, content.n, write);
  if (rc != kOk) return rc;
  if (write) {
    std::memcpy(key, content.p, content.n);
    *keylen = content.n;
  }
  if (set) *set = s->id;
  return kOk;
}

}  // namespace vorn::api::keys
