// `vorn-pqc speed provider`, signature section: ML-DSA-44/65/87,
// SLH-DSA-SHA2-128f and SLH-DSA-SHAKE-128f through EVP, vornprovider beside
// OpenSSL's default provider in the same library context.
//
// Flows (one "op" each), on a long-lived key made once by each side's own
// provider and one long-lived context:
//   long-sign    message-sign init + one-shot EVP_PKEY_sign of 128 bytes
//   long-verify  message-verify init + one-shot EVP_PKEY_verify
// Each figure is the median of rounds in which the two providers take turns;
// the ratio is the median of the per-round ratios (vorn / default).
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "ossl/holders.h"
#include "tools/speed.h"
#include "tools/speed_provider.h"

namespace vorn::tools {
namespace {

using ossl::FreeWith;
using Ctx = ossl::PkeyCtxPtr;
using Key = ossl::PkeyPtr;
using SigAlg = ossl::SignaturePtr;
using LibCtx = ossl::LibCtxPtr;

using Bytes = std::vector<unsigned char>;

struct Side {
  const char* label;
  const char* propq;
};
// The order is fixed: index 0 is vorn and index 1 the default provider. speed_provider_signatures
// divides the first side's rate by the second's and prints fig(0) before fig(1), so swapping the
// entries would invert the ratio.
constexpr Side kSides[] = {{"vorn", "provider=vornprovider"}, {"default", "provider=default"}};

// The targets: sign and verify ratios each set should reach.
struct SigCase {
  const char* alg;
  // These are only printed in the closing note; no measured ratio is compared with them, and
  // missing one does not change the exit code.
  double sign_target, verify_target;
};
constexpr SigCase kCases[] = {
    {"ML-DSA-44", 1.5, 1.3},          {"ML-DSA-65", 1.5, 1.3},          {"ML-DSA-87", 1.5, 1.3},
    {"SLH-DSA-SHA2-128f", 1.5, 1.5},  {"SLH-DSA-SHAKE-128f", 1.2, 1.2},
};

// One side's long-lived key, contexts and a signature of the message.
struct Signer {
  const Side* side;
  Key key;
  SigAlg alg;
  // Signing and verifying keep a context each, because an init call binds a context to one
  // operation.
  Ctx sign_ctx, verify_ctx;
  Bytes sig;
};

// On failure `out` may be partly filled; its holders free whatever was made.
bool make_signer(OSSL_LIB_CTX* lib, const char* alg, const Side& s, const Bytes& msg, Signer& out) {
  out.side = &s;
  EVP_PKEY* k = nullptr;
  Ctx gen(EVP_PKEY_CTX_new_from_name(lib, alg, s.propq));
  if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1 || EVP_PKEY_generate(gen.get(), &k) != 1) return false;
  // out.key owns the key from here on; `k` stays usable as a plain pointer for the two contexts
  // below.
  out.key.reset(k);
  out.alg.reset(EVP_SIGNATURE_fetch(lib, alg, s.propq));
  out.sign_ctx.reset(EVP_PKEY_CTX_new_from_pkey(lib, k, s.propq));
  out.verify_ctx.reset(EVP_PKEY_CTX_new_from_pkey(lib, k, s.propq));
  if (!out.alg || !out.sign_ctx || !out.verify_ctx) return false;
  size_t len = 0;
  // The call with a null buffer only asks for the signature size, and the real signature below
  // goes on from the same init.
  if (EVP_PKEY_sign_message_init(out.sign_ctx.get(), out.alg.get(), nullptr) != 1 ||
      EVP_PKEY_sign(out.sign_ctx.get(), nullptr, &len, msg.data(), msg.size()) != 1)
    return false;
  out.sig.resize(len);
  if (EVP_PKEY_sign(out.sign_ctx.get(), out.sig.data(), &len, msg.data(), msg.size()) != 1) return false;
  out.sig.resize(len);
  return true;
}

// The init is part of every op, so its cost is in the figure. `buf` must already have room for a
// whole signature; `len` is a local copy because EVP_PKEY_sign overwrites it with the length
// written.
bool sign_once(Signer& s, const Bytes& msg, Bytes& buf) {
  size_t len = buf.size();
  return EVP_PKEY_sign_message_init(s.sign_ctx.get(), s.alg.get(), nullptr) == 1 &&
         EVP_PKEY_sign(s.sign_ctx.get(), buf.data(), &len, msg.data(), msg.size()) == 1;
}

bool verify_once(Signer& s, const Bytes& msg, const Bytes& sig) {
  return EVP_PKEY_verify_message_init(s.verify_ctx.get(), s.alg.get(), nullptr) == 1 &&
         EVP_PKEY_verify(s.verify_ctx.get(), sig.data(), sig.size(), msg.data(), msg.size()) == 1;
}

// Each side's signature verifies under the other side's copy of the key,
// before any timing.
bool cross_check(OSSL_LIB_CTX* lib, Signer& a, Signer& b, const Bytes& msg) {
  // Two passes: a's signature is checked by b's provider, then b's by a's.
  for (Signer* s : {&a, &b}) {
    Signer* other = s == &a ? &b : &a;
    size_t len = 0;
    if (EVP_PKEY_get_raw_public_key(s->key.get(), nullptr, &len) != 1) return false;
    Bytes pub(len);
    if (EVP_PKEY_get_raw_public_key(s->key.get(), pub.data(), &len) != 1) return false;
    // Only the raw public bytes cross over. The other side's property query makes its own provider
    // build the key, so the check also covers the key encoding.
    Key peer(EVP_PKEY_new_raw_public_key_ex(lib, EVP_PKEY_get0_type_name(s->key.get()), other->side->propq,
                                            pub.data(), pub.size()));
    if (!peer) return false;
    Ctx c(EVP_PKEY_CTX_new_from_pkey(lib, peer.get(), other->side->propq));
    if (!c || EVP_PKEY_verify_message_init(c.get(), other->alg.get(), nullptr) != 1 ||
        EVP_PKEY_verify(c.get(), s->sig.data(), s->sig.size(), msg.data(), msg.size()) != 1)
      return false;
  }
  return true;
}

// Takes a copy, so the caller's rounds keep their order. Needs at least one value: {3, 1, 2} gives
// 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `ok` can only be cleared here, never set again, and a failing op does not stop the loop; the
// caller drops the figures when it is false. With a fixed count, 200 ops in 0.5 s give 400.
double rate(const std::function<bool()>& op, const ProviderSpeedOptions& o, bool& ok) {
  if (o.count > 0) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < o.count; i++) ok &= op();
    return o.count / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return ops_per_second([&] { ok &= op(); }, o.seconds);
}

}  // namespace

int speed_provider_signatures(OSSL_LIB_CTX* lib, const ProviderSpeedOptions& o) {
  const Bytes msg(128, 0x5a);
  int rc = 0;
  std::string targets;
  for (const SigCase& c : kCases) {
    // The caller passes its --level value here, so a shorthand such as "768" matches no case and
    // the function returns 0 without measuring.
    if (!o.alg.empty() && o.alg != c.alg) continue;
    Signer signers[2];
    bool ok = true;
    // Both signers are made even when --side names one, since the cross-check needs the pair.
    for (int i = 0; i < 2; i++) ok = ok && make_signer(lib, c.alg, kSides[i], msg, signers[i]);
    if (!ok || !cross_check(lib, signers[0], signers[1], msg)) {
      ERR_print_errors_fp(stderr);
      rc = speed_failure("%s: the providers disagree or fail", c.alg);
      continue;
    }
    struct FlowDef {
      const char* name;
      double target;
      bool signing;
    };
    for (const FlowDef& f : {FlowDef{"long-sign", c.sign_target, true}, FlowDef{"long-verify", c.verify_target, false}}) {
      if (!o.flow.empty() && o.flow != f.name) continue;
      std::vector<int> sides;
      // `sides` holds indexes into kSides and signers, while ops and rates go by position in
      // `sides`: with --side default it is {1}, and rates[0] belongs to the default provider.
      for (int i = 0; i < 2; i++)
        if (o.side.empty() || o.side == kSides[i].label) sides.push_back(i);
      std::vector<std::function<bool()>> ops;
      for (int i : sides) {
        Signer* s = &signers[i];
        // Allocated once, outside the timed op. Signing writes here and leaves s->sig intact for
        // the long-verify flow.
        auto buf = std::make_shared<Bytes>(s->sig.size());
        ops.push_back(f.signing ? std::function<bool()>([s, buf, &msg] { return sign_once(*s, msg, *buf); })
                                : std::function<bool()>([s, &msg] { return verify_once(*s, msg, s->sig); }));
      }
      std::vector<std::vector<double>> rates(sides.size());
      std::vector<double> ratios;
      bool run_ok = true;
      // Both sides run within each round, so a change in machine load tends to hit both halves of
      // that round's ratio.
      for (int r = 0; run_ok && r < o.rounds; r++) {
        for (size_t i = 0; i < sides.size(); i++) rates[i].push_back(rate(ops[i], o, run_ok));
        if (sides.size() == 2) ratios.push_back(rates[0].back() / rates[1].back());
      }
      if (!run_ok) {
        ERR_print_errors_fp(stderr);
        rc = speed_failure("%s %s failed", c.alg, f.name);
        continue;
      }
      auto fig = [&](int side) {
        for (size_t i = 0; i < sides.size(); i++)
          if (sides[i] == side) return median(rates[i]);
        return 0.0;
      };
      // The median of the ratios can differ from the ratio of the medians: 300/200, 330/200 and
      // 200/100 give 1.65, not 300/200 = 1.5. With one side measured the ratio is 0.
      speed_figure({c.alg, f.name, "op/s", fig(0), fig(1), ratios.empty() ? 0 : median(ratios)});
      char t[64];
      std::snprintf(t, sizeof t, "%s%s %s %.1f", targets.empty() ? "" : ", ", c.alg, f.name, f.target);
      targets += t;
    }
  }
  if (!targets.empty()) speed_note("signature ratio targets: %s", targets.c_str());
  return rc;
}

}  // namespace vorn::tools
