#pragma once
// Key management of the hybrid KEM kind: an ML-KEM key beside a classical
// Diffie-Hellman key (EC curve or X25519/X448), in the part order of the
// row. The functions are those the keymgmt table generator takes under the
// prefix vorn_hybrid (creation, generation and parameters are shared with
// ML-KEM: kem_key.h).
#include <openssl/core.h>

#include <cstddef>

#include "core/catalogue.h"
#include "core/holders.h"
#include "keymgmt/classical.h"
#include "keymgmt/key.h"

namespace vorn::prov {

// ML-KEM public, private and seed parts sized by the level's descriptor;
// the classical half and the two composite encodings (4-byte big-endian
// length of the classical part, then both parts in the row's order).
extern const KindLayout kHybridLayout;

// The classical row of a hybrid key (never NULL for a key of this kind).
const ClassicalInfo& hybrid_classical(const VORN_KEY* key) noexcept;

// Where each half sits in a buffer laid out in the row's order, given the
// sizes of the ML-KEM and the classical pieces.
struct Split {
  size_t pq, classical;
};
inline Split hybrid_split(const VORN_KEY* key, size_t pq_len, size_t classical_len) noexcept {
  return key->row->pq_first ? Split{0, pq_len} : Split{classical_len, 0};
}

// The public key in the form TLS sends and "pub" carries: both parts in
// the row's order, without the length prefix.
inline const unsigned char* hybrid_public_data(const VORN_KEY* key) noexcept { return key->comp_pub.data + 4; }
inline size_t hybrid_public_size(const VORN_KEY* key) noexcept { return key->comp_pub.size - 4; }

// "priv" as export and get-params give it, and as OpenSSL's own hybrids
// write and read it: both private parts in the row's order, without the
// prefix. The ML-KEM public key is inside the ML-KEM private key.
inline const unsigned char* hybrid_private_data(const VORN_KEY* key) noexcept { return key->comp_priv.data + 4; }
inline size_t hybrid_private_size(const VORN_KEY* key) noexcept { return key->comp_priv.size - 4; }

// Makes a fresh key of the row (key_change) the public key in `in` (both
// parts, row order, unprefixed or with the 4-byte prefix when
// `prefixed_ok`). False, with a reason raised under `func`, when the bytes
// are not such a key.
bool hybrid_set_public(VORN_KEY* key, const unsigned char* in, size_t len, bool prefixed_ok,
                       const char* func) noexcept;

}  // namespace vorn::prov

extern "C" {
int vorn_hybrid_import(void* key, int selection, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_hybrid_import_types(int selection);
int vorn_hybrid_export(void* key, int selection, OSSL_CALLBACK* cb, void* cbarg);
const OSSL_PARAM* vorn_hybrid_export_types(int selection);
}
