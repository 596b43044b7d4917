// `vorn-pqc speed slhdsa [seconds] [set ...]`: key generation, signing and
// verification per second through VORN_SLHDSA_* and through OpenSSL's
// SLH-DSA (EVP) in the same run, with their ratio. Both sides sign hedged
// (fresh randomness) with an empty context.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hash/keccak_x4.h"
#include "hash/sha2_lanes.h"
#include "ossl/holders.h"
#include "tools/commands.h"
#include "tools/speed.h"
#include "vorn/slhdsa.h"

namespace vorn::tools {
namespace {

using Sig = ossl::SignaturePtr;
using Obj = std::unique_ptr<VORN_SLHDSA, ossl::FreeWith<VORN_SLHDSA_free>>;

struct Rates {
  double keygen = 0, sign = 0, verify = 0;
};

// sizeof kMsg is 64 and takes in the zero byte or bytes after the text, so they are signed too.
const uint8_t kMsg[64] = "vorn-pqc speed: a 64-byte message signed with SLH-DSA.........";

// Null library context and property query mean OpenSSL's default context with no provider named.
// `r` counts only when this returns true.
bool measure_openssl(const char* name, double seconds, Rates& r) {
  speed_progress(name, "keygen, sign, verify", "OpenSSL");
  ossl::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1) return false;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(gen.get(), &raw) != 1) return false;
  ossl::PkeyPtr key(raw);
  Sig alg(EVP_SIGNATURE_fetch(nullptr, name, nullptr));
  if (!alg) return false;
  // Makes a new context for every signature, so its setup is part of the signing figure. `len` is
  // local, which keeps sig.size() as the capacity for the next call.
  auto sign_once = [&](std::vector<uint8_t>& sig) {
    ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t len = sig.size();
    return c && EVP_PKEY_sign_message_init(c.get(), alg.get(), nullptr) == 1 &&
           EVP_PKEY_sign(c.get(), sig.data(), &len, kMsg, sizeof kMsg) == 1;
  };
  // SLH-DSA signatures have one fixed length per parameter set, so the whole buffer can later be
  // passed to verify as the signature.
  std::vector<uint8_t> sig(EVP_PKEY_get_size(key.get()));
  // One signature before any timing makes a broken setup fail at once.
  if (!sign_once(sig)) return false;
  bool ok = true;
  r.keygen = ops_per_second(
      [&] {
        // Starts null each time so that EVP_PKEY_generate allocates a new key; freeing it is timed
        // along with the generation.
        EVP_PKEY* k = nullptr;
        ok &= EVP_PKEY_generate(gen.get(), &k) == 1;
        EVP_PKEY_free(k);
      },
      seconds);
  r.sign = ops_per_second([&] { ok &= sign_once(sig); }, seconds);
  // Checks the signature left in `sig` by the last timed signing, again with a new context per op.
  r.verify = ops_per_second(
      [&] {
        ossl::PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
        ok &= c && EVP_PKEY_verify_message_init(c.get(), alg.get(), nullptr) == 1 &&
              EVP_PKEY_verify(c.get(), sig.data(), sig.size(), kMsg, sizeof kMsg) == 1;
      },
      seconds);
  return ok;
}

bool measure_vorn(const VORN_SLHDSA* obj, double seconds, Rates& r) {
  speed_progress(obj->name, "keygen, sign, verify", "vorn");
  std::vector<uint8_t> pk(obj->public_key_size), sk(obj->secret_key_size), sig(obj->signature_size);
  size_t siglen = sig.size();  // capacity in, length out
  if (VORN_SLHDSA_keypair(obj, pk.data(), sk.data()) != 0) return false;
  if (VORN_SLHDSA_sign(obj, sig.data(), &siglen, kMsg, sizeof kMsg, sk.data()) != 0) return false;
  bool ok = true;
  // Timed key generation writes to its own buffers. Overwriting pk and sk would leave the
  // signature made above without its key pair.
  std::vector<uint8_t> pk2(pk.size()), sk2(sk.size());
  r.keygen = ops_per_second([&] { ok &= VORN_SLHDSA_keypair(obj, pk2.data(), sk2.data()) == 0; }, seconds);
  r.sign = ops_per_second(
      [&] {
        // The previous call replaced the capacity with the signature length, so it is set back
        // before each signing. After the loop it holds the length that verify needs.
        siglen = sig.size();
        ok &= VORN_SLHDSA_sign(obj, sig.data(), &siglen, kMsg, sizeof kMsg, sk.data()) == 0;
      },
      seconds);
  r.verify = ops_per_second(
      [&] { ok &= VORN_SLHDSA_verify(obj, kMsg, sizeof kMsg, sig.data(), siglen, pk.data()) == 0; }, seconds);
  return ok;
}

int speed_slhdsa(int argc, char** argv) {
  double seconds = 0.5;
  std::vector<std::string> sets;
  for (int i = 1; i < argc; i++) {
    // A parameter set name is tried first, then a positive number: "2" sets two seconds per
    // figure, while "0" is a usage error. When several numbers are given the last one wins, and
    // sets run in the order given, repeats included.
    if (slhdsa_get_parameter_set(argv[i]) != 0) {
      sets.push_back(argv[i]);
    } else if (std::atof(argv[i]) > 0) {
      seconds = std::atof(argv[i]);
    } else {
      return usage_error("speed", "slhdsa: '%s' is neither a parameter set nor a number of seconds", argv[i]);
    }
  }
  if (sets.empty())
    sets = {"SLH-DSA-SHA2-128s", "SLH-DSA-SHA2-128f", "SLH-DSA-SHAKE-128f", "SLH-DSA-SHA2-192f",
            "SLH-DSA-SHA2-256f", "SLH-DSA-SHAKE-256f"};
  speed_begin("slhdsa", "SLH-DSA operations per second on a 64-byte message, VORN_SLHDSA_* beside OpenSSL's EVP");
  // Runs before any object is made, and a failure here ends the command instead of skipping a set.
  if (VORN_SLHDSA_init() != 0) return speed_failure("VORN_SLHDSA_init failed");
  speed_note("four-way Keccak: %s", hash::keccak_f1600_x4_copy());
  speed_note("SHA-2 lanes: SHA-256 %s, SHA-512 %s", hash::sha256_lanes_copy(), hash::sha512_lanes_copy());
  int rc = 0;
  for (const std::string& name : sets) {
    Obj obj(VORN_SLHDSA_new(name.c_str()));
    Rates ours, theirs;
    // A set that fails on either side prints no figures, not even those of the side that worked;
    // the loop goes on with the next set.
    if (!obj || !measure_vorn(obj.get(), seconds, ours)) {
      rc = speed_failure("%s failed in vorn-pqc", name.c_str());
      continue;
    }
    if (!measure_openssl(name.c_str(), seconds, theirs)) {
      rc = speed_failure("%s failed in OpenSSL", name.c_str());
      continue;
    }
    // Column a is vorn and b is OpenSSL, the order speed_figure is given them in. No ratio is
    // passed, as there are no rounds to take a median over.
    const struct {
      const char* op;
      double a, b;
    } rows[] = {{"keygen", ours.keygen, theirs.keygen},
                {"sign", ours.sign, theirs.sign},
                {"verify", ours.verify, theirs.verify}};
    for (const auto& row : rows) speed_figure({name, row.op, "op/s", row.a, row.b});
  }
  // Keeps the failure code of an earlier set even when later sets succeed.
  return rc;
}

VORN_SPEED_COMMAND_OPTIONS("slhdsa", "SLH-DSA keygen/sign/verify per second vs OpenSSL",
                           "[seconds per figure] [parameter set ...] (default: six sets)", speed_slhdsa);

}  // namespace
}  // namespace vorn::tools
