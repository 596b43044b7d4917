// libFuzzer entry for key import through parameters (EVP_PKEY_fromdata)
// with attacker "pub", "priv", "seed" and "encoded-pub-key", every row.
// Input:
//   row (1 byte),
//   form (1 byte): bits 0-1 the selection (public key, private key, key
//   pair, everything), bits 2-5 which of "pub", "priv", "seed",
//   "encoded-pub-key" are given, bits 6-7 how the first of them is given:
//   as an octet string, as a UTF-8 string, with NULL data and a size (built
//   with VORN_FUZZ_NULL_PARAM_DATA only; an octet string otherwise), as an
//   octet pointer;
//   then for each parameter given: length (2 bytes, big-endian), bytes.
// An imported key is exported again and, where cheap, checked and used.
// Checked:
//  - a KEM key imported with its private part decapsulates what is
//    encapsulated to it; an ML-DSA or EC composite one that passes the
//    pairwise check signs what its public key verifies; built with
//    VORN_FUZZ_STRICT_IMPORT (the default), every imported key must sign
//    verifiably (a composite key whose classical private key is not that
//    of its public key is refused at import);
//  - ML-KEM imports exactly what OpenSSL's default provider imports (no
//    parameter empty), to the same key; for ML-DSA and SLH-DSA a key both import is the same key;
//  - a "pub" given to ML-KEM, ML-DSA or SLH-DSA is the public key read back.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "op_env.h"

#ifndef VORN_FUZZ_NULL_PARAM_DATA
#define VORN_FUZZ_NULL_PARAM_DATA 0
#endif
#ifndef VORN_FUZZ_STRICT_IMPORT
#define VORN_FUZZ_STRICT_IMPORT 0
#endif

using namespace vorn::fuzz;

namespace {

const char* const kNames[] = {OSSL_PKEY_PARAM_PUB_KEY, OSSL_PKEY_PARAM_PRIV_KEY, "seed",
                              OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY};
const int kSelections[] = {OSSL_KEYMGMT_SELECT_PUBLIC_KEY, OSSL_KEYMGMT_SELECT_PRIVATE_KEY, EVP_PKEY_KEYPAIR,
                           OSSL_KEYMGMT_SELECT_ALL};
enum Variant { kOctets, kUtf8, kNullData, kOctetPtr };

bool pure(const KeyType& row) { return row.kind == Kind::MLKEM || row.kind == Kind::MLDSA || row.kind == Kind::SLHDSA; }

struct Import {
  int selection;
  Variant variant;
  std::array<bool, 4> given{};
  std::array<Bytes, 4> value;
  void* ptr_slot = nullptr;  // the pointer an octet-pointer parameter points at

  std::vector<OSSL_PARAM> params() {
    std::vector<OSSL_PARAM> p;
    bool first = true;
    for (size_t i = 0; i < 4; ++i) {
      if (!given[i]) continue;
      Bytes& v = value[i];
      const Variant how = first ? variant : kOctets;
      first = false;
      switch (how) {
        case kUtf8:
          p.push_back(OSSL_PARAM_construct_utf8_string(kNames[i], reinterpret_cast<char*>(ptr(v)), v.size()));
          break;
        case kNullData:
          if (VORN_FUZZ_NULL_PARAM_DATA) {
            p.push_back(OSSL_PARAM_construct_octet_string(kNames[i], nullptr, v.empty() ? 1 : v.size()));
            break;
          }
          [[fallthrough]];
        case kOctets:
          p.push_back(OSSL_PARAM_construct_octet_string(kNames[i], ptr(v), v.size()));
          break;
        case kOctetPtr:
          ptr_slot = ptr(v);
          p.push_back(OSSL_PARAM_construct_octet_ptr(kNames[i], &ptr_slot, v.size()));
          break;
      }
    }
    p.push_back(OSSL_PARAM_construct_end());
    return p;
  }
};

PkeyPtr import(const KeyType& row, const char* props, Import& im) {
  auto params = im.params();
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), row.name, props));
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &pkey, im.selection, params.data()) != 1)
    return nullptr;
  return PkeyPtr(pkey);
}

bool has_private(EVP_PKEY* key) { return !octets(key, OSSL_PKEY_PARAM_PRIV_KEY).empty(); }

// Uses an imported key the way its kind is used.
void exercise(const KeyType& row, EVP_PKEY* key) {
  OSSL_PARAM* out = nullptr;
  if (EVP_PKEY_todata(key, EVP_PKEY_KEYPAIR, &out) == 1) OSSL_PARAM_free(out);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
  bool pair_ok = false;
  if (ctx) {
    EVP_PKEY_public_check(ctx.get());
    pair_ok = cheap_keygen(row) && EVP_PKEY_pairwise_check(ctx.get()) == 1;
  }
  const Bytes pub = octets(key, OSSL_PKEY_PARAM_PUB_KEY);
  if (!has_private(key) || pub.empty()) return;
  if (is_kem(row)) {
    const auto enc = encapsulate(key, kVorn, nullptr);
    const auto ss = enc ? decapsulate(key, kVorn, enc->ct) : std::nullopt;
    if (enc && ss && *ss != enc->ss)
      finding(row, "an imported key decapsulates to another secret than was encapsulated");
    return;
  }
  if (row.kind != Kind::MLDSA && !(row.kind == Kind::COMPOSITE && cheap_keygen(row))) return;
  static const unsigned char msg[] = "imported";
  PkeyCtxPtr sctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
  size_t len = 0;
  if (!sctx || EVP_PKEY_sign_init(sctx.get()) != 1 || EVP_PKEY_sign(sctx.get(), nullptr, &len, msg, sizeof msg) != 1)
    return;
  Bytes sig(len);
  if (EVP_PKEY_sign(sctx.get(), sig.data(), &len, msg, sizeof msg) != 1) return;
  sig.resize(len);
  PkeyCtxPtr vctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
  if (!vctx || EVP_PKEY_verify_init(vctx.get()) != 1 ||
      EVP_PKEY_verify(vctx.get(), sig.data(), sig.size(), msg, sizeof msg) != 1) {
    if (pair_ok) finding(row, "a key passing the pairwise check signs what its public key does not verify");
    if (VORN_FUZZ_STRICT_IMPORT) finding(row, "an imported key's signature does not verify under its public key");
  }
}

// Seeds: each row's fixed key as "pub" and "priv" (key pair selection),
// and the seed alone where the row is made from one.
void write_seeds() {
  for (size_t i = 0; i < vorn::prov::kKeyTypeCount; ++i) {
    const KeyType& row = vorn::prov::kKeyTypes[i];
    EVP_PKEY* key = fixed_key(row);
    const Bytes pub = octets(key, OSSL_PKEY_PARAM_PUB_KEY), priv = octets(key, OSSL_PKEY_PARAM_PRIV_KEY);
    write_seed(row.name,
               Seed().u8(static_cast<unsigned>(i)).u8(2 | 4 | 8).u16(pub.size()).put(pub).u16(priv.size()).put(priv).b);
    if (row.kind == Kind::MLKEM || row.kind == Kind::MLDSA) {
      const Bytes seed = fixed_bytes(row, "seed", row.kind == Kind::MLKEM ? 64 : 32);
      write_seed(std::string(row.name) + "-seed",
                 Seed().u8(static_cast<unsigned>(i)).u8(2 | 16).u16(seed.size()).put(seed).b);
    }
  }
}

}  // namespace

VORN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KeyType& row = vorn::prov::kKeyTypes[in.u8() % vorn::prov::kKeyTypeCount];
  const unsigned form = in.u8();
  Import im;
  im.selection = kSelections[form & 3];
  im.variant = static_cast<Variant>(form >> 6);
  for (size_t i = 0; i < 4; ++i)
    if ((form & (4u << i)) != 0) {
      im.given[i] = true;
      im.value[i] = in.take(in.u16());
    }

  PkeyPtr ours = import(row, kVorn, im);
  if (ours) {
    exercise(row, ours.get());
    const Bytes pub = octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY);
    // A selection without the public key leaves "pub" unread.
    if (pure(row) && im.variant == kOctets && im.given[0] && (im.selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 &&
        !pub.empty() && pub != im.value[0])
      finding(row, "the public key read back is not the \"pub\" imported");
  }
  if (im.variant == kOctets && default_twin(row) != nullptr && pure(row)) {
    PkeyPtr theirs = import(row, kDefault, im);
    // An empty value is absent to OpenSSL's ML-KEM and refused here: no
    // comparison then.
    bool empty_given = false;
    for (size_t i = 0; i < 4; ++i) empty_given |= im.given[i] && im.value[i].empty();
    if (row.kind == Kind::MLKEM && !empty_given && static_cast<bool>(ours) != static_cast<bool>(theirs))
      finding(row, ours ? "a key the default provider refuses was imported"
                        : "a key the default provider imports was refused");
    if (ours && theirs) {
      for (const char* part : {OSSL_PKEY_PARAM_PUB_KEY, OSSL_PKEY_PARAM_PRIV_KEY}) {
        const Bytes a = octets(ours.get(), part), b = octets(theirs.get(), part);
        if (!a.empty() && !b.empty() && a != b)
          finding(row, "the default provider imports the same parameters to another key");
      }
    }
  }
  ERR_clear_error();
  return 0;
}
