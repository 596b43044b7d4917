/*
 * Signs, verifies and generates keys through OpenSSL's EVP interface, so that tests can send one
 * request down several entry points and compare the results. Signing and verifying both turn the
 * caller's options into an OSSL_PARAM list, pass it to the init call of the chosen path, then give
 * the message whole or in chunks. Each call builds its own EVP contexts and frees them on return,
 * so nothing carries over from one call to the next. A separate helper computes the ML-DSA message
 * representative with SHAKE256 alone, without the provider's signing code.
 */
#include "sig_util.h"

#include <openssl/core_names.h>

#include <algorithm>

namespace vorn::provtest {
namespace {

using SigPtr = std::unique_ptr<EVP_SIGNATURE, FreeWith<EVP_SIGNATURE_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;

// Streams in uneven chunks, so state carried between updates matters.
template <class F>
bool chunked(const Bytes& msg, F feed) {
  // Sizes run 1, 4, 13, 40, 121 and so on, the last cut to what is left: 100 bytes go as 1, 4, 13,
  // 40 and 42. An empty message never calls feed and still succeeds.
  size_t off = 0, step = 1;
  while (off < msg.size()) {
    const size_t n = std::min(step, msg.size() - off);
    if (feed(msg.data() + off, n) <= 0) return false;
    off += n;
    step = step * 3 + 1;
  }
  return true;
}

}  // namespace

const char* path_name(Path p) {
  switch (p) {
    case Path::Oneshot: return "Oneshot";
    case Path::Message: return "Message";
    case Path::Digest: return "Digest";
    case Path::DigestStream: return "DigestStream";
    case Path::Plain: return "Plain";
  }
  return "?";
}

// An empty value still needs a pointer: OpenSSL reads a NULL one as absent.
uint8_t* data_of(Bytes& b) {
  // Static, because the pointer is kept in a parameter list that outlives this call. The length
  // passed beside it is 0, so the byte's value doesn't matter.
  static uint8_t empty[1];
  return b.empty() ? empty : b.data();
}

// An unset optional or a negative integer leaves its parameter out, while 0 is sent as a real
// value: encoding = 0 yields a message-encoding entry, and -1 yields none. An optional holding
// empty bytes is sent too, with length 0.
std::vector<OSSL_PARAM> sig_params(const SigOpts& o) {
  std::vector<OSSL_PARAM> p;
  // The records outlive the list: the options are taken by reference.
  auto& self = const_cast<SigOpts&>(o);
  if (self.context)
    p.push_back(OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, data_of(*self.context),
                                                  self.context->size()));
  if (self.deterministic >= 0)
    p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_DETERMINISTIC, &self.deterministic));
  if (self.entropy)
    p.push_back(OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_TEST_ENTROPY, data_of(*self.entropy),
                                                  self.entropy->size()));
  if (self.encoding >= 0)
    p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_MESSAGE_ENCODING, &self.encoding));
  if (self.mu >= 0) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_MU, &self.mu));
  p.push_back(OSSL_PARAM_construct_end());
  return p;
}

// Returns nullopt as soon as any step fails. Every path asks for the signature length with a null
// buffer first, then signs into a buffer of that size.
std::optional<Bytes> sign(OSSL_LIB_CTX* lib, EVP_PKEY* key, const char* props, const Bytes& msg, const SigOpts& o,
                          Path path) {
  auto params = sig_params(o);
  size_t len = 0;
  Bytes sig;
  if (path == Path::Digest || path == Path::DigestStream) {
    MdCtxPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestSignInit_ex(md.get(), nullptr, nullptr, lib, props, key, params.data()) != 1)
      return std::nullopt;
    if (path == Path::Digest) {
      if (EVP_DigestSign(md.get(), nullptr, &len, msg.data(), msg.size()) != 1) return std::nullopt;
      sig.resize(len);
      if (EVP_DigestSign(md.get(), sig.data(), &len, msg.data(), msg.size()) != 1) return std::nullopt;
    } else {
      if (!chunked(msg, [&](const uint8_t* d, size_t n) { return EVP_DigestSignUpdate(md.get(), d, n); }))
        return std::nullopt;
      // The null buffer makes this a size query, which leaves the stream open for the real final
      // call below.
      if (EVP_DigestSignFinal(md.get(), nullptr, &len) != 1) return std::nullopt;
      sig.resize(len);
      if (EVP_DigestSignFinal(md.get(), sig.data(), &len) != 1) return std::nullopt;
    }
    // The second call rewrote len with the bytes actually written, so this trims a signature
    // shorter than the size first reported.
    sig.resize(len);
    return sig;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib, key, props));
  if (!ctx) return std::nullopt;
  if (path == Path::Plain) {
    if (EVP_PKEY_sign_init_ex2(ctx.get(), nullptr, params.data()) != 1) return std::nullopt;
  } else {
    // The message init calls need an explicit signature algorithm, fetched here under the key's
    // own type name; the plain init above finds it from the key.
    SigPtr alg(EVP_SIGNATURE_fetch(lib, EVP_PKEY_get0_type_name(key), props));
    if (!alg || EVP_PKEY_sign_message_init(ctx.get(), alg.get(), params.data()) != 1) return std::nullopt;
  }
  if (path == Path::Message) {
    if (!chunked(msg, [&](const uint8_t* d, size_t n) { return EVP_PKEY_sign_message_update(ctx.get(), d, n); }))
      return std::nullopt;
    if (EVP_PKEY_sign_message_final(ctx.get(), nullptr, &len) != 1) return std::nullopt;
    sig.resize(len);
    if (EVP_PKEY_sign_message_final(ctx.get(), sig.data(), &len) != 1) return std::nullopt;
  } else {
    if (EVP_PKEY_sign(ctx.get(), nullptr, &len, msg.data(), msg.size()) != 1) return std::nullopt;
    sig.resize(len);
    if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, msg.data(), msg.size()) != 1) return std::nullopt;
  }
  sig.resize(len);
  return sig;
}

// Returns -1 when setup or feeding the message fails, 1 when the signature is accepted, and 0 for
// any other result of the last call, its error codes included.
int verify(OSSL_LIB_CTX* lib, EVP_PKEY* key, const char* props, const Bytes& msg, const Bytes& sig, const SigOpts& o,
           Path path) {
  auto params = sig_params(o);
  if (path == Path::Digest || path == Path::DigestStream) {
    MdCtxPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit_ex(md.get(), nullptr, nullptr, lib, props, key, params.data()) != 1) return -1;
    if (path == Path::Digest) return EVP_DigestVerify(md.get(), sig.data(), sig.size(), msg.data(), msg.size()) == 1;
    if (!chunked(msg, [&](const uint8_t* d, size_t n) { return EVP_DigestVerifyUpdate(md.get(), d, n); })) return -1;
    return EVP_DigestVerifyFinal(md.get(), sig.data(), sig.size()) == 1;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib, key, props));
  if (!ctx) return -1;
  if (path == Path::Plain) {
    if (EVP_PKEY_verify_init_ex2(ctx.get(), nullptr, params.data()) != 1) return -1;
  } else {
    SigPtr alg(EVP_SIGNATURE_fetch(lib, EVP_PKEY_get0_type_name(key), props));
    if (!alg || EVP_PKEY_verify_message_init(ctx.get(), alg.get(), params.data()) != 1) return -1;
  }
  if (path == Path::Message) {
    // The final call takes no signature argument, so the context must hold it before then.
    if (EVP_PKEY_CTX_set_signature(ctx.get(), sig.data(), sig.size()) != 1) return -1;
    if (!chunked(msg, [&](const uint8_t* d, size_t n) { return EVP_PKEY_verify_message_update(ctx.get(), d, n); }))
      return -1;
    return EVP_PKEY_verify_message_final(ctx.get()) == 1;
  }
  return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), msg.data(), msg.size()) == 1;
}

// Returns null on any failure. The seed's length isn't checked here, so a wrong one reaches the
// provider, whose refusal shows up as null.
PkeyPtr generate_seeded(OSSL_LIB_CTX* lib, const char* alg, const char* props, const Bytes& seed) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib, alg, props));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string("seed", const_cast<uint8_t*>(seed.data()), seed.size()),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* pkey = nullptr;
  // The order matters: a context accepts parameters only once keygen init has set its operation,
  // and the seed must be in place before generation.
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_params(ctx.get(), params) <= 0 ||
      EVP_PKEY_generate(ctx.get(), &pkey) <= 0)
    return nullptr;
  return PkeyPtr(pkey);
}

// Computes mu = SHAKE256(tr || 0 || len(ctx) || ctx || msg), where tr is SHAKE256 of the public
// key, both 64 bytes long.
Bytes mldsa_mu(const Bytes& pub, const Bytes& ctx, const Bytes& msg) {
  Bytes tr(64), mu(64);
  MdCtxPtr h(EVP_MD_CTX_new());
  EVP_DigestInit_ex(h.get(), EVP_shake256(), nullptr);
  EVP_DigestUpdate(h.get(), pub.data(), pub.size());
  EVP_DigestFinalXOF(h.get(), tr.data(), tr.size());
  // The 0 marks pure signing rather than pre-hash. The length has a single byte, so ctx may hold
  // at most 255 bytes; a 5-byte context gives {0, 5}.
  const uint8_t head[2] = {0, static_cast<uint8_t>(ctx.size())};
  // Extracting tr finished the first hash, so the context is initialised again before it absorbs
  // more.
  EVP_DigestInit_ex(h.get(), EVP_shake256(), nullptr);
  EVP_DigestUpdate(h.get(), tr.data(), tr.size());
  EVP_DigestUpdate(h.get(), head, 2);
  EVP_DigestUpdate(h.get(), ctx.data(), ctx.size());
  EVP_DigestUpdate(h.get(), msg.data(), msg.size());
  EVP_DigestFinalXOF(h.get(), mu.data(), mu.size());
  return mu;
}

}  // namespace vorn::provtest
