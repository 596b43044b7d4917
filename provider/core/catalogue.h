#pragma once
// The key-type catalogue as constant data, produced from catalogue.def.
#include <openssl/obj_mac.h>

#include <cstddef>

namespace vorn::prov {

enum class Kind { MLKEM, HYBRID_KEM, MLDSA, COMPOSITE, SLHDSA };

// Description strings are made by literal concatenation in the row macro,
// in both the long and the short style; the kind picks one (see algorithms.cpp).
struct EncoderDescs {
  const char* der_priv_long;
  const char* der_pub_long;
  const char* pem_priv_long;
  const char* pem_pub_long;
  const char* text_long;
  const char* der_priv_short;
  const char* der_pub_short;
  const char* pem_priv_short;
  const char* pem_pub_short;
  const char* text_short;
  const char* der_enc_by_label;
  const char* pem_enc_by_label;
  const char* der_enc_by_name;
  const char* pem_enc_by_name;
};

struct DecoderDescs {
  const char* der_pub_long;
  const char* der_priv_long;
  const char* pem_long;
  const char* der_pub_short;
  const char* der_priv_short;
  const char* pem_short;
};

struct KeyType {
  Kind kind;
  const char* name;
  const char* tag;
  const char* pq;
  int classical_nid;
  int security_bits;
  int tls_id;
  int oid_pos;
  const char* oid;
  const char* oid_env;
  const char* oid_sn;
  const char* keymgmt_desc;
  const char* label;
  const char* op_desc;
  EncoderDescs enc;
  DecoderDescs dec;
  bool pq_first;
  int rsa_bits;
  int rsa_padding;
  bool ietf;
};

#define VORN_KEYTYPE(kind, name, tag, pq, classical, bits, tls, oid_pos, oid, oid_env, oid_sn, kmd, label, opd, \
                     pq_first, rsa_bits, rsa_padding, ietf)                                                 \
  {Kind::kind, name, #tag, pq, classical, bits, tls, oid_pos, oid, oid_env, oid_sn, kmd, label, opd,               \
   {label " DER encoder", label " DER public encoder", label " PEM encoder", label " PEM public encoder",          \
    label " TEXT encoder", label " DER", label " DER public", label " PEM", label " PEM public", label " TEXT",     \
    label " encrypted DER", label " encrypted PEM", name " encrypted DER", name " encrypted PEM"},                 \
   {label " DER decoder", label " PKCS#8 DER decoder", label " PEM decoder", label " DER", label " PKCS#8 DER",   \
    label " PEM"},                                                                                                  \
   pq_first != 0, rsa_bits, rsa_padding, ietf != 0},
inline constexpr KeyType kKeyTypes[] = {
#include "core/catalogue.def"
};

inline constexpr size_t kKeyTypeCount = sizeof kKeyTypes / sizeof kKeyTypes[0];

// Row numbers by tag: VORN_KT_mlkem768 is the row of ML-KEM-768.
enum KeyTypeRow : size_t {
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_KT_##tag,
#include "core/catalogue.def"
};

constexpr bool is_kem_kind(Kind k) { return k == Kind::MLKEM || k == Kind::HYBRID_KEM; }
constexpr bool is_signature_kind(Kind k) { return !is_kem_kind(k); }

constexpr size_t count_kind(bool (*pred)(Kind)) {
  size_t n = 0;
  for (const auto& kt : kKeyTypes) n += pred(kt.kind) ? 1 : 0;
  return n;
}

// The classical half is a raw X25519/X448 key rather than an EC point.
constexpr bool has_raw_classical(const KeyType& kt) {
  return kt.classical_nid == NID_X25519 || kt.classical_nid == NID_X448;
}
constexpr bool has_classical(const KeyType& kt) { return kt.classical_nid != NID_undef; }

// The three hybrid groups named after the IETF hybrid code points.
constexpr bool is_ietf_hybrid(const KeyType& kt) { return kt.kind == Kind::HYBRID_KEM && kt.ietf; }

// Columns that must agree with each other.
constexpr bool columns_consistent() {
  for (const auto& kt : kKeyTypes) {
    if ((kt.classical_nid == NID_rsaEncryption) != (kt.rsa_bits > 0)) return false;
    if ((kt.rsa_bits > 0) != (kt.rsa_padding != 0)) return false;
    if (kt.ietf && kt.kind != Kind::HYBRID_KEM) return false;
    if (!has_classical(kt) && !kt.pq_first) return false;
    if (has_classical(kt) != (kt.kind == Kind::HYBRID_KEM || kt.kind == Kind::COMPOSITE)) return false;
  }
  return true;
}
static_assert(columns_consistent(), "catalogue columns disagree");

// The row of a catalogue entry, by address.
constexpr size_t row_index(const KeyType& kt) { return static_cast<size_t>(&kt - kKeyTypes); }

}  // namespace vorn::prov
