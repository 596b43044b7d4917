// HashSLH-DSA (FIPS 205 section 10.2.2): sign 0x01 || |ctx| || ctx ||
// OID(PH) || PH(M) with the internal functions, so pre-hashed signatures
// are domain-separated from pure ones.
#include <cstring>
#include <iterator>

#include "hash/pre_hash.h"
#include "slhdsa/slh_internal.h"

namespace vorn::slhdsa {
namespace {

// Turns a message of any length into a short formatted M' and signs or verifies that instead of
// the message. The wrappers below adapt the SHA-3 and SHAKE calls to one signature, so that a
// single table can dispatch every hash. Signing and verifying both build M' through
// hash_slh_dsa_pad in a stack buffer, so the two sides cannot format it differently. A length of 0
// from it means failure, and both entry points then return 0 without calling the internal
// functions.
void ph_sha3_224(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 28, m, len); }
void ph_sha3_256(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 32, m, len); }
void ph_sha3_384(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 48, m, len); }
void ph_sha3_512(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 64, m, len); }
// SHAKE has no fixed output length, so it is set here and must equal the digest_bytes of the table
// row.
void ph_shake_128(uint8_t* out, const uint8_t* m, size_t len) { shake(out, 32, m, len, 16); }
void ph_shake_256(uint8_t* out, const uint8_t* m, size_t len) { shake(out, 64, m, len, 32); }

using Digest = void (*)(uint8_t* out, const uint8_t* m, size_t len);

// This engine's function for each row of the shared pre-hash table, by
// identifier - 1; the table says how long each digest is.
constexpr Digest kDigests[] = {
    sha2_224,    sha2_256,    sha2_384,    sha2_512,    sha2_512_224, sha2_512_256,
    ph_sha3_224, ph_sha3_256, ph_sha3_384, ph_sha3_512, ph_shake_128, ph_shake_256,
};
// Checks the count only; the order must also follow the identifiers.
static_assert(std::size(kDigests) == hash::kPreHashCount);
static_assert(kPrehashMax == hash::kPreHashMessageMax);

// Gives the hash a non-null pointer when an empty message comes as nullptr.
const uint8_t kEmpty[1] = {0};

}  // namespace

size_t hash_slh_dsa_pad(uint8_t* mp, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                        const char* ph) {
  if (msg == nullptr && msglen != 0) return 0;
  const hash::PreHash* h = hash::pre_hash_by_name(ph);
  if (h == nullptr) return 0;
  const size_t off = hash::pre_hash_prefix(mp, ctx, ctxlen, *h);
  if (off == 0) return 0;
  // The digest goes straight behind the prefix. With a 10-byte context and SHA-256, off is 2 + 10
  // + 11 = 23 and the result 55.
  kDigests[h->id - 1](mp + off, msg != nullptr ? msg : kEmpty, msglen);
  return off + h->digest_bytes;
}

}  // namespace vorn::slhdsa

using vorn::slhdsa::hash_slh_dsa_pad;
using vorn::slhdsa::kPrehashMax;

extern "C" {

size_t hash_slh_sign(uint8_t* sig, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                     const char* ph, const uint8_t* sk, const uint8_t* opt_rand, const slh_param* prm) {
  // Holds the longest M', 332 bytes, so the message length never affects it.
  uint8_t mp[kPrehashMax];
  const size_t len = hash_slh_dsa_pad(mp, msg, msglen, ctx, ctxlen, ph);
  if (len == 0) return 0;
  return slh_sign_internal(sig, mp, len, sk, opt_rand, prm);
}

int hash_slh_verify(const uint8_t* msg, size_t msglen, const uint8_t* sig, size_t siglen, const uint8_t* ctx,
                    size_t ctxlen, const char* ph, const uint8_t* pk, const slh_param* prm) {
  uint8_t mp[kPrehashMax];
  const size_t len = hash_slh_dsa_pad(mp, msg, msglen, ctx, ctxlen, ph);
  if (len == 0) return 0;
  return slh_verify_internal(mp, len, sig, siglen, pk, prm);
}

}  // extern "C"
