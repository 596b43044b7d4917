// `vorn-pqc speed mldsa [seconds]`: key generation, signing and verification
// per second at the three levels, through the VORN_MLDSA_ML_DSA_<n>_*
// functions and through OpenSSL's ML-DSA (EVP) in the same run, with their
// ratio. Both sides sign a 64-byte message hedged, with an empty context.
// The "sign-x"/"verify-x" rows use expanded keys (VORN_MLDSA_expand_*),
// made once per level, beside the same OpenSSL figures.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ossl/holders.h"
#include "tools/commands.h"
#include "tools/speed.h"
#include "vorn/mldsa.h"

namespace vorn::tools {
namespace {


// The two expanded-key rates are filled by measure_vorn alone; measure_openssl leaves them at 0.
struct Rates {
  double keygen = 0, sign = 0, verify = 0, sign_x = 0, verify_x = 0;
};

// One row per parameter set, so that measure_vorn can time all three with the same code. The
// functions return 0 on success, and the size_t pointer of sign carries the buffer's capacity in
// and the signature's length out.
struct LevelFns {
  int level;
  int (*keypair)(uint8_t*, uint8_t*);
  int (*sign)(uint8_t*, size_t*, const uint8_t*, size_t, const uint8_t*);
  int (*verify)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*);
};

const LevelFns kLevels[] = {
    {2, VORN_MLDSA_ML_DSA_44_keypair, VORN_MLDSA_ML_DSA_44_sign, VORN_MLDSA_ML_DSA_44_verify},
    {3, VORN_MLDSA_ML_DSA_65_keypair, VORN_MLDSA_ML_DSA_65_sign, VORN_MLDSA_ML_DSA_65_verify},
    {5, VORN_MLDSA_ML_DSA_87_keypair, VORN_MLDSA_ML_DSA_87_sign, VORN_MLDSA_ML_DSA_87_verify},
};

// Fills keygen, sign and verify, and returns false if a setup step or a single timed call failed,
// so rates from a partly failing run are not reported.
bool measure_openssl(const char* name, const std::vector<uint8_t>& msg, double seconds, Rates& r) {
  speed_progress(name, "keygen, sign, verify", "OpenSSL");
  ossl::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1) return false;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(gen.get(), &raw) != 1) return false;
  // Takes ownership at once, so the early returns below release the key.
  ossl::PkeyPtr key(raw);
  ossl::SignaturePtr alg(EVP_SIGNATURE_fetch(nullptr, name, nullptr));
  if (!alg) return false;
  // Large enough for every level: the longest ML-DSA signature, that of ML-DSA-87, has 4627 bytes.
  std::vector<uint8_t> sig(8192);
  size_t siglen = sig.size();
  bool ok = true;
  // A message-signing context is good for one operation, so each call
  // initialises its own, as an application would.
  auto sign_once = [&] {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // EVP_PKEY_sign reads siglen as the capacity and overwrites it with the length, so it is set
    // back to the full buffer before each call.
    siglen = sig.size();
    // The && chain stops at a null context, and &= makes a failure stick through all later calls.
    ok &= c && EVP_PKEY_sign_message_init(c.get(), alg.get(), nullptr) == 1 &&
          EVP_PKEY_sign(c.get(), sig.data(), &siglen, msg.data(), msg.size()) == 1;
  };
  // An untimed trial, so that a signature that cannot be made is noticed before any time is spent
  // measuring.
  sign_once();
  if (!ok) return false;
  r.keygen = ops_per_second(
      [&] {
        // Must be null on entry: EVP_PKEY_generate then allocates a new key, which is freed in the
        // same call. The free is thus part of the rate.
        EVP_PKEY* k = nullptr;
        ok &= EVP_PKEY_generate(gen.get(), &k) == 1;
        EVP_PKEY_free(k);
      },
      seconds);
  r.sign = ops_per_second(sign_once, seconds);
  // Checks the signature left in sig by the last signing call, so this has to come after the
  // signing step.
  r.verify = ops_per_second(
      [&] {
        ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
        ok &= c && EVP_PKEY_verify_message_init(c.get(), alg.get(), nullptr) == 1 &&
              EVP_PKEY_verify(c.get(), sig.data(), siglen, msg.data(), msg.size()) == 1;
      },
      seconds);
  return ok;
}

// Times the plain functions first and the expanded-key ones after, all on one key pair. The pair
// and its signature are made up front and stay unchanged, since verification depends on them.
bool measure_vorn(const LevelFns& f, const std::vector<uint8_t>& msg, double seconds, Rates& r) {
  speed_progress(mldsa_get_algorithm_name(f.level), "keygen, sign, verify", "vorn");
  std::vector<uint8_t> pk(mldsa_get_public_key_bytes(f.level)), sk(mldsa_get_secret_key_bytes(f.level)),
      sig(mldsa_get_signature_bytes(f.level));
  size_t siglen = sig.size();  // capacity in, length out
  if (f.keypair(pk.data(), sk.data()) != 0) return false;
  if (f.sign(sig.data(), &siglen, msg.data(), msg.size(), sk.data()) != 0) return false;
  bool ok = true;
  // Scratch outputs for the timed loops. If key generation wrote to pk and sk, the stored
  // signature would no longer match the key and every verification would fail.
  std::vector<uint8_t> pk2(pk.size()), sk2(sk.size()), sig2(sig.size());
  r.keygen = ops_per_second([&] { ok &= f.keypair(pk2.data(), sk2.data()) == 0; }, seconds);
  r.sign = ops_per_second(
      [&] {
        size_t l = sig2.size();
        ok &= f.sign(sig2.data(), &l, msg.data(), msg.size(), sk.data()) == 0;
      },
      seconds);
  r.verify = ops_per_second([&] { ok &= f.verify(sig.data(), siglen, msg.data(), msg.size(), pk.data()) == 0; },
                            seconds);

  VORN_MLDSA* obj = VORN_MLDSA_new(mldsa_get_algorithm_name(f.level));
  VORN_MLDSA_EXPANDED_KEY *esk = nullptr, *epk = nullptr;
  // Expansion happens outside the timed loops, so sign_x and verify_x show the cost per operation
  // once the key is prepared. An earlier failure leaves ok false and skips both measurements.
  ok &= obj != nullptr && VORN_MLDSA_expand_secret_key(obj, sk.data(), &esk) == 0 &&
        VORN_MLDSA_expand_public_key(obj, pk.data(), &epk) == 0;
  if (ok) {
    r.sign_x = ops_per_second(
        [&] {
          size_t l = sig2.size();
          // The trailing null pointer and zero length are the empty context.
          ok &= VORN_MLDSA_sign_expanded(esk, sig2.data(), &l, msg.data(), msg.size(), nullptr, 0) == 0;
        },
        seconds);
    r.verify_x = ops_per_second(
        [&] { ok &= VORN_MLDSA_verify_expanded(epk, sig.data(), siglen, msg.data(), msg.size(), nullptr, 0) == 0; },
        seconds);
  }
  // Reached on success and failure alike, so whatever was expanded before a failing step is
  // released too.
  VORN_MLDSA_expanded_key_free(esk);
  VORN_MLDSA_expanded_key_free(epk);
  VORN_MLDSA_free(obj);
  return ok;
}

int speed_mldsa(int argc, char** argv) {
  double seconds = 0.5;
  if (argc > 2) return usage_error("speed", "mldsa takes one argument, the seconds per figure");
  // The assignment sits inside the test: without an argument seconds stays 0.5, and text that atof
  // reads as 0, a negative number or NaN is refused.
  if (argc > 1 && !((seconds = std::atof(argv[1])) > 0))
    return usage_error("speed", "'%s' is not a number of seconds", argv[1]);
  const std::vector<uint8_t> msg(64, 0x5A);
  speed_begin("mldsa", "ML-DSA operations per second on a 64-byte message, VORN_MLDSA_* beside OpenSSL's EVP");
  if (VORN_MLDSA_init() != 0) return speed_failure("VORN_MLDSA_init failed");
  int rc = 0;
  // A level that fails prints no rows, but the next ones still run and rc stays 1. At the default
  // 0.5 s, a level takes five figures of ours and three of OpenSSL's, 8 x 0.5 = 4 s, so about 12 s
  // for all three.
  for (const LevelFns& f : kLevels) {
    const char* name = mldsa_get_algorithm_name(f.level);
    Rates ours, theirs;
    if (!measure_vorn(f, msg, seconds, ours)) {
      rc = speed_failure("%s failed in vorn-pqc", name);
      continue;
    }
    if (!measure_openssl(name, msg, seconds, theirs)) {
      rc = speed_failure("%s failed in OpenSSL", name);
      continue;
    }
    // The expanded-key rows reuse OpenSSL's plain sign and verify rates as their reference.
    const struct {
      const char* op;
      double a, b;
    } rows[] = {{"keygen", ours.keygen, theirs.keygen}, {"sign", ours.sign, theirs.sign},
                {"verify", ours.verify, theirs.verify}, {"sign-x", ours.sign_x, theirs.sign},
                {"verify-x", ours.verify_x, theirs.verify}};
    for (const auto& row : rows) speed_figure({name, row.op, "op/s", row.a, row.b});
  }
  return rc;
}

VORN_SPEED_COMMAND_OPTIONS("mldsa", "ML-DSA keygen/sign/verify per second vs OpenSSL", "[seconds per figure]",
                           speed_mldsa);

}  // namespace
}  // namespace vorn::tools
