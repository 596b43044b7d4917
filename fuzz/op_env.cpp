/*
 * Derives repeatable test keys for the catalogue rows and runs KEM operations on them through a
 * chosen provider. Key material starts in fixed_bytes, a hash of a label and the row name;
 * make_fixed turns it into a key by the row's kind, fixed_key caches that, and default_twin copies
 * its octets into the default provider. Everything hangs off the one context from lib(), which is
 * built on first use. The key builders report failure as NULL, and fixed_key turns that into an
 * abort. The caches are plain static arrays without locks, so they expect one thread.
 */
#include "op_env.h"

#include <openssl/bn.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "keymgmt/classical.h"

extern "C" int OSSL_provider_init(const OSSL_CORE_HANDLE* handle, const OSSL_DISPATCH* in, const OSSL_DISPATCH** out,
                                  void** provctx);

namespace vorn::fuzz {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, ossl::FreeWith<BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, ossl::FreeWith<BN_CTX_free>>;
using BldPtr = std::unique_ptr<OSSL_PARAM_BLD, ossl::FreeWith<OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, ossl::FreeWith<OSSL_PARAM_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, ossl::FreeWith<EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, ossl::FreeWith<EC_POINT_free>>;

// For failures of the harness itself, as opposed to finding(): the different prefix tells a broken
// setup from a provider fault in the log.
[[noreturn]] void setup_failed(const KeyType& row, const char* what) {
  std::fprintf(stderr, "fuzz setup: %s: %s\n", row.name, what);
  ERR_print_errors_fp(stderr);
  std::abort();
}

// On failure this returns NULL and leaves OpenSSL's error queue alone, so that the caller can
// either print the errors or clear them.
PkeyPtr from_params(const char* name, const char* props, int selection, OSSL_PARAM* params) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), name, props));
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &pkey, selection, params) != 1)
    return nullptr;
  return PkeyPtr(pkey);
}

// Works on copies because OSSL_PARAM takes non-const pointers; the private copy is wiped once the
// import has read it. Going through ptr() keeps an empty half a valid pointer of length 0.
PkeyPtr from_params(const KeyType& row, const char* props, const Bytes& pub, const Bytes& priv) {
  Bytes p = pub, s = priv;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, ptr(p), p.size()),
                         OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, ptr(s), s.size()),
                         OSSL_PARAM_construct_end()};
  PkeyPtr key = from_params(row.name, props, EVP_PKEY_KEYPAIR, params);
  OPENSSL_cleanse(s.data(), s.size());
  return key;
}

// The seed has to be set between keygen_init and generate: init resets the operation, and generate
// consumes the parameters. It is taken by value because the parameter needs a mutable buffer.
PkeyPtr seeded(const char* name, Bytes seed) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), name, kVorn));
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string("seed", seed.data(), seed.size()),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_params(ctx.get(), params) != 1 ||
      EVP_PKEY_generate(ctx.get(), &pkey) != 1)
    return nullptr;
  return PkeyPtr(pkey);
}

size_t seed_len(const KeyType& row) {
  switch (row.kind) {
    case Kind::MLKEM:
      return 64;
    case Kind::MLDSA:
      return 32;
    case Kind::SLHDSA:
      // Three strings of n bytes each, with n the security level in bytes: 128 bits gives n = 16
      // and a 48-byte seed.
      return 3 * static_cast<size_t>(row.security_bits / 8);
    default:
      return 0;
  }
}

// An EC key of the curve with private scalar d (big-endian bytes).
PkeyPtr ec_key(int nid, const Bytes& d) {
  GroupPtr group(EC_GROUP_new_by_curve_name_ex(lib(), kDefault, nid));
  BnPtr k(BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr));
  if (!group || !k) return nullptr;
  PointPtr point(EC_POINT_new(group.get()));
  // An uncompressed point takes 1 + 2 * field bytes, so a 521-bit field needs 1 + 2 * 66 = 133
  // bytes. point2oct returns 0 if the buffer is too small, which ends in NULL below.
  unsigned char pub[160];
  size_t publen = 0;
  if (!point || EC_POINT_mul(group.get(), point.get(), k.get(), nullptr, nullptr, nullptr) != 1 ||
      (publen =
           EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub, sizeof pub, nullptr)) == 0)
    return nullptr;
  // The builder keeps references to k and pub, not copies, so both must stay alive until
  // OSSL_PARAM_BLD_to_param has run.
  BldPtr bld(OSSL_PARAM_BLD_new());
  if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, k.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub, publen) != 1)
    return nullptr;
  ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
  return params ? from_params("EC", kDefault, EVP_PKEY_KEYPAIR, params.get()) : nullptr;
}

// The first prime p >= a start drawn from the row's bytes with the top two
// bits set (so that two of them make a modulus of exactly 2 * bits bits)
// and gcd(p - 1, e) = 1.
BnPtr fixed_prime(const KeyType& row, const char* label, int bits, const BIGNUM* e, BN_CTX* bn) {
  Bytes start = fixed_bytes(row, label, static_cast<size_t>(bits) / 8);
  // With the top two bits set each factor is at least 0.75 * 2^bits, so the product is at least
  // 0.5625 * 2^(2 * bits) and its top bit is set. With the top bit alone the modulus could come
  // out one bit short.
  start[0] |= 0xc0;
  // An odd start lets the search step by 2 and still meet each odd candidate.
  start.back() |= 1;
  BnPtr p(BN_bin2bn(start.data(), static_cast<int>(start.size()), nullptr));
  BnPtr pm1(BN_new()), g(BN_new());
  if (!p || !pm1 || !g) return nullptr;
  // The gcd test matters because rsa_key inverts e modulo (p - 1)(q - 1), which has no inverse if
  // e shares a factor with either term. An error from the prime test or the gcd counts as a
  // rejected candidate, and the search moves on.
  for (;;) {
    if (BN_check_prime(p.get(), bn, nullptr) == 1 && BN_sub(pm1.get(), p.get(), BN_value_one()) == 1 &&
        BN_gcd(g.get(), pm1.get(), e, bn) == 1 && BN_is_one(g.get()))
      return p;
    if (BN_add_word(p.get(), 2) != 1) return nullptr;
  }
}

// An RSA key whose primes come from the row's bytes: RSA key generation
// takes no seed, and a composite seed signature must verify on every run.
PkeyPtr rsa_key(const KeyType& row) {
  BnCtxPtr bn(BN_CTX_new());
  BnPtr e(BN_new());
  if (!bn || !e || BN_set_word(e.get(), 65537) != 1) return nullptr;
  // The two labels give unrelated starting points; the same label twice would give p = q. A
  // 3072-bit row asks for 1536 bits, that is 192 bytes, per prime.
  BnPtr p = fixed_prime(row, "rsa p", row.rsa_bits / 2, e.get(), bn.get());
  BnPtr q = fixed_prime(row, "rsa q", row.rsa_bits / 2, e.get(), bn.get());
  if (!p || !q) return nullptr;
  if (BN_cmp(p.get(), q.get()) < 0) std::swap(p, q);  // so that qinv is q^-1 mod p with p > q
  BnPtr n(BN_new()), pm1(BN_new()), qm1(BN_new()), phi(BN_new()), d(BN_new()), dp(BN_new()), dq(BN_new()),
      qinv(BN_new());
  if (!n || !pm1 || !qm1 || !phi || !d || !dp || !dq || !qinv) return nullptr;
  // Computes the private exponent and the CRT values: d = e^-1 mod phi, dp = d mod (p - 1), dq = d
  // mod (q - 1), qinv = q^-1 mod p. This must follow the swap above, since dp, dq and qinv depend
  // on which prime is called p. BN_mod_inverse returns a pointer, hence the different comparison.
  if (BN_mul(n.get(), p.get(), q.get(), bn.get()) != 1 || BN_sub(pm1.get(), p.get(), BN_value_one()) != 1 ||
      BN_sub(qm1.get(), q.get(), BN_value_one()) != 1 || BN_mul(phi.get(), pm1.get(), qm1.get(), bn.get()) != 1 ||
      BN_mod_inverse(d.get(), e.get(), phi.get(), bn.get()) == nullptr ||
      BN_mod(dp.get(), d.get(), pm1.get(), bn.get()) != 1 || BN_mod(dq.get(), d.get(), qm1.get(), bn.get()) != 1 ||
      BN_mod_inverse(qinv.get(), q.get(), p.get(), bn.get()) == nullptr)
    return nullptr;
  BldPtr bld(OSSL_PARAM_BLD_new());
  const std::pair<const char*, const BIGNUM*> parts[] = {
      {OSSL_PKEY_PARAM_RSA_N, n.get()},          {OSSL_PKEY_PARAM_RSA_E, e.get()},
      {OSSL_PKEY_PARAM_RSA_D, d.get()},          {OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()},
      {OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()},    {OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()},
      {OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()},
  };
  if (!bld) return nullptr;
  for (const auto& [name, v] : parts)
    if (OSSL_PARAM_BLD_push_BN(bld.get(), name, v) != 1) return nullptr;
  ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
  return params ? from_params("RSA", kDefault, EVP_PKEY_KEYPAIR, params.get()) : nullptr;
}

// Big-endian length prefix for the composite encoding: 1217 becomes 00 00 04 c1. Only the low 32
// bits of n are kept.
Bytes be32(size_t n) {
  return {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n)};
}

// Takes pointers because an initializer_list of Bytes would hold a further copy of each part,
// private keys included.
Bytes cat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

// Hybrid: the ML-KEM decapsulation key of a seeded ML-KEM key beside fixed
// classical private bytes, in the row's order.
PkeyPtr hybrid_key(const KeyType& row) {
  PkeyPtr kem = seeded(row.pq, fixed_bytes(row, "hybrid ml-kem seed", 64));
  const prov::ClassicalInfo* ci = vorn_get_classical_info(row.classical_nid);
  if (!kem || ci == nullptr) return nullptr;
  Bytes dk = octets(kem.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  Bytes classical = fixed_bytes(row, "hybrid classical", ci->priv);
  // Clearing the top byte of a 32-byte scalar leaves it below 2^248, while the order of P-256 is
  // close to 2^256. Raw keys are exempt, as they are plain byte strings with no range to meet.
  if (!ci->raw) classical[0] = 0;  // below every curve's order
  Bytes priv = row.pq_first ? cat({&dk, &classical}) : cat({&classical, &dk});
  // Only the private half is handed over, although the selection is a key pair; the public half is
  // left to the provider.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data(), priv.size()),
                         OSSL_PARAM_construct_end()};
  PkeyPtr key = from_params(row.name, kVorn, EVP_PKEY_KEYPAIR, params);
  OPENSSL_cleanse(priv.data(), priv.size());
  OPENSSL_cleanse(dk.data(), dk.size());
  return key;
}

// Composite: be32(L) || classical key (L bytes) || ML-DSA part, for both
// halves of the key; the ML-DSA half from a seed, the classical one fixed.
PkeyPtr composite_key(const KeyType& row) {
  PkeyPtr dsa = seeded(row.pq, fixed_bytes(row, "composite ml-dsa seed", 32));
  PkeyPtr classical;
  // RSA has no entry to look up here and gets its own builder. A classical_nid that is neither RSA
  // nor known to vorn_get_classical_info leaves classical NULL, and the check below then fails the
  // row.
  if (row.classical_nid == NID_rsaEncryption) {
    classical = rsa_key(row);
  } else if (const prov::ClassicalInfo* ci = vorn_get_classical_info(row.classical_nid); ci != nullptr) {
    Bytes d = fixed_bytes(row, "composite classical", ci->priv);
    d[0] = 0;
    classical = ec_key(row.classical_nid, d);
  }
  if (!dsa || !classical) return nullptr;
  unsigned char* der = nullptr;
  // With der NULL on entry, i2d_PrivateKey allocates the buffer itself. It holds a private key, so
  // it is released with OPENSSL_clear_free after the copy.
  const int derlen = i2d_PrivateKey(classical.get(), &der);
  if (derlen <= 0) return nullptr;
  Bytes cpriv(der, der + derlen);
  OPENSSL_clear_free(der, static_cast<size_t>(derlen));
  Bytes cpub;
  // The classical public half differs by type: an RSA key goes in as the DER that i2d_PublicKey
  // writes, an EC key as its bare encoded point.
  if (row.classical_nid == NID_rsaEncryption) {
    unsigned char* p = nullptr;
    const int n = i2d_PublicKey(classical.get(), &p);
    if (n <= 0) return nullptr;
    cpub.assign(p, p + n);
    OPENSSL_free(p);
  } else {
    cpub = octets(classical.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);
  }
  const Bytes sk = octets(dsa.get(), OSSL_PKEY_PARAM_PRIV_KEY), pk = octets(dsa.get(), OSSL_PKEY_PARAM_PUB_KEY);
  // The prefix counts the classical part alone; the ML-DSA part is whatever follows. A 65-byte
  // P-256 point gives 00 00 00 41, the point, then the ML-DSA public key. The classical part comes
  // first here regardless of pq_first, which hybrid_key does follow.
  const Bytes lpriv = be32(cpriv.size()), lpub = be32(cpub.size());
  Bytes priv = cat({&lpriv, &cpriv, &sk});
  PkeyPtr key = from_params(row, kVorn, cat({&lpub, &cpub, &pk}), priv);
  OPENSSL_cleanse(priv.data(), priv.size());
  return key;
}

// The seed label is part of the key's identity: changing it changes the row's fixed key, and seeds
// written from the old key no longer match.
PkeyPtr make_fixed(const KeyType& row) {
  switch (row.kind) {
    case Kind::MLKEM:
    case Kind::MLDSA:
    case Kind::SLHDSA:
      return seeded(row.name, fixed_bytes(row, "seed", seed_len(row)));
    case Kind::HYBRID_KEM:
      return hybrid_key(row);
    case Kind::COMPOSITE:
      return composite_key(row);
  }
  return nullptr;
}

// A first filter only. For a hybrid row, true means that an import is worth trying, and
// default_twin still copes with a refusal.
bool default_has(const KeyType& row) {
  switch (row.kind) {
    case Kind::MLKEM:
    case Kind::MLDSA:
    case Kind::SLHDSA:
      return true;
    case Kind::HYBRID_KEM:
      return row.ietf;
    case Kind::COMPOSITE:
      return false;
  }
  return false;
}

}  // namespace

OSSL_LIB_CTX* lib() {
  // The initialiser runs once and the context is kept until the process ends, because cached keys
  // and the fetched digest refer to it. The default provider is loaded by name since loading
  // another provider explicitly turns off OpenSSL's automatic fallback to it.
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c == nullptr || OSSL_PROVIDER_add_builtin(c, "vornprovider", OSSL_provider_init) != 1 ||
        OSSL_PROVIDER_load(c, "vornprovider") == nullptr || OSSL_PROVIDER_load(c, "default") == nullptr) {
      ERR_print_errors_fp(stderr);
      std::abort();
    }
    return c;
  }();
  return ctx;
}

bool is_kem(const KeyType& row) { return prov::is_kem_kind(row.kind); }
bool is_sig(const KeyType& row) { return prov::is_signature_kind(row.kind); }
// The kind is tested first, so a name of another kind that happens to end in "f" does not count.
bool is_fast_slh(const KeyType& row) { return row.kind == Kind::SLHDSA && std::string_view(row.name).back() == 'f'; }
bool cheap_keygen(const KeyType& row) {
  if (row.kind == Kind::SLHDSA) return is_fast_slh(row);
  return row.classical_nid != NID_rsaEncryption;
}

// The pointers refer to the catalogue's own entries, not to copies.
std::vector<const KeyType*> rows_where(bool (*pred)(const KeyType&)) {
  std::vector<const KeyType*> out;
  for (const KeyType& row : prov::kKeyTypes)
    if (pred(row)) out.push_back(&row);
  return out;
}

// Hashes "vorn-fuzz/" + label + "/" + row name with SHAKE256; the literal 10 is the length of that
// prefix and must change with it. The length n is not hashed, so for one row and label a shorter
// request is a prefix of a longer one. Uses that must be independent need different labels.
Bytes fixed_bytes(const KeyType& row, const char* label, size_t n) {
  static EVP_MD* shake = EVP_MD_fetch(lib(), "SHAKE256", kDefault);
  MdCtxPtr md(EVP_MD_CTX_new());
  Bytes out(n);
  if (shake == nullptr || !md || EVP_DigestInit_ex2(md.get(), shake, nullptr) != 1 ||
      EVP_DigestUpdate(md.get(), "vorn-fuzz/", 10) != 1 || EVP_DigestUpdate(md.get(), label, strlen(label)) != 1 ||
      EVP_DigestUpdate(md.get(), "/", 1) != 1 || EVP_DigestUpdate(md.get(), row.name, strlen(row.name)) != 1 ||
      EVP_DigestFinalXOF(md.get(), out.data(), n) != 1)
    setup_failed(row, "SHAKE256");
  return out;
}

// The cache owns the key: callers borrow the pointer and must not free it. Clearing the error
// queue keeps leftovers from building the key out of a later finding's report.
EVP_PKEY* fixed_key(const KeyType& row) {
  static std::array<EVP_PKEY*, prov::kKeyTypeCount> keys{};
  EVP_PKEY*& key = keys[row_index(row)];
  if (key == nullptr) {
    key = make_fixed(row).release();
    if (key == nullptr) setup_failed(row, "the fixed key cannot be made");
    ERR_clear_error();
  }
  return key;
}

EVP_PKEY* default_twin(const KeyType& row) {
  // Made once per row; NULL when the default provider has no such row.
  static std::array<EVP_PKEY*, prov::kKeyTypeCount> twins{};
  // Needed beside twins because NULL is also a valid outcome; without it a refused import would be
  // repeated on each call.
  static std::array<bool, prov::kKeyTypeCount> tried{};
  const size_t i = row_index(row);
  if (!tried[i]) {
    tried[i] = true;
    if (default_has(row)) {
      EVP_PKEY* ours = fixed_key(row);
      twins[i] =
          from_params(row, kDefault, octets(ours, OSSL_PKEY_PARAM_PUB_KEY), octets(ours, OSSL_PKEY_PARAM_PRIV_KEY))
              .release();
      // OpenSSL's own hybrids refuse some private keys of their groups;
      // those rows are then fuzzed without the comparison.
      if (twins[i] == nullptr && row.kind != Kind::HYBRID_KEM) setup_failed(row, "the default provider's copy");
    }
    // A refused hybrid import leaves errors queued, which finding() would otherwise print next to
    // an unrelated problem.
    ERR_clear_error();
  }
  return twins[i];
}

// The first call, with NULL buffers, only asks for the sizes; the second does the work. An absent
// result covers a failure at either step, with the reason still in the error queue.
std::optional<Encapsulated> encapsulate(EVP_PKEY* key, const char* props, const OSSL_PARAM* params) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, props));
  size_t ctlen = 0, sslen = 0;
  if (!ctx || EVP_PKEY_encapsulate_init(ctx.get(), params) != 1 ||
      EVP_PKEY_encapsulate(ctx.get(), nullptr, &ctlen, nullptr, &sslen) != 1)
    return std::nullopt;
  Encapsulated out{Bytes(ctlen), Bytes(sslen)};
  if (EVP_PKEY_encapsulate(ctx.get(), out.ct.data(), &ctlen, out.ss.data(), &sslen) != 1) return std::nullopt;
  // The second call reports the lengths really written, which may be below the sizes first
  // announced, so the buffers are trimmed to keep comparisons exact.
  out.ct.resize(ctlen);
  out.ss.resize(sslen);
  return out;
}

// A ciphertext of the wrong length may be refused by the size query or by the real call, and both
// give no result. For ML-KEM, a result does not prove the ciphertext genuine: under implicit
// rejection an altered one of the right length yields a different secret instead of an error.
std::optional<Bytes> decapsulate(EVP_PKEY* key, const char* props, const Bytes& ct) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, props));
  size_t len = 0;
  if (!ctx || EVP_PKEY_decapsulate_init(ctx.get(), nullptr) != 1 ||
      EVP_PKEY_decapsulate(ctx.get(), nullptr, &len, ptr(ct), ct.size()) != 1)
    return std::nullopt;
  Bytes ss(len);
  if (EVP_PKEY_decapsulate(ctx.get(), ss.data(), &len, ptr(ct), ct.size()) != 1) return std::nullopt;
  ss.resize(len);
  return ss;
}

PkeyPtr empty_kem_key(const KeyType& row, const char* props) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), row.name, props));
  EVP_PKEY* pkey = nullptr;
  // The group name must be set after paramgen_init and before paramgen. The tests are for <= 0
  // because these calls can return negative values, such as -2 for an unsupported operation.
  if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_group_name(ctx.get(), row.name) <= 0 ||
      EVP_PKEY_paramgen(ctx.get(), &pkey) <= 0)
    return nullptr;
  return PkeyPtr(pkey);
}

// Asks for the length, then fetches. A missing parameter and a failed read both come back empty,
// so a caller that needs the value has to check for that.
Bytes octets(const EVP_PKEY* key, const char* name) {
  size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key, name, nullptr, 0, &len) != 1) return {};
  Bytes out(len);
  if (EVP_PKEY_get_octet_string_param(key, name, out.data(), out.size(), &len) != 1) return {};
  out.resize(len);
  return out;
}

const uint8_t* ptr(const Bytes& b) {
  static const uint8_t kEmpty[1] = {0};
  return b.empty() ? kEmpty : b.data();
}
uint8_t* ptr(Bytes& b) {
  static uint8_t empty[1];
  return b.empty() ? empty : b.data();
}

void finding(const KeyType& row, const char* what) {
  std::fprintf(stderr, "FINDING %s: %s\n", row.name, what);
  ERR_print_errors_fp(stderr);
  std::abort();
}

uint8_t Reader::u8() {
  if (n_ == 0) return 0;
  --n_;
  return *p_++;
}

// Big-endian: 01 02 reads as 258, and a lone last byte 05 as 0x0500 = 1280. The high byte is read
// in its own statement because C++ does not fix the order in which the operands of | are
// evaluated.
size_t Reader::u16() {
  const size_t hi = u8();
  return hi << 8 | u8();
}

Bytes Reader::take(size_t n) {
  // Clamping first keeps p_ from moving past the end of the input, whatever length the caller asks
  // for.
  n = std::min(n, n_);
  Bytes out(p_, p_ + n);
  p_ += n;
  n_ -= n;
  return out;
}

Seed& Seed::u8(unsigned v) {
  b.push_back(static_cast<uint8_t>(v));
  return *this;
}
// High byte first, to match Reader::u16: 258 is stored as 01 02. Bits above the low 16 are
// dropped.
Seed& Seed::u16(size_t v) { return u8(static_cast<unsigned>(v >> 8) & 0xff).u8(static_cast<unsigned>(v) & 0xff); }
Seed& Seed::put(const Bytes& v) {
  b.insert(b.end(), v.begin(), v.end());
  return *this;
}
// The terminating zero byte is not stored.
Seed& Seed::put(const char* text) { return put(Bytes(text, text + strlen(text))); }

namespace {
// Set by maybe_write_seeds before it calls the target's writer; write_seed relies on it, so it
// belongs inside that callback.
std::string g_seed_dir;
}

// An unset or empty variable returns to normal fuzzing. Otherwise the exit here comes before
// libFuzzer runs an input.
void maybe_write_seeds(void (*write)()) {
  const char* dir = std::getenv("VORN_FUZZ_WRITE_SEEDS");
  if (dir == nullptr || *dir == '\0') return;
  g_seed_dir = dir;
  write();
  ERR_clear_error();
  std::exit(0);
}

void write_seed(const std::string& name, const Bytes& content) {
  const std::string path = g_seed_dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // fclose is checked too, because buffered data may reach the disk only then and a full disk
  // would otherwise leave a short seed unnoticed. The directory must already exist, as fopen does
  // not create it.
  if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace vorn::fuzz
