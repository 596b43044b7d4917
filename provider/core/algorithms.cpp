// Produces the OSSL_ALGORITHM tables from the catalogue at compile time.
// Every key type contributes its candidate rows in the published order; a
// row is registered only when its kind has the dispatch table for it.
#include "core/algorithms.h"

#include <array>
#include <cstddef>

#include "core/catalogue.h"
#include "core/kinds.h"

namespace vorn::prov {
namespace {

// A row of an algorithm table, and whether its kind has the operation.
struct Candidate {
  // A copy of `alg` reaches the published table only when `present` is true. Rows without an
  // operation stay in the candidate arrays, so their strings are still checked at compile time.
  OSSL_ALGORITHM alg;
  bool present;
};

// The braces follow the field order of OSSL_ALGORITHM: names, properties, dispatch table,
// description.
constexpr Candidate candidate(const char* name, const char* props, OpRef op, const char* desc) {
  return {{name, props, op.fn, desc}, op.present};
}

// Each catalogue entry becomes a lambda called on the spot, and the trailing comma makes it one
// array element. `kind` is pasted into the macro name, so each kind in the catalogue needs its own
// VORN_OPS_ macro to fill `r`.
#define VORN_KEYTYPE(kind, name, tag, ...)        \
  [] {                                            \
    RowOps r;                                     \
    VORN_OPS_##kind(tag) VORN_OPS_ENCODING(tag) return r; \
  }(),
// Joined to kKeyTypes by index: kRowOps[i] must describe the same key type as kKeyTypes[i]. Keep
// both in catalogue order.
constexpr RowOps kRowOps[] = {
#include "core/catalogue.def"
};
// Catches a difference in length only, not one in order.
static_assert(std::size(kRowOps) == kKeyTypeCount);

constexpr const char* kProps = "provider=vornprovider";

// Any strength other than 128 and 192 takes the 256 string.
constexpr const char* hybrid_kem_props(int bits) {
  switch (bits) {
    case 128: return "provider=vornprovider,vornprovider.security_bits=128";
    case 192: return "provider=vornprovider,vornprovider.security_bits=192";
    default: return "provider=vornprovider,vornprovider.security_bits=256";
  }
}

// Seven outputs per key type; encoder_candidates sizes its array with that 7, so a new output must
// change both.
enum class Out { DerPriv, DerPub, PemPriv, PemPub, Text, DerEnc, PemEnc };

// There is no default case: an output without a string here yields nullptr, which rows_complete
// turns into a build failure.
constexpr const char* encoder_props(Out o) {
  switch (o) {
    case Out::DerPriv: return "provider=vornprovider,output=der,structure=PrivateKeyInfo";
    case Out::DerPub: return "provider=vornprovider,output=der,structure=SubjectPublicKeyInfo";
    case Out::PemPriv: return "provider=vornprovider,output=pem,structure=PrivateKeyInfo";
    case Out::PemPub: return "provider=vornprovider,output=pem,structure=SubjectPublicKeyInfo";
    case Out::Text: return "provider=vornprovider,output=text";
    case Out::DerEnc: return "provider=vornprovider,output=der,structure=EncryptedPrivateKeyInfo";
    case Out::PemEnc: return "provider=vornprovider,output=pem,structure=EncryptedPrivateKeyInfo";
  }
  return nullptr;
}

// ML-KEM, ML-DSA and SLH-DSA rows use the long descriptions, hybrid and
// composite rows the short ones.
constexpr bool long_descriptions(Kind k) { return k == Kind::MLKEM || k == Kind::MLDSA || k == Kind::SLHDSA; }

// Two independent choices: the kind selects long or short text for the plain rows, and enc_by_name
// selects the text of the encrypted ones. An IETF hybrid group, for example, gets der_priv_short
// for DerPriv but der_enc_by_name for DerEnc.
constexpr const char* encoder_desc(const KeyType& kt, Out o) {
  const bool lng = long_descriptions(kt.kind);
  // Encrypted rows name the algorithm for ML-KEM and the IETF hybrid groups.
  const bool enc_by_name = kt.kind == Kind::MLKEM || is_ietf_hybrid(kt);
  switch (o) {
    case Out::DerPriv: return lng ? kt.enc.der_priv_long : kt.enc.der_priv_short;
    case Out::DerPub: return lng ? kt.enc.der_pub_long : kt.enc.der_pub_short;
    case Out::PemPriv: return lng ? kt.enc.pem_priv_long : kt.enc.pem_priv_short;
    case Out::PemPub: return lng ? kt.enc.pem_pub_long : kt.enc.pem_pub_short;
    case Out::Text: return lng ? kt.enc.text_long : kt.enc.text_short;
    case Out::DerEnc: return enc_by_name ? kt.enc.der_enc_by_name : kt.enc.der_enc_by_label;
    case Out::PemEnc: return enc_by_name ? kt.enc.pem_enc_by_name : kt.enc.pem_enc_by_label;
  }
  return nullptr;
}

// The three DER outputs of a key type share one dispatch table, as do the three PEM outputs; their
// rows differ only in properties and description.
constexpr OpRef encoder_impl(size_t row, Out o) {
  switch (o) {
    case Out::DerPriv:
    case Out::DerPub:
    case Out::DerEnc: return kRowOps[row].to_der;
    case Out::PemPriv:
    case Out::PemPub:
    case Out::PemEnc: return kRowOps[row].to_pem;
    case Out::Text: return kRowOps[row].to_text;
  }
  return OpRef{};
}

constexpr Candidate encoder_row(size_t row, Out o) {
  return candidate(kKeyTypes[row].name, encoder_props(o), encoder_impl(row, o), encoder_desc(kKeyTypes[row], o));
}

// Key types in the order of the encoder and decoder tables: the KEM types in
// key-type order, then the signature types by TLS code point.
constexpr auto encoding_order() {
  std::array<size_t, kKeyTypeCount> order{};
  size_t n = 0;
  for (size_t i = 0; i < kKeyTypeCount; i++)
    if (is_kem_kind(kKeyTypes[i].kind)) order[n++] = i;
  for (size_t row : signature_rows_by_code_point()) order[n++] = row;
  return order;
}
constexpr auto kEncodingOrder = encoding_order();

// Also the index in kEncodingOrder where the signature types begin.
constexpr size_t kKemCount = count_kind(is_kem_kind);
constexpr size_t kSigCount = count_kind(is_signature_kind);

constexpr auto keymgmt_candidates() {
  std::array<Candidate, kKeyTypeCount> a{};
  for (size_t i = 0; i < kKeyTypeCount; i++)
    a[i] = candidate(kKeyTypes[i].name, kProps, kRowOps[i].keymgmt, kKeyTypes[i].keymgmt_desc);
  return a;
}

constexpr auto kem_candidates() {
  std::array<Candidate, kKemCount> a{};
  size_t n = 0;
  for (size_t i = 0; i < kKeyTypeCount; i++) {
    const KeyType& kt = kKeyTypes[i];
    if (!is_kem_kind(kt.kind)) continue;
    // Hybrid rows also publish their strength, so a property query can select on
    // vornprovider.security_bits; ML-KEM rows carry the plain provider property.
    const char* props = kt.kind == Kind::MLKEM ? kProps : hybrid_kem_props(kt.security_bits);
    a[n++] = candidate(kt.name, props, kRowOps[i].kem, kt.op_desc);
  }
  return a;
}

// Rows follow the catalogue order here, not the TLS order used for encoders and decoders.
constexpr auto signature_candidates() {
  std::array<Candidate, kSigCount> a{};
  size_t n = 0;
  for (size_t i = 0; i < kKeyTypeCount; i++)
    if (is_signature_kind(kKeyTypes[i].kind))
      a[n++] = candidate(kKeyTypes[i].name, kProps, kRowOps[i].signature, kKeyTypes[i].op_desc);
  return a;
}

constexpr auto encoder_candidates() {
  // The loops below must fill this exactly: 16 KEM types give 80 plain and 32 encrypted rows, 24
  // signature types give 168, together 280. A missed row stays null and fails rows_complete; an
  // extra one would write past the array, which a constant expression does not allow.
  std::array<Candidate, kKeyTypeCount * 7> a{};
  size_t n = 0;
  constexpr Out kPlain[] = {Out::DerPriv, Out::DerPub, Out::PemPriv, Out::PemPub, Out::Text};
  // ML-KEM: all rows of one output kind together.
  for (Out o : kPlain)
    for (size_t i = 0; i < kKeyTypeCount; i++)
      if (kKeyTypes[i].kind == Kind::MLKEM) a[n++] = encoder_row(i, o);
  // Hybrid KEMs: the five plain rows of each key type together.
  for (size_t i = 0; i < kKeyTypeCount; i++)
    if (kKeyTypes[i].kind == Kind::HYBRID_KEM)
      for (Out o : kPlain) a[n++] = encoder_row(i, o);
  // Then the encrypted rows of every KEM key type.
  for (size_t i = 0; i < kKeyTypeCount; i++)
    if (is_kem_kind(kKeyTypes[i].kind)) {
      a[n++] = encoder_row(i, Out::DerEnc);
      a[n++] = encoder_row(i, Out::PemEnc);
    }
  // Signature key types: seven rows each.
  for (size_t k = kKemCount; k < kKeyTypeCount; k++)
    for (Out o : {Out::DerPriv, Out::DerPub, Out::PemPriv, Out::PemPub, Out::Text, Out::DerEnc, Out::PemEnc})
      a[n++] = encoder_row(kEncodingOrder[k], o);
  return a;
}

constexpr auto decoder_candidates() {
  // Three rows per key type: two DER rows sharing from_der and told apart by the structure
  // property, then one PEM row that names no structure.
  std::array<Candidate, kKeyTypeCount * 3> a{};
  size_t n = 0;
  for (size_t row : kEncodingOrder) {
    const KeyType& kt = kKeyTypes[row];
    const bool lng = long_descriptions(kt.kind);
    a[n++] = candidate(kt.name, "provider=vornprovider,input=der,structure=SubjectPublicKeyInfo",
                       kRowOps[row].from_der, lng ? kt.dec.der_pub_long : kt.dec.der_pub_short);
    a[n++] = candidate(kt.name, "provider=vornprovider,input=der,structure=PrivateKeyInfo", kRowOps[row].from_der,
                       lng ? kt.dec.der_priv_long : kt.dec.der_priv_short);
    a[n++] = candidate(kt.name, "provider=vornprovider,input=pem", kRowOps[row].from_pem,
                       lng ? kt.dec.pem_long : kt.dec.pem_short);
  }
  return a;
}

// Named objects at namespace scope, because the templates below take them by reference as template
// arguments.
constexpr auto kKeymgmtCandidates = keymgmt_candidates();
constexpr auto kKemCandidates = kem_candidates();
constexpr auto kSignatureCandidates = signature_candidates();
constexpr auto kEncoderCandidates = encoder_candidates();
constexpr auto kDecoderCandidates = decoder_candidates();

// The sizes follow from the rows: a new row is registered by its catalogue
// entry alone. The published counts are pinned from outside the module
// (tests/provider/catalogue_tables_test.cpp).
static_assert(kKemCandidates.size() + kSignatureCandidates.size() == kKeymgmtCandidates.size());

template <const auto& Candidates>
constexpr bool rows_complete() {
  // Checks the strings only; the dispatch pointer is left out because a candidate may lack its
  // operation.
  for (const auto& c : Candidates)
    if (c.alg.algorithm_names == nullptr || c.alg.property_definition == nullptr ||
        c.alg.algorithm_description == nullptr)
      return false;
  return true;
}
constexpr bool check_rows_complete() {
  return rows_complete<kKeymgmtCandidates>() && rows_complete<kKemCandidates>() &&
         rows_complete<kSignatureCandidates>() && rows_complete<kEncoderCandidates>() &&
         rows_complete<kDecoderCandidates>();
}
static_assert(check_rows_complete(), "every candidate row is filled");

// An operation of a key type is useless without its key management.
constexpr bool ops_have_keymgmt() {
  for (const RowOps& r : kRowOps) {
    const bool any = r.kem.present || r.signature.present || r.to_der.present || r.to_pem.present ||
                     r.to_text.present || r.from_der.present || r.from_pem.present;
    if (any && !r.keymgmt.present) return false;
  }
  return true;
}
static_assert(ops_have_keymgmt());

// OID positions form a permutation of the key types.
constexpr bool oid_positions_unique() {
  bool seen[kKeyTypeCount] = {};
  for (const auto& kt : kKeyTypes) {
    // The range is tested before `seen` is indexed. As there are as many positions as key types,
    // having no duplicate also means having no gap.
    if (kt.oid_pos < 0 || static_cast<size_t>(kt.oid_pos) >= kKeyTypeCount || seen[kt.oid_pos]) return false;
    seen[kt.oid_pos] = true;
  }
  return true;
}
static_assert(oid_positions_unique());

// Kept apart from registered() because the count is needed as a constant for the array size there.
template <const auto& Candidates>
constexpr size_t live_count() {
  size_t n = 0;
  for (const auto& c : Candidates) n += c.present ? 1 : 0;
  return n;
}

template <const auto& Candidates>
constexpr auto registered() {
  // One element more than the live rows, for the terminator: 3 present candidates out of 5 give an
  // array of 4. The relative order of the candidates is kept.
  std::array<OSSL_ALGORITHM, live_count<Candidates>() + 1> out{};
  size_t n = 0;
  for (const auto& c : Candidates)
    if (c.present) out[n++] = c.alg;
  // OpenSSL walks the table until it meets a null algorithm_names.
  out[n] = {nullptr, nullptr, nullptr, nullptr};
  return out;
}

constexpr auto kKeymgmt = registered<kKeymgmtCandidates>();
constexpr auto kKem = registered<kKemCandidates>();
constexpr auto kSignature = registered<kSignatureCandidates>();
constexpr auto kEncoders = registered<kEncoderCandidates>();
constexpr auto kDecoders = registered<kDecoderCandidates>();

}  // namespace

// The tables have static storage, so callers may keep these pointers while the provider stays
// loaded and must not free them.
const OSSL_ALGORITHM* keymgmt_algorithms() noexcept { return kKeymgmt.data(); }
const OSSL_ALGORITHM* kem_algorithms() noexcept { return kKem.data(); }
const OSSL_ALGORITHM* signature_algorithms() noexcept { return kSignature.data(); }
const OSSL_ALGORITHM* encoder_algorithms() noexcept { return kEncoders.data(); }
const OSSL_ALGORITHM* decoder_algorithms() noexcept { return kDecoders.data(); }

}  // namespace vorn::prov

// The provider context is ignored; every caller gets the same table.
extern "C" const OSSL_ALGORITHM* vorn_get_keymgmt_algs(void*) { return vorn::prov::keymgmt_algorithms(); }
