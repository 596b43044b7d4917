// libFuzzer entry for the operation parameters: attacker OSSL_PARAM arrays
// given to a signature context (sign, verify), a KEM context (encapsulate,
// decapsulate), a key-generation context and a key (EVP_PKEY_set_params),
// every row with its fixed key; then the operation runs. Input:
//   row (1 byte), operation (1 byte: of the row's four), count (1 byte, at
//   most 8 parameters), then per parameter:
//     name (1 byte: below 0xf0 an entry of the context's settable list,
//     else one of a few names from other lists or none),
//     type (1 byte: bits 0-2 the declared type or one of the seven
//     OSSL_PARAM types, bit 3 NULL data with the size below, an octet or
//     UTF-8 string only, built with VORN_FUZZ_NULL_PARAM_DATA),
//     size (2 bytes, big-endian), data (that many bytes, fewer at the end).
// Checked:
//  - a signature made under accepted parameters verifies under them;
//  - an encapsulation under accepted parameters decapsulates to its
//    secret, and a decapsulation gives the secret of the fixed ciphertext.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "op_env.h"

#ifndef VORN_FUZZ_NULL_PARAM_DATA
#define VORN_FUZZ_NULL_PARAM_DATA 0
#endif

using namespace vorn::fuzz;

namespace {

enum Op { kSign, kVerify, kEncaps, kDecaps, kKeygen, kKeySet };
constexpr Op kSigOps[] = {kSign, kVerify, kKeygen, kKeySet};
constexpr Op kKemOps[] = {kEncaps, kDecaps, kKeygen, kKeySet};
const char* const kOpNames[] = {"sign", "verify", "encaps", "decaps", "keygen", "keyset"};

// Names from other lists, and one from none.
const char* const kExtraNames[] = {
    OSSL_PKEY_PARAM_PROPERTIES,
    OSSL_SIGNATURE_PARAM_DIGEST,
    "seed",
    OSSL_KEM_PARAM_IKME,
    OSSL_SIGNATURE_PARAM_CONTEXT_STRING,
    OSSL_SIGNATURE_PARAM_MU,
    OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
    OSSL_PKEY_PARAM_GROUP_NAME,
    OSSL_SIGNATURE_PARAM_SIGNATURE,
    OSSL_SIGNATURE_PARAM_TEST_ENTROPY,
    OSSL_SIGNATURE_PARAM_DETERMINISTIC,
    OSSL_PKEY_PARAM_PUB_KEY,
    OSSL_PKEY_PARAM_PRIV_KEY,
    OSSL_KEM_PARAM_OPERATION,
    "vorn-no-such-parameter",
};
constexpr size_t kExtraCount = sizeof kExtraNames / sizeof kExtraNames[0];

constexpr unsigned kTypes[] = {0,
                               OSSL_PARAM_INTEGER,
                               OSSL_PARAM_UNSIGNED_INTEGER,
                               OSSL_PARAM_REAL,
                               OSSL_PARAM_UTF8_STRING,
                               OSSL_PARAM_OCTET_STRING,
                               OSSL_PARAM_UTF8_PTR,
                               OSSL_PARAM_OCTET_PTR};

// A 64-byte message, so that "mu" 1 can sign and verify it too.
const Bytes& message() {
  static const Bytes m(64, 0x6d);
  return m;
}

Op op_of(const KeyType& row, unsigned b) { return is_kem(row) ? kKemOps[b % 4] : kSigOps[b % 4]; }

// What the parameters go to.
struct Target {
  PkeyCtxPtr ctx;
  PkeyPtr key;  // kKeySet only
  const OSSL_PARAM* settable = nullptr;
};

PkeyCtxPtr op_ctx(const KeyType& row, Op op, const OSSL_PARAM* params) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), fixed_key(row), kVorn));
  if (!ctx) return nullptr;
  int rc = 0;
  if (op == kSign || op == kVerify) {
    SignaturePtr alg(EVP_SIGNATURE_fetch(lib(), row.name, kVorn));
    if (!alg) return nullptr;
    rc = op == kSign ? EVP_PKEY_sign_message_init(ctx.get(), alg.get(), params)
                     : EVP_PKEY_verify_message_init(ctx.get(), alg.get(), params);
  } else if (op == kEncaps) {
    rc = EVP_PKEY_encapsulate_init(ctx.get(), params);
  } else {
    rc = EVP_PKEY_decapsulate_init(ctx.get(), params);
  }
  return rc == 1 ? std::move(ctx) : nullptr;
}

Target make_target(const KeyType& row, Op op) {
  Target t;
  if (op == kKeygen) {
    t.ctx.reset(EVP_PKEY_CTX_new_from_name(lib(), row.name, kVorn));
    if (!t.ctx || EVP_PKEY_keygen_init(t.ctx.get()) != 1) finding(row, "no key-generation context");
  } else if (op == kKeySet) {
    t.key = is_kem(row) ? empty_kem_key(row, kVorn) : PkeyPtr(EVP_PKEY_dup(fixed_key(row)));
    if (!t.key) finding(row, "no key to set parameters on");
    t.settable = EVP_PKEY_settable_params(t.key.get());
    return t;
  } else {
    t.ctx = op_ctx(row, op, nullptr);
    if (!t.ctx) finding(row, "no operation context");
  }
  t.settable = EVP_PKEY_CTX_settable_params(t.ctx.get());
  return t;
}

std::vector<const OSSL_PARAM*> entries(const OSSL_PARAM* list) {
  std::vector<const OSSL_PARAM*> out;
  for (const OSSL_PARAM* p = list; p != nullptr && p->key != nullptr; ++p) out.push_back(p);
  return out;
}

// The parameter array and the blocks it points into.
struct Params {
  std::vector<OSSL_PARAM> list;
  std::vector<Bytes> blocks;
  std::vector<void*> slots;
  bool names_signature = false;

  Params() {
    blocks.reserve(8);
    slots.reserve(8);
  }
};

Params read_params(Reader& in, const OSSL_PARAM* settable) {
  Params out;
  const auto known = entries(settable);
  const size_t count = in.u8() % 9;
  for (size_t i = 0; i < count; ++i) {
    const unsigned sel = in.u8(), type = in.u8();
    const size_t size = in.u16();
    const OSSL_PARAM* entry = sel < 0xf0 && !known.empty() ? known[sel % known.size()] : nullptr;
    const char* name = entry != nullptr ? entry->key : kExtraNames[sel % kExtraCount];
    unsigned data_type = kTypes[type & 7];
    if (data_type == 0) data_type = entry != nullptr ? entry->data_type : OSSL_PARAM_OCTET_STRING;
    const bool string = data_type == OSSL_PARAM_OCTET_STRING || data_type == OSSL_PARAM_UTF8_STRING ||
                        data_type == OSSL_PARAM_OCTET_PTR || data_type == OSSL_PARAM_UTF8_PTR;
    const bool null_data = VORN_FUZZ_NULL_PARAM_DATA && (type & 8) != 0 && string;
    out.names_signature |= std::strcmp(name, OSSL_SIGNATURE_PARAM_SIGNATURE) == 0;
    OSSL_PARAM p{};
    p.key = name;
    p.data_type = data_type;
    p.return_size = OSSL_PARAM_UNMODIFIED;
    if (null_data) {
      p.data_size = size;
      if (data_type == OSSL_PARAM_OCTET_PTR || data_type == OSSL_PARAM_UTF8_PTR) {
        out.slots.push_back(nullptr);
        p.data = &out.slots.back();
      }
      out.list.push_back(p);
      continue;
    }
    Bytes& block = out.blocks.emplace_back(in.take(size));
    p.data_size = block.size();
    // A UTF-8 string's size leaves out its terminating zero, which the
    // block still has beyond it.
    if (data_type == OSSL_PARAM_UTF8_STRING || data_type == OSSL_PARAM_UTF8_PTR) block.push_back(0);
    if (data_type == OSSL_PARAM_OCTET_PTR || data_type == OSSL_PARAM_UTF8_PTR) {
      out.slots.push_back(ptr(block));
      p.data = &out.slots.back();
    } else {
      p.data = ptr(block);
    }
    out.list.push_back(p);
  }
  out.list.push_back(OSSL_PARAM_construct_end());
  return out;
}

bool set_params(Target& t, const OSSL_PARAM* params) {
  return t.key ? EVP_PKEY_set_params(t.key.get(), const_cast<OSSL_PARAM*>(params)) == 1
               : EVP_PKEY_CTX_set_params(t.ctx.get(), params) == 1;
}

// Signing is skipped for SLH-DSA except its fastest set: a run would do
// little else.
bool signs_here(const KeyType& row) {
  return row.kind != Kind::SLHDSA || std::strcmp(row.name, "SLH-DSA-SHA2-128f") == 0;
}

// A signature of message() with the fixed key and no parameters (zeros of
// the signature size for the small SLH-DSA sets, whose signing is slow),
// and the fixed ciphertext.
const Bytes& fixed_signature(const KeyType& row) {
  static std::array<std::optional<Bytes>, vorn::prov::kKeyTypeCount> sigs;
  auto& s = sigs[row_index(row)];
  if (!s) {
    PkeyCtxPtr ctx = op_ctx(row, kSign, nullptr);
    size_t len = 0;
    if (!ctx || EVP_PKEY_sign(ctx.get(), nullptr, &len, message().data(), message().size()) != 1)
      finding(row, "no signature size");
    Bytes sig(len);
    if ((row.kind != Kind::SLHDSA || is_fast_slh(row)) &&
        EVP_PKEY_sign(ctx.get(), sig.data(), &len, message().data(), message().size()) != 1)
      finding(row, "no signature with the fixed key");
    sig.resize(len);
    s = std::move(sig);
  }
  return *s;
}

const Encapsulated& fixed_ciphertext(const KeyType& row) {
  static std::array<std::optional<Encapsulated>, vorn::prov::kKeyTypeCount> cts;
  auto& c = cts[row_index(row)];
  if (!c) {
    c = encapsulate(fixed_key(row), kVorn, nullptr);
    if (!c) finding(row, "no encapsulation to the fixed key");
  }
  return *c;
}

void run(const KeyType& row, Op op, Target& t, const Params& params) {
  const Bytes& msg = message();
  switch (op) {
    case kSign: {
      if (!signs_here(row)) return;
      size_t len = 0;
      if (EVP_PKEY_sign(t.ctx.get(), nullptr, &len, msg.data(), msg.size()) != 1) return;
      Bytes sig(len);
      if (EVP_PKEY_sign(t.ctx.get(), sig.data(), &len, msg.data(), msg.size()) != 1) return;
      sig.resize(len);
      PkeyCtxPtr v = op_ctx(row, kVerify, nullptr);
      if (!v) finding(row, "no verification context");
      if (EVP_PKEY_CTX_set_params(v.get(), params.list.data()) != 1) return;
      if (EVP_PKEY_verify(v.get(), sig.data(), sig.size(), msg.data(), msg.size()) != 1)
        finding(row, "a signature made under accepted parameters does not verify under them");
      return;
    }
    case kVerify: {
      const Bytes& sig = fixed_signature(row);
      if (params.names_signature) {
        // The signature comes from the parameters.
        if (EVP_PKEY_verify_message_update(t.ctx.get(), msg.data(), msg.size()) == 1)
          EVP_PKEY_verify_message_final(t.ctx.get());
      } else {
        EVP_PKEY_verify(t.ctx.get(), sig.data(), sig.size(), msg.data(), msg.size());
      }
      return;
    }
    case kEncaps: {
      size_t ctlen = 0, sslen = 0;
      if (EVP_PKEY_encapsulate(t.ctx.get(), nullptr, &ctlen, nullptr, &sslen) != 1) return;
      Encapsulated e{Bytes(ctlen), Bytes(sslen)};
      if (EVP_PKEY_encapsulate(t.ctx.get(), e.ct.data(), &ctlen, e.ss.data(), &sslen) != 1) return;
      e.ct.resize(ctlen);
      e.ss.resize(sslen);
      const auto ss = decapsulate(fixed_key(row), kVorn, e.ct);
      if (!ss || *ss != e.ss)
        finding(row, "an encapsulation under accepted parameters does not decapsulate to its secret");
      return;
    }
    case kDecaps: {
      const Encapsulated& fixed = fixed_ciphertext(row);
      size_t len = 0;
      if (EVP_PKEY_decapsulate(t.ctx.get(), nullptr, &len, fixed.ct.data(), fixed.ct.size()) != 1) return;
      Bytes ss(len);
      if (EVP_PKEY_decapsulate(t.ctx.get(), ss.data(), &len, fixed.ct.data(), fixed.ct.size()) != 1) return;
      ss.resize(len);
      if (ss != fixed.ss) finding(row, "decapsulation under accepted parameters gives another secret");
      return;
    }
    case kKeygen: {
      if (!cheap_keygen(row)) return;
      EVP_PKEY* made = nullptr;
      if (EVP_PKEY_generate(t.ctx.get(), &made) == 1) EVP_PKEY_free(made);
      return;
    }
    case kKeySet:
      if (is_kem(row) && !octets(t.key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY).empty())
        encapsulate(t.key.get(), kVorn, nullptr);
      return;
  }
}

// The value a seed gives a settable entry: the size the row takes where
// one is fixed, else something of the type.
Bytes natural_value(const KeyType& row, const OSSL_PARAM& e) {
  const std::string name = e.key;
  const size_t n = static_cast<size_t>(row.security_bits / 8);
  if (e.data_type == OSSL_PARAM_INTEGER || e.data_type == OSSL_PARAM_UNSIGNED_INTEGER) {
    const int v = name == OSSL_SIGNATURE_PARAM_MU ? 0 : 1;
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  }
  if (name == OSSL_PKEY_PARAM_GROUP_NAME) return Bytes(row.name, row.name + std::strlen(row.name));
  if (e.data_type == OSSL_PARAM_UTF8_STRING) return {};
  if (name == OSSL_SIGNATURE_PARAM_TEST_ENTROPY) return Bytes(row.kind == Kind::SLHDSA ? n : 32, 0x74);
  if (name == OSSL_KEM_PARAM_IKME) return Bytes(32, 0x69);
  if (name == "seed") return Bytes(row.kind == Kind::MLKEM ? 64 : row.kind == Kind::MLDSA ? 32 : 3 * n, 0x73);
  if (name == OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY) return octets(fixed_key(row), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);
  if (name == OSSL_SIGNATURE_PARAM_CONTEXT_STRING) return {'c', 't', 'x'};
  return Bytes(16, 0x5a);
}

// Per row and operation: every settable entry at its declared type with a
// value it takes. Per kind and operation (its first row): the same with
// every string entry given NULL data and its size, the case that must be
// refused rather than read.
void write_seeds() {
  std::array<bool, 5> kind_done{};
  for (size_t i = 0; i < vorn::prov::kKeyTypeCount; ++i) {
    const KeyType& row = vorn::prov::kKeyTypes[i];
    const bool first_of_kind = !kind_done[static_cast<size_t>(row.kind)];
    kind_done[static_cast<size_t>(row.kind)] = true;
    for (unsigned o = 0; o < 4; ++o) {
      const Op op = op_of(row, o);
      Target t = make_target(row, op);
      const auto list = entries(t.settable);
      for (bool null_data : {false, true}) {
        if (null_data && !first_of_kind) continue;
        Seed s;
        s.u8(static_cast<unsigned>(i)).u8(o).u8(static_cast<unsigned>(std::min<size_t>(list.size(), 8)));
        for (size_t k = 0; k < list.size() && k < 8; ++k) {
          const Bytes v = natural_value(row, *list[k]);
          const bool string =
              list[k]->data_type == OSSL_PARAM_OCTET_STRING || list[k]->data_type == OSSL_PARAM_UTF8_STRING;
          if (null_data && string) {
            s.u8(static_cast<unsigned>(k)).u8(8).u16(v.empty() ? 1 : v.size());
          } else {
            s.u8(static_cast<unsigned>(k)).u8(0).u16(v.size()).put(v);
          }
        }
        write_seed(std::string(row.name) + "-" + kOpNames[op] + (null_data ? "-null" : ""), s.b);
      }
    }
  }
}

}  // namespace

VORN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KeyType& row = vorn::prov::kKeyTypes[in.u8() % vorn::prov::kKeyTypeCount];
  const Op op = op_of(row, in.u8());
  Target t = make_target(row, op);
  const Params params = read_params(in, t.settable);
  if (set_params(t, params.list.data())) run(row, op, t, params);
  ERR_clear_error();
  return 0;
}
