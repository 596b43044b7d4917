// `vorn-pqc speed provider`: ML-KEM and the three IETF hybrid groups
// through EVP only, vornprovider beside OpenSSL's default provider in one
// library context, algorithm by algorithm.
//
// Flows (one "op" each):
//   tls-enc-encoded  the TLS server's road: a key of the group from
//                    paramgen, the peer's share set as "encoded-pub-key",
//                    a fresh KEM context, size query, one encapsulation
//   tls-enc-fromdata a fresh peer key from EVP_PKEY_fromdata ("pub"), then
//                    the same encapsulation
//   tls-keygen-dec   the TLS client's road: a fresh key pair of the group,
//                    its encoded public key read out, a fresh KEM context
//                    and one decapsulation
//   long-enc         one key made once, one context, many encapsulations
//   long-dec         the same for decapsulation
// The peer keys cycle through a pool of distinct public keys. The client
// flow decapsulates a ciphertext made for another key: ML-KEM decapsulation
// runs the same steps whether or not the ciphertext is its own.
//
// The machine may be shared, so each figure is the median of several
// rounds in which the two providers take turns; the ratio is the median of
// the per-round ratios (vorn / default).
//
// The hybrid groups pair ML-KEM with X25519 or an EC curve; the classical
// half is OpenSSL's default provider on both sides, so their ratio shows
// what the ML-KEM half gains.
//
// Options: [seconds per measurement] --rounds N --count N (fixed number of
// ops instead of a time, for instruction counting) --side vorn|default
// --level 512|768|1024|<algorithm name> --flow NAME --provider-dir DIR (default: found from
// $OPENSSL_MODULES or the tool's own place, build tree or install tree).
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ossl/holders.h"
#include "tools/commands.h"
#include "tools/provider_dir.h"
#include "tools/speed.h"
#include "tools/speed_provider.h"

namespace vorn::tools {
namespace {

using Bytes = std::vector<unsigned char>;

struct Side {
  const char* label;
  const char* propq;
};
constexpr Side kVorn = {"vorn", "provider=vornprovider"};
constexpr Side kDefault = {"default", "provider=default"};

struct Level {
  const char* name;
  const char* bits;  // the --level shorthand; NULL: the name only
  bool hybrid;
};
constexpr Level kLevels[] = {
    {"ML-KEM-512", "512", false},         {"ML-KEM-768", "768", false},
    {"ML-KEM-1024", "1024", false},       {"X25519MLKEM768", nullptr, true},
    {"SecP256r1MLKEM768", nullptr, true}, {"SecP384r1MLKEM1024", nullptr, true},
};

constexpr size_t kPeerPool = 16;

struct Options {
  double seconds = 0.3;
  int rounds = 5;
  long count = 0;  // > 0: fixed op count instead of a time
  std::string side, level, flow, provider_dir;
};

class Bench {
 public:
  // The default provider first: OpenSSL's hybrids fetch their ML-KEM half
  // without naming a provider and would otherwise find ours, and the
  // default side would no longer be OpenSSL's own code.
  bool load(const std::string& dir) { return providers_.load(dir, Providers::First::kDefault) == Providers::Status::kOk; }
  OSSL_LIB_CTX* lib() const { return providers_.lib(); }

  ossl::PkeyPtr generate(const char* alg, const Side& s) const {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_name(lib(), alg, s.propq));
    EVP_PKEY* k = nullptr;
    if (!c || EVP_PKEY_keygen_init(c.get()) != 1 || EVP_PKEY_CTX_set_group_name(c.get(), alg) != 1 ||
        EVP_PKEY_generate(c.get(), &k) != 1)
      return nullptr;
    return ossl::PkeyPtr(k);
  }

  // The server's key for a peer share, as the TLS stack makes it.
  ossl::PkeyPtr from_encoded(const char* alg, const Side& s, const Bytes& pub) const {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_name(lib(), alg, s.propq));
    EVP_PKEY* k = nullptr;
    if (!c || EVP_PKEY_paramgen_init(c.get()) != 1 || EVP_PKEY_CTX_set_group_name(c.get(), alg) != 1 ||
        EVP_PKEY_paramgen(c.get(), &k) != 1)
      return nullptr;
    ossl::PkeyPtr key(k);
    if (EVP_PKEY_set1_encoded_public_key(key.get(), pub.data(), pub.size()) != 1) return nullptr;
    return key;
  }

  ossl::PkeyPtr from_pub(const char* alg, const Side& s, const Bytes& pub) const {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_name(lib(), alg, s.propq));
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                                             const_cast<unsigned char*>(pub.data()), pub.size()),
                           OSSL_PARAM_construct_end()};
    EVP_PKEY* k = nullptr;
    if (!c || EVP_PKEY_fromdata_init(c.get()) != 1 || EVP_PKEY_fromdata(c.get(), &k, EVP_PKEY_PUBLIC_KEY, params) != 1)
      return nullptr;
    return ossl::PkeyPtr(k);
  }

  // A fresh context, a size query and one encapsulation.
  bool encapsulate(EVP_PKEY* key, const Side& s, Bytes& ct, Bytes& ss) const {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(lib(), key, s.propq));
    size_t ctlen = 0, sslen = 0;
    if (!c || EVP_PKEY_encapsulate_init(c.get(), nullptr) != 1 ||
        EVP_PKEY_encapsulate(c.get(), nullptr, &ctlen, nullptr, &sslen) != 1)
      return false;
    ct.resize(ctlen);
    ss.resize(sslen);
    if (EVP_PKEY_encapsulate(c.get(), ct.data(), &ctlen, ss.data(), &sslen) != 1) return false;
    ct.resize(ctlen);
    ss.resize(sslen);
    return true;
  }

  bool decapsulate(EVP_PKEY* key, const Side& s, const Bytes& ct, Bytes& ss) const {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(lib(), key, s.propq));
    size_t sslen = 0;
    if (!c || EVP_PKEY_decapsulate_init(c.get(), nullptr) != 1 ||
        EVP_PKEY_decapsulate(c.get(), nullptr, &sslen, ct.data(), ct.size()) != 1)
      return false;
    ss.resize(sslen);
    if (EVP_PKEY_decapsulate(c.get(), ss.data(), &sslen, ct.data(), ct.size()) != 1) return false;
    ss.resize(sslen);
    return true;
  }

 private:
  Providers providers_;
};

Bytes encoded_pub(EVP_PKEY* key) {
  unsigned char* p = nullptr;
  const size_t n = EVP_PKEY_get1_encoded_public_key(key, &p);
  Bytes out(p, p + n);
  OPENSSL_free(p);
  return out;
}

// Interoperability before any timing: a slow side that gives wrong answers
// would make the figures meaningless.
bool cross_check(const Bench& b, const Level& lv) {
  for (const Side* pair : {&kVorn, &kDefault}) {
    const Side& holder = *pair;
    const Side& peer = pair == &kVorn ? kDefault : kVorn;
    ossl::PkeyPtr mine = b.generate(lv.name, holder);
    if (!mine) return false;
    const Bytes pub = encoded_pub(mine.get());
    Bytes ct, ss1, ss2;
    ossl::PkeyPtr theirs = b.from_encoded(lv.name, peer, pub);
    ossl::PkeyPtr theirs2 = b.from_pub(lv.name, peer, pub);
    if (!theirs || !theirs2 || !b.encapsulate(theirs.get(), peer, ct, ss1) ||
        !b.decapsulate(mine.get(), holder, ct, ss2) || ss1 != ss2)
      return false;
    if (!b.encapsulate(theirs2.get(), peer, ct, ss1) || !b.decapsulate(mine.get(), holder, ct, ss2) || ss1 != ss2)
      return false;
  }
  return true;
}

struct Flow {
  const char* name;
  const char* what;
  // Prepares per-side state, returns the op (nullptr on failure).
  std::function<std::function<bool()>(const Side&)> prepare;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ops per second over a fixed count or a time.
double run(const std::function<bool()>& op, const Options& o, bool& ok) {
  if (o.count > 0) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < o.count; i++) ok &= op();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o.count / t;
  }
  return ops_per_second([&] { ok &= op(); }, o.seconds);
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--rounds" && value(v)) {
      o.rounds = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--count" && value(v)) {
      o.count = std::atol(v.c_str());
    } else if (a == "--side" && value(o.side)) {
    } else if (a == "--level" && value(o.level)) {
    } else if (a == "--flow" && value(o.flow)) {
    } else if (a == "--provider-dir" && value(o.provider_dir)) {
    } else if (!a.empty() && a[0] != '-' && std::atof(a.c_str()) > 0) {
      o.seconds = std::atof(a.c_str());
    } else {
      usage_error("speed", "provider: unknown or incomplete option '%s'", a.c_str());
      return false;
    }
  }
  return true;
}

int speed_provider(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return kExitUsage;
  std::vector<const Side*> sides;
  if (o.side.empty() || o.side == "vorn") sides.push_back(&kVorn);
  if (o.side.empty() || o.side == "default") sides.push_back(&kDefault);
  if (sides.empty()) return usage_error("speed", "provider: unknown side '%s' (vorn or default)", o.side.c_str());
  speed_begin("provider", nullptr);
  std::string tried;
  o.provider_dir = find_provider_dir(o.provider_dir, &tried);
  if (o.provider_dir.empty()) return speed_failure("%s; give --provider-dir", module_not_found(tried).c_str());
  Bench b;
  if (!b.load(o.provider_dir)) {
    ERR_print_errors_fp(stderr);
    return speed_failure("cannot load vornprovider from %s and the default provider", o.provider_dir.c_str());
  }

  char per[64];
  if (o.count > 0)
    std::snprintf(per, sizeof per, "%ld ops", o.count);
  else
    std::snprintf(per, sizeof per, "%g s", o.seconds);
  char title[512];
  std::snprintf(title, sizeof title,
                "ML-KEM, IETF hybrids and signatures through EVP: vornprovider (from %s) beside the default provider;\n"
                "%s per figure, median of %d rounds",
                o.provider_dir.c_str(), per, o.rounds);
  speed_note("%s", title);
  int rc = 0;
  double tls_min[2] = {0, 0};  // the smallest ratio of a TLS-like flow: ML-KEM, hybrids
  for (const Level& lv : kLevels) {
    if (!o.level.empty() && (lv.bits == nullptr || o.level != lv.bits) && o.level != lv.name) continue;
    if (!cross_check(b, lv)) {
      ERR_print_errors_fp(stderr);
      rc = speed_failure("%s: the providers disagree or fail", lv.name);
      continue;
    }
    // Distinct peer public keys, and a ciphertext made for another key.
    std::vector<Bytes> peers;
    for (size_t i = 0; i < kPeerPool; i++) {
      ossl::PkeyPtr k = b.generate(lv.name, kDefault);
      if (!k) return speed_failure("%s: no key from the default provider", lv.name);
      peers.push_back(encoded_pub(k.get()));
    }
    Bytes foreign_ct, scratch;
    {
      ossl::PkeyPtr k = b.from_pub(lv.name, kDefault, peers[0]);
      if (!k || !b.encapsulate(k.get(), kDefault, foreign_ct, scratch))
        return speed_failure("%s: no ciphertext from the default provider", lv.name);
    }
    const char* alg = lv.name;

    const Flow flows[] = {
        {"tls-enc-encoded", "paramgen + encoded-pub-key + encaps",
         [&](const Side& s) -> std::function<bool()> {
           auto i = std::make_shared<size_t>(0);
           return [&, s, i] {
             ossl::PkeyPtr k = b.from_encoded(alg, s, peers[(*i)++ % kPeerPool]);
             Bytes ct, ss;
             return k && b.encapsulate(k.get(), s, ct, ss);
           };
         }},
        {"tls-enc-fromdata", "fromdata(pub) + encaps",
         [&](const Side& s) -> std::function<bool()> {
           auto i = std::make_shared<size_t>(0);
           return [&, s, i] {
             ossl::PkeyPtr k = b.from_pub(alg, s, peers[(*i)++ % kPeerPool]);
             Bytes ct, ss;
             return k && b.encapsulate(k.get(), s, ct, ss);
           };
         }},
        {"tls-keygen-dec", "keygen + encoded pub + decaps",
         [&](const Side& s) -> std::function<bool()> {
           return [&, s] {
             ossl::PkeyPtr k = b.generate(alg, s);
             if (!k) return false;
             unsigned char* p = nullptr;
             const size_t n = EVP_PKEY_get1_encoded_public_key(k.get(), &p);
             OPENSSL_free(p);
             Bytes ss;
             return n != 0 && b.decapsulate(k.get(), s, foreign_ct, ss);
           };
         }},
        {"long-enc", "one key, one context",
         [&](const Side& s) -> std::function<bool()> {
           std::shared_ptr<EVP_PKEY> key(b.from_pub(alg, s, peers[0]).release(), EVP_PKEY_free);
           if (!key) return nullptr;
           std::shared_ptr<EVP_PKEY_CTX> c(EVP_PKEY_CTX_new_from_pkey(b.lib(), key.get(), s.propq),
                                           EVP_PKEY_CTX_free);
           size_t ctlen = 0, sslen = 0;
           if (!c || EVP_PKEY_encapsulate_init(c.get(), nullptr) != 1 ||
               EVP_PKEY_encapsulate(c.get(), nullptr, &ctlen, nullptr, &sslen) != 1)
             return nullptr;
           auto buf = std::make_shared<Bytes>(ctlen + sslen);
           return [key, c, buf, ctlen, sslen] {
             size_t cl = ctlen, sl = sslen;
             return EVP_PKEY_encapsulate(c.get(), buf->data(), &cl, buf->data() + ctlen, &sl) == 1;
           };
         }},
        {"long-dec", "one key, one context",
         [&](const Side& s) -> std::function<bool()> {
           std::shared_ptr<EVP_PKEY> key(b.generate(alg, s).release(), EVP_PKEY_free);
           if (!key) return nullptr;
           auto ct = std::make_shared<Bytes>();
           Bytes ss;
           if (!b.encapsulate(key.get(), s, *ct, ss)) return nullptr;
           std::shared_ptr<EVP_PKEY_CTX> c(EVP_PKEY_CTX_new_from_pkey(b.lib(), key.get(), s.propq),
                                           EVP_PKEY_CTX_free);
           if (!c || EVP_PKEY_decapsulate_init(c.get(), nullptr) != 1) return nullptr;
           auto out = std::make_shared<Bytes>(ss.size());
           return [key, c, ct, out] {
             size_t sl = out->size();
             return EVP_PKEY_decapsulate(c.get(), out->data(), &sl, ct->data(), ct->size()) == 1;
           };
         }},
    };

    for (const Flow& f : flows) {
      if (!o.flow.empty() && o.flow != f.name) continue;
      std::vector<std::function<bool()>> ops;
      bool ok = true;
      for (const Side* s : sides) {
        speed_progress(lv.name, f.name);
        ops.push_back(f.prepare(*s));
        ok &= static_cast<bool>(ops.back());
      }
      std::vector<std::vector<double>> rates(sides.size());
      std::vector<double> ratios;
      for (int r = 0; ok && r < o.rounds; r++) {
        for (size_t i = 0; i < sides.size(); i++) rates[i].push_back(run(ops[i], o, ok));
        if (sides.size() == 2) ratios.push_back(rates[0].back() / rates[1].back());
      }
      if (!ok) {
        ERR_print_errors_fp(stderr);
        rc = speed_failure("%s %s failed", lv.name, f.name);
        continue;
      }
      auto fig = [&](const Side* want) {
        for (size_t i = 0; i < sides.size(); i++)
          if (sides[i] == want) return median(rates[i]);
        return 0.0;
      };
      double ratio = 0;
      if (!ratios.empty()) {
        ratio = median(ratios);
        double& worst = tls_min[lv.hybrid ? 1 : 0];
        if (std::strncmp(f.name, "tls-", 4) == 0 && (worst == 0 || ratio < worst)) worst = ratio;
      }
      speed_figure({lv.name, f.name, "op/s", fig(&kVorn), fig(&kDefault), ratio});
    }
  }
  if (tls_min[0] > 0) speed_note("smallest TLS-like ratio, ML-KEM: %.2f (target 1.20)", tls_min[0]);
  if (tls_min[1] > 0) speed_note("smallest TLS-like ratio, hybrids: %.2f (target 1.15)", tls_min[1]);
  // Signatures; --level names one algorithm of them.
  const ProviderSpeedOptions sig_opts{o.seconds, o.rounds, o.count, o.side, o.level, o.flow};
  rc |= speed_provider_signatures(b.lib(), sig_opts);
  return rc;
}

VORN_SPEED_COMMAND_OPTIONS("provider",
                           "ML-KEM, IETF hybrids, ML-DSA and SLH-DSA via EVP: vornprovider vs the default provider",
                           "[seconds] [--rounds N] [--count N] [--side vorn|default]\n"
                           "                       [--level 512|768|1024|NAME] [--flow NAME] [--provider-dir DIR]",
                           speed_provider);

}  // namespace
}  // namespace vorn::tools
