#pragma once
// The hash functions a signer may pre-hash with (HashML-DSA, FIPS 204
// section 5.4; HashSLH-DSA, FIPS 205 section 10.2), with the OID that binds
// each into the signed string M'. One table for both families: ML-DSA's
// interface names a hash by its identifier (VORN_MLDSA_HASH_*), SLH-DSA's
// by its name ("SHA2-256", ...); both look up the same row and write the
// same prefix.
#include <cstddef>
#include <cstdint>

namespace vorn::hash {

struct PreHash {
  int id;                // VORN_MLDSA_HASH_* identifier
  const char* name;      // the name HashSLH-DSA callers pass
  uint8_t oid_arc;       // last arc of 2.16.840.1.101.3.4.2.x
  uint8_t digest_bytes;  // length of PH(M)
};

inline constexpr int kPreHashCount = 12;          // identifiers 1 .. kPreHashCount
inline constexpr size_t kPreHashOidBytes = 11;  // DER of the OID, tag and length included
inline constexpr size_t kPreHashDigestMax = 64;
// The longest M' prefix with its digest: 0x01 | ctxlen | ctx(255) | OID | PH(M).
inline constexpr size_t kPreHashMessageMax = 2 + 255 + kPreHashOidBytes + kPreHashDigestMax;

// The row for an identifier or a name (exact, case-sensitive); nullptr for
// any other, identifier 0 (no hash) and a NULL name included.
const PreHash* pre_hash_by_id(int id) noexcept;
const PreHash* pre_hash_by_name(const char* name) noexcept;

// Writes 0x01 | ctxlen | ctx | DER(OID of h) to out and returns its length;
// PH(M) goes right after it. 0 for a context over 255 bytes or a NULL ctx
// with a nonzero length, with nothing written.
size_t pre_hash_prefix(uint8_t* out, const uint8_t* ctx, size_t ctxlen, const PreHash& h) noexcept;

}  // namespace vorn::hash
