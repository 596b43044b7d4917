// libFuzzer entry for a TLS peer's key share, every KEM row: a key of the
// group made as the TLS stack makes it (parameter generation), the share
// set with EVP_PKEY_set1_encoded_public_key, then an encapsulation to it.
// Input: the row (first byte), flags (second byte; bit 0: the next 32
// bytes are an "ikme" seed making the encapsulation deterministic, for the
// rows that take one), the share (the rest). Whether a share is valid is
// asked of OpenSSL's default provider, part by part: its ML-KEM for the
// ML-KEM part (the FIPS 203 modulus check), its EC or X25519/X448 key
// import for the classical part. Checked:
//  - an accepted share reads back unchanged as the encoded public key;
//  - a valid share is accepted and can be encapsulated to (an X25519/X448
//    share of low order is refused only there), to a ciphertext and secret
//    of the row's sizes;
//  - no invalid share is encapsulated to. vornprovider takes a share as
//    given and leaves the modulus check to the encapsulation; built with
//    VORN_FUZZ_STRICT_SHARE, an invalid share must already be refused
//    when it is set, as the default provider does;
//  - for ML-KEM with a seed, both providers give the same ciphertext and
//    secret.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/params.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "keymgmt/classical.h"
#include "op_env.h"

#ifndef VORN_FUZZ_STRICT_SHARE
#define VORN_FUZZ_STRICT_SHARE 0
#endif

using namespace vorn::fuzz;

namespace {

constexpr size_t kIkme = 32;

const std::vector<const KeyType*>& rows() {
  static const auto r = rows_where(is_kem);
  return r;
}

// The sizes of an encapsulation to the row's fixed key.
const Encapsulated& reference(const KeyType& row) {
  static std::array<std::optional<Encapsulated>, vorn::prov::kKeyTypeCount> refs;
  auto& r = refs[row_index(row)];
  if (!r) {
    r = encapsulate(fixed_key(row), kVorn, nullptr);
    if (!r) finding(row, "no encapsulation to the fixed key");
  }
  return *r;
}

bool raw_classical(const KeyType& row) {
  const vorn::prov::ClassicalInfo* ci = vorn_get_classical_info(row.classical_nid);
  return ci != nullptr && ci->raw;
}

bool mlkem_share_valid(const char* level, const Bytes& part) {
  const KeyType* row = nullptr;
  for (const KeyType& r : vorn::prov::kKeyTypes)
    if (r.kind == Kind::MLKEM && std::strcmp(r.name, level) == 0) row = &r;
  PkeyPtr key = row != nullptr ? empty_kem_key(*row, kDefault) : nullptr;
  if (!key) finding(*row, "no default ML-KEM key from parameter generation");
  return EVP_PKEY_set1_encoded_public_key(key.get(), ptr(part), part.size()) == 1;
}

bool classical_share_valid(const vorn::prov::ClassicalInfo& ci, const Bytes& part) {
  if (ci.raw) return true;  // every string of the size is an X25519/X448 key
  // Uncompressed points only, as TLS has them; OpenSSL's EC import also
  // reads the hybrid form (0x06, 0x07).
  if (part.empty() || part[0] != 0x04) return false;
  Bytes pub = part;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(OBJ_nid2sn(ci.nid)), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, ptr(pub), pub.size()), OSSL_PARAM_construct_end()};
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), "EC", kDefault));
  EVP_PKEY* key = nullptr;
  const bool ok = ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
                  EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_free(key);
  return ok;
}

// The share's validity by the default provider's checks of each part.
bool share_valid(const KeyType& row, const Bytes& share) {
  if (row.kind == Kind::MLKEM) return mlkem_share_valid(row.name, share);
  const vorn::prov::ClassicalInfo* ci = vorn_get_classical_info(row.classical_nid);
  const size_t total = octets(fixed_key(row), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY).size();
  if (ci == nullptr || share.size() != total) return false;
  const size_t kem_len = total - ci->pub;
  const auto at = share.begin() + static_cast<std::ptrdiff_t>(row.pq_first ? kem_len : ci->pub);
  const Bytes first(share.begin(), at), second(at, share.end());
  return mlkem_share_valid(row.pq, row.pq_first ? first : second) &&
         classical_share_valid(*ci, row.pq_first ? second : first);
}

struct Share {
  bool set = false;
  std::optional<Encapsulated> enc;
};

Share try_share(const KeyType& row, const char* props, const Bytes& share, Bytes* ikme) {
  Share out;
  PkeyPtr key = empty_kem_key(row, props);
  if (!key)
    finding(row, props == kVorn ? "no key from parameter generation" : "no default key from parameter generation");
  out.set = EVP_PKEY_set1_encoded_public_key(key.get(), ptr(share), share.size()) == 1;
  if (!out.set) return out;
  if (props == kVorn) {
    unsigned char* back = nullptr;
    const size_t n = EVP_PKEY_get1_encoded_public_key(key.get(), &back);
    const bool same = back != nullptr && Bytes(back, back + n) == share;
    OPENSSL_free(back);
    if (!same) finding(row, "the encoded public key read back is not the share that was set");
  }
  OSSL_PARAM params[] = {OSSL_PARAM_construct_end(), OSSL_PARAM_construct_end()};
  if (ikme != nullptr) params[0] = OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME, ikme->data(), ikme->size());
  out.enc = encapsulate(key.get(), props, params);
  return out;
}

void write_seeds() {
  for (size_t i = 0; i < rows().size(); ++i) {
    const KeyType& row = *rows()[i];
    const Bytes share = octets(fixed_key(row), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);
    if (share.empty()) finding(row, "no encoded public key");
    write_seed(row.name, Seed().u8(static_cast<unsigned>(i)).u8(0).put(share).b);
    if (row.kind == Kind::MLKEM)
      write_seed(std::string(row.name) + "-ikme",
                 Seed().u8(static_cast<unsigned>(i)).u8(1).put(fixed_bytes(row, "ikme", kIkme)).put(share).b);
  }
}

}  // namespace

VORN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KeyType& row = *rows()[in.u8() % rows().size()];
  const unsigned flags = in.u8();
  std::optional<Bytes> ikme;
  if ((flags & 1) != 0 && row.kind == Kind::MLKEM) ikme = in.take(kIkme);
  const Bytes share = in.rest();
  const Encapsulated& ref = reference(row);

  const Share ours = try_share(row, kVorn, share, ikme ? &*ikme : nullptr);
  const bool valid = share_valid(row, share);
  const bool ikme_ok = !ikme || ikme->size() == kIkme;
  if (valid && !ours.set) finding(row, "a valid share was refused");
  if (!valid && ours.set && VORN_FUZZ_STRICT_SHARE) finding(row, "an invalid share was accepted");
  if (!valid && ours.enc) finding(row, "an invalid share was encapsulated to");
  if (valid && !ours.enc && ikme_ok && !raw_classical(row)) finding(row, "no encapsulation to a valid share");
  if (ours.enc && (ours.enc->ct.size() != ref.ct.size() || ours.enc->ss.size() != ref.ss.size()))
    finding(row, "an encapsulation of another size");
  if (ikme && ours.enc) {
    Bytes ikme_copy = *ikme;
    const Share theirs = try_share(row, kDefault, share, &ikme_copy);
    if (!theirs.enc || ours.enc->ct != theirs.enc->ct || ours.enc->ss != theirs.enc->ss)
      finding(row, "the same seed encapsulates differently in the default provider");
  }
  ERR_clear_error();
  return 0;
}
