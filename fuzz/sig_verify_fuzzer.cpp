// libFuzzer entry for signature verification with attacker signatures,
// messages and context strings: ML-DSA, the composite rows and the fast
// SLH-DSA sets (the small ones verify no differently, only slower), each
// with its fixed key. Input:
//   row (1 byte), flags (1 byte),
//   [context length (1 byte), context] when flags bit 0 is set,
//   message length (2 bytes, big-endian), message, signature (the rest).
// Flags: bit 0 a "context-string" parameter (bit 5 adds 256 to its
// length), bit 1 "message-encoding" 0, bit 2 "mu" 1, bits 3-4 the path:
// one-shot message verification, streamed message verification (the
// signature set as a parameter), EVP_DigestVerify, EVP_PKEY_verify after a
// plain verify init. Checked:
//  - ML-DSA and SLH-DSA come to the verdict of OpenSSL's default provider
//    on the same key, path and parameters;
//  - a composite signature accepted on one path is accepted one-shot.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "op_env.h"

using namespace vorn::fuzz;

namespace {

enum Path { kOneshot, kMessage, kDigest, kPlain };

bool fuzzed_row(const KeyType& row) {
  return row.kind == Kind::MLDSA || row.kind == Kind::COMPOSITE || is_fast_slh(row);
}

const std::vector<const KeyType*>& rows() {
  static const auto r = rows_where(fuzzed_row);
  return r;
}

struct Options {
  bool has_context = false;
  Bytes context;
  int encoding = -1;  // -1: not given
  int mu = -1;
  int deterministic = -1;
  Path path = kOneshot;
};

unsigned flags_of(const Options& o) {
  return (o.has_context ? 1u : 0u) | (o.encoding == 0 ? 2u : 0u) | (o.mu == 1 ? 4u : 0u) |
         (static_cast<unsigned>(o.path) << 3) | (o.context.size() >= 256 ? 32u : 0u);
}

std::vector<OSSL_PARAM> params_of(Options& o) {
  std::vector<OSSL_PARAM> p;
  if (o.has_context)
    p.push_back(
        OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, ptr(o.context), o.context.size()));
  if (o.encoding >= 0) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_MESSAGE_ENCODING, &o.encoding));
  if (o.mu >= 0) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_MU, &o.mu));
  if (o.deterministic >= 0) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_DETERMINISTIC, &o.deterministic));
  p.push_back(OSSL_PARAM_construct_end());
  return p;
}

// Streams in uneven chunks, so that state carried between updates counts.
template <class F>
bool chunked(const Bytes& msg, F feed) {
  size_t off = 0, step = 1;
  while (off < msg.size()) {
    const size_t n = std::min(step, msg.size() - off);
    if (feed(msg.data() + off, n) != 1) return false;
    off += n;
    step = step * 3 + 1;
  }
  return true;
}

// 1 accepted, 0 refused, -1 the path or a parameter was refused before
// the signature was looked at.
int verify(const KeyType& row, EVP_PKEY* key, const char* props, Options o, const Bytes& msg, const Bytes& sig) {
  auto params = params_of(o);
  if (o.path == kDigest) {
    MdCtxPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit_ex(md.get(), nullptr, nullptr, lib(), props, key, params.data()) != 1) return -1;
    return EVP_DigestVerify(md.get(), ptr(sig), sig.size(), ptr(msg), msg.size()) == 1 ? 1 : 0;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, props));
  if (!ctx) return -1;
  if (o.path == kPlain) {
    if (EVP_PKEY_verify_init_ex2(ctx.get(), nullptr, params.data()) != 1) return -1;
  } else {
    SignaturePtr alg(EVP_SIGNATURE_fetch(lib(), row.name, props));
    if (!alg || EVP_PKEY_verify_message_init(ctx.get(), alg.get(), params.data()) != 1) return -1;
  }
  if (o.path == kMessage) {
    if (EVP_PKEY_CTX_set_signature(ctx.get(), ptr(sig), sig.size()) != 1) return -1;
    if (!chunked(msg, [&](const uint8_t* d, size_t n) { return EVP_PKEY_verify_message_update(ctx.get(), d, n); }))
      return -1;
    return EVP_PKEY_verify_message_final(ctx.get()) == 1 ? 1 : 0;
  }
  return EVP_PKEY_verify(ctx.get(), ptr(sig), sig.size(), ptr(msg), msg.size()) == 1 ? 1 : 0;
}

Bytes sign(const KeyType& row, Options o, const Bytes& msg) {
  if (row.kind != Kind::COMPOSITE) o.deterministic = 1;
  o.mu = -1;
  auto params = params_of(o);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), fixed_key(row), kVorn));
  SignaturePtr alg(EVP_SIGNATURE_fetch(lib(), row.name, kVorn));
  size_t len = 0;
  if (!ctx || !alg || EVP_PKEY_sign_message_init(ctx.get(), alg.get(), params.data()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &len, msg.data(), msg.size()) != 1)
    finding(row, "seed: no signature");
  Bytes sig(len);
  if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, msg.data(), msg.size()) != 1) finding(row, "seed: no signature");
  sig.resize(len);
  return sig;
}

Bytes shake256(const Bytes& in, size_t n) {
  Bytes out(n);
  MdCtxPtr md(EVP_MD_CTX_new());
  EVP_DigestInit_ex2(md.get(), EVP_shake256(), nullptr);
  EVP_DigestUpdate(md.get(), in.data(), in.size());
  EVP_DigestFinalXOF(md.get(), out.data(), n);
  return out;
}

// ML-DSA's mu of a message under a context string.
Bytes mldsa_mu(const KeyType& row, const Bytes& context, const Bytes& msg) {
  Bytes in = shake256(octets(fixed_key(row), OSSL_PKEY_PARAM_PUB_KEY), 64);
  in.push_back(0);
  in.push_back(static_cast<uint8_t>(context.size()));
  in.insert(in.end(), context.begin(), context.end());
  in.insert(in.end(), msg.begin(), msg.end());
  return shake256(in, 64);
}

Bytes input(size_t i, const Options& o, const Bytes& msg, const Bytes& sig) {
  Seed s;
  s.u8(static_cast<unsigned>(i)).u8(flags_of(o));
  if (o.has_context) s.u8(static_cast<unsigned>(o.context.size() & 0xff)).put(o.context);
  return s.u16(msg.size()).put(msg).put(sig).b;
}

// Valid signatures: each row with a context string where it takes one (the
// composite format refuses them), the raw message encoding, and mu for
// ML-DSA; each seed names its path.
void write_seeds() {
  const Bytes msg = {'a', 't', 't', 'a', 'c', 'k', ' ', 'a', 't', ' ', 'd', 'a', 'w', 'n'};
  for (size_t i = 0; i < rows().size(); ++i) {
    const KeyType& row = *rows()[i];
    const std::string name = row.name;
    Options o;
    if (row.kind != Kind::COMPOSITE) {
      o.has_context = true;
      o.context = {'f', 'u', 'z', 'z'};
    }
    write_seed(name, input(i, o, msg, sign(row, o, msg)));
    Options streamed = o;
    streamed.path = kMessage;
    write_seed(name + "-streamed", input(i, streamed, msg, sign(row, o, msg)));
    if (row.kind == Kind::COMPOSITE) continue;
    Options raw;
    raw.encoding = 0;
    raw.path = kDigest;
    write_seed(name + "-raw", input(i, raw, msg, sign(row, raw, msg)));
    if (row.kind == Kind::MLDSA) {
      Options mu = o;
      mu.mu = 1;
      mu.path = kPlain;
      write_seed(name + "-mu", input(i, mu, mldsa_mu(row, o.context, msg), sign(row, o, msg)));
    }
  }
}

}  // namespace

VORN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KeyType& row = *rows()[in.u8() % rows().size()];
  const unsigned flags = in.u8();
  Options o;
  o.path = static_cast<Path>((flags >> 3) & 3);
  if ((flags & 1) != 0) {
    o.has_context = true;
    o.context = in.take(in.u8() + ((flags & 32) != 0 ? 256 : 0));
  }
  if ((flags & 2) != 0) o.encoding = 0;
  if ((flags & 4) != 0) o.mu = 1;
  const Bytes msg = in.take(in.u16());
  const Bytes sig = in.rest();

  const int ours = verify(row, fixed_key(row), kVorn, o, msg, sig);
  if (EVP_PKEY* twin = default_twin(row)) {
    const int theirs = verify(row, twin, kDefault, o, msg, sig);
    // A path or parameter one provider does not offer is no verdict,
    // except on the one-shot path, which both offer.
    if ((ours >= 0 && theirs >= 0 && ours != theirs) || (o.path == kOneshot && (ours == 1) != (theirs == 1)))
      finding(row, ours == 1 ? "a signature the default provider refuses was accepted"
                             : "a signature the default provider accepts was refused");
  } else if (ours == 1 && o.path != kOneshot) {
    Options oneshot = o;
    oneshot.path = kOneshot;
    if (verify(row, fixed_key(row), kVorn, oneshot, msg, sig) != 1)
      finding(row, "a signature accepted on one path is refused one-shot");
  }
  ERR_clear_error();
  return 0;
}
