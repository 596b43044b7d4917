#pragma once
// The hybrid KEM groups with their published sizes, written out here rather
// than computed, and the pieces of their byte layouts, for the hybrid tests.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "provider_env.h"

namespace vorn::provtest {

struct HybridGroup {
  const char* name;
  size_t pub;      // "pub" / "encoded-pub-key": both public parts
  size_t ct;       // ciphertext
  size_t ss;       // shared secret
  size_t payload;  // "priv": 4-byte prefix, both private parts, ML-KEM public key
  const Row* row;  // the catalogue row (part order, classical half, level)
  size_t mlkem_pk, mlkem_sk, mlkem_ct;

  bool mlkem_first() const { return row->pq_first; }
  int nid() const { return row->classical_nid; }
  bool raw() const;  // X25519 / X448
  size_t classical_pub() const { return pub - mlkem_pk; }
  size_t classical_priv() const { return payload - 4 - mlkem_sk - mlkem_pk; }
  size_t classical_ss() const { return ss - 32; }
  const char* mlkem() const { return row->pq; }
};

// gtest prints a group by its name.
inline void PrintTo(const HybridGroup& g, std::ostream* os) { *os << g.name; }

const std::vector<HybridGroup>& hybrid_groups();
const HybridGroup& hybrid_group(const char* name);

// [a | b] in the group's part order: where the ML-KEM piece of `mlkem_len`
// bytes and the classical piece of `classical_len` bytes start.
struct Pieces {
  size_t pq, classical;
};
inline Pieces pieces(const HybridGroup& g, size_t mlkem_len, size_t classical_len) {
  return g.mlkem_first() ? Pieces{0, mlkem_len} : Pieces{classical_len, 0};
}
inline Bytes slice(const Bytes& b, size_t at, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Default-provider keys of the classical algorithm, made from raw bytes.
PkeyPtr classical_public(OSSL_LIB_CTX* libctx, const HybridGroup& g, const Bytes& pub);
PkeyPtr classical_private(OSSL_LIB_CTX* libctx, const HybridGroup& g, const Bytes& priv);
// The default provider's Diffie-Hellman result, or empty.
Bytes classical_derive(OSSL_LIB_CTX* libctx, EVP_PKEY* own, EVP_PKEY* peer);

// As the TLS stack makes the server's key: parameter generation with the
// group name, then the client's share as "encoded-pub-key".
PkeyPtr paramgen(OSSL_LIB_CTX* libctx, const char* name, const char* props);
PkeyPtr from_share(OSSL_LIB_CTX* libctx, const char* name, const char* props, const Bytes& share);
Bytes encoded_public(EVP_PKEY* pkey);

}  // namespace vorn::provtest
