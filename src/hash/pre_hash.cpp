/*
 * A static table of twelve hash functions, found by identifier or by name, and a writer that uses
 * the row found to build the bytes that go before the digest in a pre-hash signature. Both lookups
 * return pointers into the same constant table, so the caller has nothing to free. The writer
 * trusts the caller for the size of out.
 */
#include "hash/pre_hash.h"

#include <cstring>
#include <iterator>

namespace vorn::hash {
namespace {

constexpr PreHash kPreHashes[] = {
    {1, "SHA2-224", 0x04, 28},     {2, "SHA2-256", 0x01, 32},      {3, "SHA2-384", 0x02, 48},
    {4, "SHA2-512", 0x03, 64},     {5, "SHA2-512/224", 0x05, 28},  {6, "SHA2-512/256", 0x06, 32},
    {7, "SHA3-224", 0x07, 28},     {8, "SHA3-256", 0x08, 32},      {9, "SHA3-384", 0x09, 48},
    {10, "SHA3-512", 0x0a, 64},    {11, "SHAKE-128", 0x0b, 32},    {12, "SHAKE-256", 0x0c, 64},
};

static_assert(std::size(kPreHashes) == kPreHashCount);

// Evaluated at compile time only. The digest bound keeps buffers sized by kPreHashMessageMax large
// enough for any row.
constexpr bool rows_in_id_order() {
  for (size_t i = 0; i < std::size(kPreHashes); i++)
    if (kPreHashes[i].id != static_cast<int>(i) + 1 || kPreHashes[i].digest_bytes > kPreHashDigestMax) return false;
  return true;
}
static_assert(rows_in_id_order(), "pre_hash_by_id indexes the table by identifier - 1");

// DER of the NIST hash-algorithm arc 2.16.840.1.101.3.4.2, without the last arc.
constexpr uint8_t kOidStem[kPreHashOidBytes - 1] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};

}  // namespace

const PreHash* pre_hash_by_id(int id) noexcept {
  if (id < 1 || id > static_cast<int>(std::size(kPreHashes))) return nullptr;
  return &kPreHashes[id - 1];
}

const PreHash* pre_hash_by_name(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  for (const PreHash& h : kPreHashes)
    if (std::strcmp(h.name, name) == 0) return &h;
  return nullptr;
}

size_t pre_hash_prefix(uint8_t* out, const uint8_t* ctx, size_t ctxlen, const PreHash& h) noexcept {
  // The length field is a single byte, so 255 is the longest context it can express.
  if (ctxlen > 255 || (ctx == nullptr && ctxlen != 0)) return 0;
  size_t n = 0;
  out[n++] = 0x01;
  out[n++] = static_cast<uint8_t>(ctxlen);
  if (ctxlen != 0) std::memcpy(out + n, ctx, ctxlen);
  // With a 3-byte context n goes from 2 to 5, then 15 after the stem and 16 after the last arc.
  n += ctxlen;
  std::memcpy(out + n, kOidStem, sizeof kOidStem);
  n += sizeof kOidStem;
  out[n++] = h.oid_arc;
  return n;
}

}  // namespace vorn::hash
