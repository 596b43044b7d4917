// HashSLH-DSA (FIPS 205 section 10.2.2): sign 0x01 || |ctx| || ctx ||
// OID(PH) || PH(M) with the internal functions, so pre-hashed signatures
// are domain-separated from pure ones.
#include <cstring>

#include "slhdsa/slh_internal.h"

namespace vorn::slhdsa {
namespace {

// Builds one short string from context, hash identifier and message digest, and passes it to the
// internal sign or verify function in place of the message. Both C entry points go through the
// same padding function with a stack buffer, so signer and verifier use the same layout, and both
// take a length of 0 as a refusal. The hash is looked up by name in a table whose row also
// supplies the last OID byte and the digest length; the SHA-3 and SHAKE wrappers fix output
// lengths so that they fit the table's function pointer.
void ph_sha3_224(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 28, m, len); }
void ph_sha3_256(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 32, m, len); }
void ph_sha3_384(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 48, m, len); }
void ph_sha3_512(uint8_t* out, const uint8_t* m, size_t len) { sha3(out, 64, m, len); }
void ph_shake_128(uint8_t* out, const uint8_t* m, size_t len) { shake(out, 32, m, len, 16); }
void ph_shake_256(uint8_t* out, const uint8_t* m, size_t len) { shake(out, 64, m, len, 32); }

struct PreHash {
  const char* name;
  uint8_t oid_last;  // last byte of 2.16.840.1.101.3.4.2.x
  void (*digest)(uint8_t* out, const uint8_t* m, size_t len);
  size_t len;
};

// len must equal what the digest function writes, because the returned length is computed from it.
// For SHAKE-256 both the row and the wrapper say 64.
const PreHash kPreHashes[] = {
    {"SHA2-256", 0x01, sha2_256, 32},     {"SHA2-384", 0x02, sha2_384, 48},
    {"SHA2-512", 0x03, sha2_512, 64},     {"SHA2-224", 0x04, sha2_224, 28},
    {"SHA2-512/224", 0x05, sha2_512_224, 28}, {"SHA2-512/256", 0x06, sha2_512_256, 32},
    {"SHA3-224", 0x07, ph_sha3_224, 28},  {"SHA3-256", 0x08, ph_sha3_256, 32},
    {"SHA3-384", 0x09, ph_sha3_384, 48},  {"SHA3-512", 0x0a, ph_sha3_512, 64},
    {"SHAKE-128", 0x0b, ph_shake_128, 32}, {"SHAKE-256", 0x0c, ph_shake_256, 64},
};

// DER of the NIST hash-algorithm arc 2.16.840.1.101.3.4.2, without the last byte.
const uint8_t kOidPrefix[10] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};

const uint8_t kEmpty[1] = {0};

}  // namespace

// Returns the number of bytes written to mp, or 0 when the arguments are refused. The caller
// provides the room: at most 2 + 255 + 11 + 64 = 332 bytes.
size_t hash_slh_dsa_pad(uint8_t* mp, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                        const char* ph) {
  // The context length is stored in a single byte, hence the limit of 255. A null pointer is
  // accepted only together with length 0.
  if (ctxlen > 255 || ph == nullptr || (ctx == nullptr && ctxlen != 0) || (msg == nullptr && msglen != 0)) return 0;
  const PreHash* hash = nullptr;
  for (const PreHash& e : kPreHashes) {
    if (std::strcmp(e.name, ph) == 0) {
      hash = &e;
      break;
    }
  }
  if (hash == nullptr) return 0;
  size_t off = 0;
  mp[off++] = 0x01;
  mp[off++] = static_cast<uint8_t>(ctxlen);
  if (ctxlen != 0) std::memcpy(mp + off, ctx, ctxlen);
  off += ctxlen;
  std::memcpy(mp + off, kOidPrefix, sizeof kOidPrefix);
  off += sizeof kOidPrefix;
  mp[off++] = hash->oid_last;
  // A null message is allowed when msglen is 0, and kEmpty then gives the digest a real pointer.
  hash->digest(mp + off, msg != nullptr ? msg : kEmpty, msglen);
  return off + hash->len;
}

}  // namespace vorn::slhdsa

using vorn::slhdsa::hash_slh_dsa_pad;
using vorn::slhdsa::kPrehashMax;

extern "C" {

size_t hash_slh_sign(uint8_t* sig, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                     const char* ph, const uint8_t* sk, const uint8_t* opt_rand, const slh_param* prm) {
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
