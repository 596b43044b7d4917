#pragma once
// The key-type catalogue as constant data, produced from catalogue.def.
#include <openssl/obj_mac.h>

#include <array>
#include <cstddef>
#include <iterator>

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
  int oid_rank;  // the column: place among the rows of its kind in the OID list
  int oid_pos;   // derived: position in the OID list (vorn_oid_alg_list)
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

#define VORN_KEYTYPE(kind, name, tag, pq, classical, bits, tls, oid_rank, oid, oid_env, oid_sn, kmd, label, opd, \
                     pq_first, rsa_bits, rsa_padding, ietf)                                                  \
  {Kind::kind, name, #tag, pq, classical, bits, tls, oid_rank, -1, oid, oid_env, oid_sn, kmd, label, opd,          \
   {label " DER encoder", label " DER public encoder", label " PEM encoder", label " PEM public encoder",          \
    label " TEXT encoder", label " DER", label " DER public", label " PEM", label " PEM public", label " TEXT",     \
    label " encrypted DER", label " encrypted PEM", name " encrypted DER", name " encrypted PEM"},                 \
   {label " DER decoder", label " PKCS#8 DER decoder", label " PEM decoder", label " DER", label " PKCS#8 DER",   \
    label " PEM"},                                                                                                  \
   pq_first != 0, rsa_bits, rsa_padding, ietf != 0},
inline constexpr KeyType kCatalogueRows[] = {
#include "core/catalogue.def"
};

inline constexpr size_t kKeyTypeCount = std::size(kCatalogueRows);

// The registered OID list (vorn_oid_alg_list) holds the kinds in this order,
// each kind's rows by their oid_rank: the pure algorithms first, SLH-DSA,
// which has no OID variables, last.
inline constexpr Kind kOidKindOrder[] = {Kind::MLKEM, Kind::MLDSA, Kind::HYBRID_KEM, Kind::COMPOSITE, Kind::SLHDSA};

struct KeyTypeTable {
  KeyType rows[kKeyTypeCount];
};

// The rows with their OID positions: the rows of the kinds before a row's
// kind in kOidKindOrder, plus the row's rank.
constexpr KeyTypeTable place_oids() {
  KeyTypeTable t{};
  for (size_t i = 0; i < kKeyTypeCount; i++) t.rows[i] = kCatalogueRows[i];
  int base = 0;
  for (Kind k : kOidKindOrder) {
    int n = 0;
    for (KeyType& kt : t.rows)
      if (kt.kind == k) {
        kt.oid_pos = base + kt.oid_rank;
        n++;
      }
    base += n;
  }
  return t;
}
inline constexpr KeyTypeTable kKeyTypeTable = place_oids();

// The catalogue: every row, in key-management order.
inline constexpr const KeyType (&kKeyTypes)[kKeyTypeCount] = kKeyTypeTable.rows;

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

// Each kind's ranks are 0, 1, ... without gaps or repeats, and every kind
// has its block in the OID list, so the positions are the list's 0 to N-1.
constexpr bool oid_ranks_complete() {
  for (Kind k : kOidKindOrder) {
    size_t placed = 0;
    for (Kind other : kOidKindOrder) placed += other == k ? 1 : 0;
    if (placed != 1) return false;
  }
  for (const auto& kt : kKeyTypes) {
    bool listed = false;
    for (Kind k : kOidKindOrder) listed = listed || k == kt.kind;
    if (!listed) return false;
    size_t same_kind = 0, same_rank = 0;
    for (const auto& other : kKeyTypes)
      if (other.kind == kt.kind) {
        same_kind++;
        same_rank += other.oid_rank == kt.oid_rank ? 1 : 0;
      }
    if (kt.oid_rank < 0 || static_cast<size_t>(kt.oid_rank) >= same_kind || same_rank != 1) return false;
  }
  return true;
}
static_assert(oid_ranks_complete(), "the OID ranks of a kind are 0, 1, ... once each");

// TLS code points are unique across the catalogue (groups and signature
// algorithms share no numbers either).
constexpr bool tls_ids_unique() {
  for (size_t i = 0; i < kKeyTypeCount; i++)
    for (size_t j = i + 1; j < kKeyTypeCount; j++)
      if (kKeyTypes[i].tls_id == kKeyTypes[j].tls_id) return false;
  return true;
}
static_assert(tls_ids_unique(), "a TLS code point names one row");

// The signature rows by TLS code point: the order of the TLS signature
// algorithms and of the signature types' encoders and decoders.
constexpr auto signature_rows_by_code_point() {
  std::array<size_t, count_kind(is_signature_kind)> order{};
  size_t n = 0;
  for (size_t i = 0; i < kKeyTypeCount; i++)
    if (is_signature_kind(kKeyTypes[i].kind)) order[n++] = i;
  // Insertion sort: stable, and constexpr.
  for (size_t i = 1; i < n; i++)
    for (size_t j = i; j > 0 && kKeyTypes[order[j]].tls_id < kKeyTypes[order[j - 1]].tls_id; j--) {
      const size_t t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  return order;
}

// The row of a catalogue entry, by address.
constexpr size_t row_index(const KeyType& kt) { return static_cast<size_t>(&kt - kKeyTypes); }

}  // namespace vorn::prov
