// `vorn-pqc speed mlkem [seconds]`: key generation, encapsulation and
// decapsulation per second at the three levels, through VORN_KEM_* and
// through OpenSSL's ML-KEM (EVP) in the same run, with their ratio. The
// "encaps-x"/"decaps-x" rows use expanded keys (VORN_KEM_expand_*), the
// counterpart of OpenSSL's long-lived key object, which keeps its matrix;
// "keygen-x" makes such an object with the key (VORN_KEM_keypair_expanded).
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "hash/keccak_x4.h"
#include "ossl/holders.h"
#include "tools/commands.h"
#include "tools/speed.h"
#include "vorn/kem.h"

namespace vorn::tools {
namespace {


struct Rates {
  double keygen = 0, encaps = 0, decaps = 0;
  double keygen_x = 0, encaps_x = 0, decaps_x = 0;  // expanded keys (ours only)
};

// Contexts for encapsulation and decapsulation are initialised once, before timing, so these rates
// leave out the setup. Returns false if any setup step or timed call failed.
bool measure_openssl(const char* name, double seconds, Rates& r) {
  speed_progress(name, "keygen, encaps, decaps", "OpenSSL");
  ossl::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1) return false;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(gen.get(), &raw) != 1) return false;
  ossl::PkeyPtr key(raw);
  // Two contexts are needed because initialising one for an operation fixes what it can be used
  // for.
  ossl::PkeyCtxPtr enc(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  ossl::PkeyCtxPtr dec(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!enc || !dec || EVP_PKEY_encapsulate_init(enc.get(), nullptr) != 1 ||
      EVP_PKEY_decapsulate_init(dec.get(), nullptr) != 1)
    return false;
  size_t ctlen = 0, sslen = 0;
  // With null buffers the call only reports the sizes, which then dimension ct and ss.
  if (EVP_PKEY_encapsulate(enc.get(), nullptr, &ctlen, nullptr, &sslen) != 1) return false;
  std::vector<unsigned char> ct(ctlen), ss(sslen);
  bool ok = true;
  r.keygen = ops_per_second(
      [&] {
        // Starts null so that a fresh key is allocated; making and freeing it both count towards
        // the rate.
        EVP_PKEY* k = nullptr;
        ok &= EVP_PKEY_generate(gen.get(), &k) == 1;
        EVP_PKEY_free(k);
      },
      seconds);
  r.encaps = ops_per_second(
      [&] {
        // Both lengths are in-out parameters, so each call gets fresh copies of the capacities.
        size_t c = ct.size(), s = ss.size();
        ok &= EVP_PKEY_encapsulate(enc.get(), ct.data(), &c, ss.data(), &s) == 1;
      },
      seconds);
  // Relies on the encapsulation loop having filled ct. ML-KEM answers a ciphertext that does not
  // match with a pseudorandom secret instead of an error, so a wrong order would go unnoticed in
  // ok.
  r.decaps = ops_per_second(
      [&] {
        size_t s = ss.size();
        ok &= EVP_PKEY_decapsulate(dec.get(), ss.data(), &s, ct.data(), ct.size()) == 1;
      },
      seconds);
  return ok;
}

// Times the plain calls, then key generation with an expanded object, then the operations on an
// expanded key. The results share ct and ss, so the order of the steps matters.
bool measure_vorn(int level, double seconds, Rates& r) {
  speed_progress(VORN_KEM_get_algorithm_name(level), "keygen, encaps, decaps", "vorn");
  std::vector<uint8_t> pk(VORN_KEM_get_public_key_size(level)), sk(VORN_KEM_get_secret_key_size(level)),
      ct(VORN_KEM_get_ciphertext_size(level)), ss(VORN_KEM_get_shared_secret_size());
  // An untimed key pair and encapsulation come first, so a level that does not work is given up
  // before anything is measured.
  if (VORN_KEM_keypair_generate(level, pk.data(), sk.data()) != 0) return false;
  if (VORN_KEM_encapsulate(level, ct.data(), ss.data(), pk.data()) != 0) return false;
  bool ok = true;
  // Key generation writes here and leaves pk and sk alone, since the later steps need the two to
  // belong together.
  std::vector<uint8_t> pk2(pk.size()), sk2(sk.size());
  r.keygen = ops_per_second([&] { ok &= VORN_KEM_keypair_generate(level, pk2.data(), sk2.data()) == 0; }, seconds);
  r.encaps = ops_per_second([&] { ok &= VORN_KEM_encapsulate(level, ct.data(), ss.data(), pk.data()) == 0; }, seconds);
  // ct was made under pk by the loop above, and sk is its other half, so this times the
  // decapsulation of a matching ciphertext.
  r.decaps = ops_per_second([&] { ok &= VORN_KEM_decapsulate(level, ss.data(), ct.data(), sk.data()) == 0; }, seconds);
  // Each call also frees the object it made, so the rate includes that cost and memory does not
  // grow with the number of calls.
  r.keygen_x = ops_per_second(
      [&] {
        VORN_KEM_EXPANDED_KEY* k = nullptr;
        ok &= VORN_KEM_keypair_expanded(level, pk2.data(), sk2.data(), nullptr, &k) == 0;
        VORN_KEM_expanded_key_free(k);
      },
      seconds);
  VORN_KEM_EXPANDED_KEY* key = nullptr;
  // One object serves both directions, as an ML-KEM decapsulation key contains the encapsulation
  // key. Expanding it is not part of either rate.
  if (VORN_KEM_expand_secret_key(level, sk.data(), &key) != 0) return false;
  r.encaps_x = ops_per_second([&] { ok &= VORN_KEM_encapsulate_expanded(key, ct.data(), ss.data()) == 0; }, seconds);
  r.decaps_x = ops_per_second([&] { ok &= VORN_KEM_decapsulate_expanded(key, ss.data(), ct.data()) == 0; }, seconds);
  VORN_KEM_expanded_key_free(key);
  return ok;
}

int speed_mlkem(int argc, char** argv) {
  double seconds = 0.5;
  if (argc > 2) return usage_error("speed", "mlkem takes one argument, the seconds per figure");
  // The value is assigned inside the test, which refuses anything atof does not turn into a number
  // above zero. Without an argument the default of 0.5 s holds.
  if (argc > 1 && !((seconds = std::atof(argv[1])) > 0))
    return usage_error("speed", "'%s' is not a number of seconds", argv[1]);
  speed_begin("mlkem", "ML-KEM operations per second, VORN_KEM_* beside OpenSSL's EVP");
  // Has to succeed before anything is measured. speed_failure returns 1, which becomes the exit
  // status.
  if (VORN_KEM_init() != 0) return speed_failure("VORN_KEM_init failed");
  // The first query that answers non-zero picks the label, and "portable" is what remains when
  // neither does.
  speed_note("vorn-pqc build: %s", mlk_cpu_has_extension(1)   ? "AVX2"
                                   : mlk_cpu_has_extension(2) ? "NEON"
                                                              : "portable");
  speed_note("four-way Keccak: %s", hash::keccak_f1600_x4_copy());
  int rc = 0;
  // The name is also what OpenSSL is asked for, so it has to be one that OpenSSL knows. With six
  // figures of ours and three of OpenSSL's, the default takes 9 x 0.5 = 4.5 s per level, about
  // 13.5 s in all.
  for (int level : {1, 3, 5}) {
    const char* name = VORN_KEM_get_algorithm_name(level);
    Rates ours, theirs;
    if (!measure_vorn(level, seconds, ours)) {
      rc = speed_failure("%s failed in vorn-pqc", name);
      continue;
    }
    if (!measure_openssl(name, seconds, theirs)) {
      rc = speed_failure("%s failed in OpenSSL", name);
      continue;
    }
    // Each expanded-key row is set against the same OpenSSL rate as its plain row: encaps and
    // encaps-x, for example, both divide by theirs.encaps.
    const struct {
      const char* op;
      double a, b;
    } rows[] = {{"keygen", ours.keygen, theirs.keygen},
                {"encaps", ours.encaps, theirs.encaps},
                {"decaps", ours.decaps, theirs.decaps},
                {"keygen-x", ours.keygen_x, theirs.keygen},
                {"encaps-x", ours.encaps_x, theirs.encaps},
                {"decaps-x", ours.decaps_x, theirs.decaps}};
    for (const auto& row : rows) speed_figure({name, row.op, "op/s", row.a, row.b});
  }
  return rc;
}

VORN_SPEED_COMMAND_OPTIONS("mlkem", "ML-KEM keygen/encaps/decaps per second vs OpenSSL", "[seconds per figure]",
                           speed_mlkem);

}  // namespace
}  // namespace vorn::tools
