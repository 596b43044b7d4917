// Known-answer checks of the three library families, through the library
// calls the provider's operations make: ML-KEM-768 encapsulation and
// decapsulation (including implicit rejection) and a fresh key's round trip,
// ML-DSA-65 and SLH-DSA-SHA2-128f key generation from a seed, deterministic
// signing and verification (including the refusal of a changed signature).
#include "core/self_test.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "core/self_test_kat.h"
#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/sha2.h"
#include "vorn/slhdsa.h"

namespace {

using vorn::prov::FreeWith;
using vorn::prov::SecureBytes;
namespace kat = vorn::prov::kat;

// The answers compared against; a copy so that the test hook can spoil one.
struct Answers {
  // One row per kat::Answer value, so an enumerator is directly the row index; each row holds
  // kAnswerSize bytes.
  uint8_t v[kat::ANSWER_COUNT][kat::kAnswerSize];
  // Being constexpr, this lets g_answers be filled before any run-time initialisation, so a
  // self-test started early in module load still sees the full table.
  constexpr Answers() : v{} {
    for (int a = 0; a < kat::ANSWER_COUNT; a++)
      for (size_t i = 0; i < kat::kAnswerSize; i++) v[a][i] = kat::kAnswers[static_cast<size_t>(a)][i];
  }
};
// Mutable state shared by the checks: matches reads it and vorn_self_test_corrupt writes it. A
// flipped bit therefore stays in force for later runs until it is flipped back.
Answers g_answers;

// `got` must have kAnswerSize readable bytes, because the length is not passed in. CRYPTO_memcmp
// returns 0 for equal buffers and takes the same time wherever they differ, which suits the shared
// secrets compared here.
bool matches(kat::Answer a, const uint8_t* got) {
  return CRYPTO_memcmp(got, g_answers.v[a], kat::kAnswerSize) == 0;
}

// Reduces outputs of any length, such as ciphertexts, public keys and signatures, to a 32-byte
// digest, so that they fit the same answer table as the raw secrets.
bool hash_matches(kat::Answer a, const uint8_t* data, size_t len) {
  uint8_t digest[SHA2_256_DIGEST_LEN];
  sha2_256(digest, data, len);
  return matches(a, digest);
}

// Takes lower-case digits only: 'c' gives 12, while 'C' gives -1 like any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text must be exactly two digits per output byte, so 2400 bytes need 4800 characters. On a
// bad digit the bytes before it have already been written, and the caller must discard the buffer.
bool decode_hex(const char* hex, uint8_t* out, size_t n) {
  if (std::strlen(hex) != 2 * n) return false;
  for (size_t i = 0; i < n; i++) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Zeroed heap buffer for values that need no secrecy; keys and shared secrets go into SecureBytes
// instead. The allocation can fail, so users test `p` before touching it.
struct PublicBytes {
  explicit PublicBytes(size_t n) : p(static_cast<unsigned char*>(OPENSSL_zalloc(n))) {}
  std::unique_ptr<unsigned char, vorn::prov::OpensslFree> p;
};

// Runs encapsulation, decapsulation and decapsulation of a changed ciphertext in that order, each
// feeding the next through `ct`.
bool kem_known_answers() {
  std::unique_ptr<VORN_KEM, FreeWith<VORN_KEM_free>> kem(VORN_KEM_new("ML-KEM-768"));
  // The sizes are checked before any buffer is used, since the fixed key text and the offset of
  // `ek` below fit only these lengths.
  if (!kem || kem->secret_key_size != kat::kMlkemDecapsKeySize || kem->public_key_size != kat::kMlkemEncapsKeySize)
    return false;
  PublicBytes ct(kem->ciphertext_size);
  SecureBytes dk(kem->secret_key_size), ss(kem->shared_secret_size), ss2(kem->shared_secret_size);
  // matches reads kAnswerSize bytes from `ss` and `ss2`, so a shorter shared secret has to be
  // refused here.
  if (!ct.p || !dk || !ss || !ss2 || kem->shared_secret_size != kat::kAnswerSize) return false;
  if (!decode_hex(kat::kMlkemDecapsKeyHex, dk.data(), dk.size())) return false;
  // Points into `dk` rather than at a copy: bytes 1152 to 2335 of the 2400 are the encapsulation
  // key.
  const uint8_t* ek = dk.data() + kat::kMlkemEncapsKeyOffset;
  const int level = kem->level;

  if (VORN_KEM_encaps_derand(kem.get(), ct.p.get(), ss.data(), ek, kat::kMlkemCoins.data()) != 0 ||
      !hash_matches(kat::MLKEM_CIPHERTEXT_HASH, ct.p.get(), kem->ciphertext_size) ||
      !matches(kat::MLKEM_SHARED_SECRET, ss.data()))
    return false;
  // The result goes into `ss2`, not `ss`, so that a decapsulation which wrote nothing could not
  // pass on the secret left by encapsulation.
  if (VORN_KEM_decapsulate(level, ss2.data(), ct.p.get(), dk.data()) != 0 ||
      !matches(kat::MLKEM_SHARED_SECRET, ss2.data()))
    return false;
  ct.p.get()[kat::kTamperByte] ^= kat::kTamperMask;
  // With implicit rejection a changed ciphertext is no error: the call must still return 0 but
  // yield the other, rejection secret. `ss2` holds the real secret from the step above, so an
  // untouched buffer fails here.
  return VORN_KEM_decapsulate(level, ss2.data(), ct.p.get(), dk.data()) == 0 &&
         matches(kat::MLKEM_REJECTION_SECRET, ss2.data());
}

// Key generation from fresh randomness, as the key management makes keys
// (drawn from the provider's library context), has no known answer: a round
// trip to itself is what can be checked.
bool kem_fresh_key_round_trip(OSSL_LIB_CTX* libctx) {
  std::unique_ptr<VORN_KEM, FreeWith<VORN_KEM_free>> kem(VORN_KEM_new("ML-KEM-768"));
  if (!kem) return false;
  PublicBytes pk(kem->public_key_size), ct(kem->ciphertext_size);
  SecureBytes sk(kem->secret_key_size), seed(VORN_KEM_KEYPAIR_SEED_BYTES), coins(VORN_KEM_ENCAPS_COINS_BYTES),
      ss(kem->shared_secret_size), ss2(kem->shared_secret_size);
  if (!pk.p || !ct.p || !sk || !seed || !coins || !ss || !ss2) return false;
  return vorn::prov::random_secret(libctx, seed.data(), seed.size()) &&
         vorn::prov::random_secret(libctx, coins.data(), coins.size()) &&
         VORN_KEM_keypair_from_seed(kem.get(), pk.p.get(), sk.data(), seed.data()) == 0 &&
         VORN_KEM_encaps_derand(kem.get(), ct.p.get(), ss.data(), pk.p.get(), coins.data()) == 0 &&
         VORN_KEM_decapsulate(kem->level, ss2.data(), ct.p.get(), sk.data()) == 0 &&
         CRYPTO_memcmp(ss.data(), ss2.data(), kem->shared_secret_size) == 0;
}

// The two signature families differ in names, seeds and argument order.
struct MlDsa {
  using Obj = VORN_MLDSA;
  static constexpr const char* kName = "ML-DSA-65";
  static constexpr kat::Answer kPublicKeyHash = kat::MLDSA_PUBLIC_KEY_HASH;
  static constexpr kat::Answer kSignatureHash = kat::MLDSA_SIGNATURE_HASH;
  static Obj* make() { return VORN_MLDSA_new(kName); }
  static void release(Obj* o) { VORN_MLDSA_free(o); }
  static int keypair(const Obj* o, uint8_t* pk, uint8_t* sk) {
    return VORN_MLDSA_keypair_internal(o, pk, sk, kat::kMldsaSeed.data());
  }
  // Pure signing with an empty context and zero randomness: M' = 0 || 0 || M.
  static int sign(const Obj* o, uint8_t* sig, size_t* siglen, const uint8_t* sk) {
    // The first byte marks pure signing and the second is the context length. The internal call
    // takes the message prefix as given, so it is spelled out here.
    static constexpr uint8_t kPrefix[2] = {0, 0};
    static constexpr uint8_t kZeroRandom[32] = {};
    // kMessage is a list of characters without a terminating zero, so sizeof gives its 14 bytes
    // exactly.
    return VORN_MLDSA_sign_internal(o, sig, siglen, kat::kMessage, sizeof kat::kMessage, kPrefix, sizeof kPrefix,
                                    kZeroRandom, sk, 0);
  }
  // No prefix is passed here, so this passes only if the verifier arrives at the same
  // empty-context message that sign built by hand.
  static int verify(const Obj* o, const uint8_t* sig, size_t siglen, const uint8_t* pk) {
    return VORN_MLDSA_verify(o, sig, siglen, kat::kMessage, sizeof kat::kMessage, pk);
  }
};

struct SlhDsa {
  using Obj = VORN_SLHDSA;
  static constexpr const char* kName = "SLH-DSA-SHA2-128f";
  static constexpr kat::Answer kPublicKeyHash = kat::SLHDSA_PUBLIC_KEY_HASH;
  static constexpr kat::Answer kSignatureHash = kat::SLHDSA_SIGNATURE_HASH;
  static Obj* make() { return VORN_SLHDSA_new(kName); }
  static void release(Obj* o) { VORN_SLHDSA_free(o); }
  static int keypair(const Obj* o, uint8_t* pk, uint8_t* sk) {
    const uint8_t* seed = kat::kSlhdsaSeed.data();
    // The seed is three equal parts: 48 / 3 = 16, so SK.seed starts at byte 0, SK.prf at 16 and
    // PK.seed at 32.
    const size_t n = kat::kSlhdsaSeed.size() / 3;
    return VORN_SLHDSA_keypair_internal(o, pk, sk, seed, seed + n, seed + 2 * n);
  }
  // No additional randomness: the deterministic signature, empty context.
  static int sign(const Obj* o, uint8_t* sig, size_t* siglen, const uint8_t* sk) {
    return VORN_SLHDSA_sign_ex(o, sig, siglen, kat::kMessage, sizeof kat::kMessage, nullptr, 0, nullptr, sk);
  }
  // Message before signature, the reverse of the ML-DSA call. Both are pointer and length pairs,
  // so swapping them would still compile.
  static int verify(const Obj* o, const uint8_t* sig, size_t siglen, const uint8_t* pk) {
    return VORN_SLHDSA_verify(o, kat::kMessage, sizeof kat::kMessage, sig, siglen, pk);
  }
};

// F supplies the names, seeds and argument order; the sequence of checks is the same for both
// families.
template <class F>
bool signature_known_answers() {
  std::unique_ptr<typename F::Obj, FreeWith<F::release>> obj(F::make());
  if (!obj) return false;
  PublicBytes pk(obj->public_key_size), sig(obj->signature_size);
  SecureBytes sk(obj->secret_key_size);
  if (!pk.p || !sig.p || !sk) return false;
  size_t siglen = obj->signature_size;  // the capacity on entry
  // Each step uses what the one before produced: the key pair, then the signature, then its
  // verification. The length is compared before hashing, so the digest covers a complete
  // signature.
  if (F::keypair(obj.get(), pk.p.get(), sk.data()) != 0 ||
      !hash_matches(F::kPublicKeyHash, pk.p.get(), obj->public_key_size) ||
      F::sign(obj.get(), sig.p.get(), &siglen, sk.data()) != 0 || siglen != obj->signature_size ||
      !hash_matches(F::kSignatureHash, sig.p.get(), siglen) || F::verify(obj.get(), sig.p.get(), siglen, pk.p.get()) != 0)
    return false;
  // A verifier that accepts everything would pass the lines above.
  sig.p.get()[siglen / 2] ^= 0x01;
  // The flipped bit lies in the middle, at byte 1654 of a 3309-byte ML-DSA-65 signature. Any
  // non-zero result counts as a refusal.
  return F::verify(obj.get(), sig.p.get(), siglen, pk.p.get()) != 0;
}

}  // namespace

extern "C" int vorn_self_test(void* provctx) {
  // Everything the provider draws comes from its own library context; one
  // whose providers offer no random generator can make no key.
  // (The library may have been made ready by another context already.)
  OSSL_LIB_CTX* libctx = vorn::prov::libctx_of(provctx);
  unsigned char probe[1];
  if (!vorn::prov::library_ready(libctx) || !vorn::prov::random_public(libctx, probe, sizeof probe)) {
    vorn::prov::raise_detail(vorn::prov::VORN_R_INTERNAL_ERROR, __FILE__, __LINE__, "vorn_self_test",
                             "no working random generator in the provider's library context");
    return 0;
  }
  if (kem_known_answers() && kem_fresh_key_round_trip(libctx) && signature_known_answers<MlDsa>() &&
      signature_known_answers<SlhDsa>())
    return 1;
  vorn::prov::raise_detail(vorn::prov::VORN_R_INTERNAL_ERROR, __FILE__, __LINE__, "vorn_self_test",
                           "a known-answer check failed or could not run");
  return 0;
}

extern "C" int vorn_self_test_corrupt(int answer) {
  // ANSWER_COUNT itself is refused too, which keeps the index inside the table.
  if (answer < 0 || answer >= kat::ANSWER_COUNT) return 0;
  // XOR undoes itself: a first byte of 0x9c becomes 0x1c, and 0x9c again on the next call.
  g_answers.v[answer][0] ^= 0x80;
  return 1;
}
