// `vorn-pqc speed keccak`: SHAKE squeeze and SHA-256 throughput of our hash
// code beside OpenSSL's EVP in the same run.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hash/fips202_impl.h"
#include "tools/commands.h"
#include "tools/speed.h"
#include "vorn/sha2.h"
#include "vorn/sha3.h"

namespace {

using F = vorn::hash::Fips202<vorn::hash::PortablePermutation>;

// Best rate over several short slices taken in turn with the OpenSSL side,
// so that load from other processes on the machine hits both alike.
template <class A, class B>
void best_of(A&& ours, B&& ossl, double secs, double& ours_ops, double& ossl_ops) {
  // Each side gets five slices of a fifth of the time: with secs = 1.0 that is 5 x 0.2 s for ours
  // and the same for OpenSSL, about two seconds per pair. The maximum is kept because interference
  // from other processes can only lower a slice's rate.
  constexpr int kSlices = 5;
  ours_ops = ossl_ops = 0;
  for (int i = 0; i < kSlices; i++) {
    ours_ops = std::max(ours_ops, vorn::tools::ops_per_second(ours, secs / kSlices));
    ossl_ops = std::max(ossl_ops, vorn::tools::ops_per_second(ossl, secs / kSlices));
  }
}

// Megabytes are decimal: 10000 calls per second of 16384 bytes come out as 163.84 MB/s.
void row(const char* algorithm, const char* what, size_t bytes_per_call, double ours_ops, double ossl_ops) {
  vorn::tools::speed_figure(
      {algorithm, what, "MB/s", ours_ops * bytes_per_call / 1e6, ossl_ops * bytes_per_call / 1e6});
}

// Squeeze throughput of one SHAKE variant: block-wise layer, stand-alone
// shake_out, OpenSSL EVP_DigestSqueeze; each call yields `blocks` blocks.
template <unsigned R>
bool bench_shake(const char* name, const char* evp_name, size_t mdlen, double secs) {
  // R is the rate in bytes, so n is a whole number of blocks and the block-wise and byte-wise
  // calls produce the same amount. For SHAKE128, with its rate of 168, n is 96 x 168 = 16128
  // bytes.
  constexpr size_t blocks = 96;
  const size_t n = blocks * R;
  std::vector<uint8_t> out(n);
  const uint8_t seed[32] = {1, 2, 3};

  EVP_MD* md = EVP_MD_fetch(nullptr, evp_name, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The null tests come first so that the init and update calls never see a missing digest or
  // context. Both frees in the failure branch accept null.
  if (md == nullptr || ctx == nullptr || EVP_DigestInit_ex(ctx, md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx, seed, sizeof seed) != 1) {
    vorn::tools::speed_failure("%s: OpenSSL has no %s", name, evp_name);
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    return false;
  }
  // The context is set up once and each call continues the same output stream, so the rate covers
  // squeezing and not absorbing. Our side is timed the same way below.
  auto ossl = [&] { EVP_DigestSqueeze(ctx, out.data(), n); };

  double ours_layer = 0, ours_sha3 = 0, ossl_ops = 0, ossl_ops2 = 0;
  vorn::tools::speed_progress(name, "squeeze");
  if constexpr (R == vorn::hash::kShake128Rate) {
    vorn::hash::KeccakState st;
    F::shake128_absorb_once(&st, seed, sizeof seed);
    best_of([&] { F::shake128_squeezeblocks(out.data(), blocks, &st); }, ossl, secs, ours_layer, ossl_ops);
    F::release(&st);
  } else {
    // The layer's single-state SHAKE256 stream is the incremental one.
    vorn::hash::KeccakIncState inc;
    F::shake256_init(&inc);
    F::shake256_absorb(&inc, seed, sizeof seed);
    F::shake256_finalize(&inc);
    best_of([&] { F::shake256_squeeze(out.data(), n, &inc); }, ossl, secs, ours_layer, ossl_ops);
    F::release(&inc);
  }

  sha3_ctx c;
  sha3_init(&c, mdlen);
  sha3_update(&c, seed, sizeof seed);
  // OpenSSL is timed again here, so each row compares slices that alternated with each other. The
  // OpenSSL figures of the two rows may therefore differ a little.
  best_of([&] { shake_out(&c, out.data(), n); }, ossl, secs, ours_sha3, ossl_ops2);
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);

  row(name, "squeeze, Keccak layer", n, ours_layer, ossl_ops);
  row(name, "squeeze, shake_out", n, ours_sha3, ossl_ops2);
  return true;
}

bool bench_sha256(double secs) {
  std::vector<uint8_t> buf(16384, 0x5c);
  uint8_t d[32];
  // Fetched once outside the timed calls, so the algorithm lookup does not weigh on OpenSSL's
  // rate.
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  if (md == nullptr) {
    vorn::tools::speed_failure("SHA-256: OpenSSL has no SHA2-256");
    return false;
  }
  double ours = 0, ossl = 0;
  vorn::tools::speed_progress("SHA-256", "16 KiB one-shot");
  // Unlike the squeeze figures, each call here is a complete hash of the buffer, from
  // initialisation to digest.
  best_of([&] { sha2_256(d, buf.data(), buf.size()); },
          [&] { EVP_Digest(buf.data(), buf.size(), d, nullptr, md, nullptr); }, secs, ours, ossl);
  EVP_MD_free(md);
  row("SHA-256", "16 KiB one-shot", buf.size(), ours, ossl);
  return true;
}

int speed_keccak(int argc, char** argv) {
  const double secs = argc > 1 ? std::atof(argv[1]) : 1.0;
  // atof gives 0 for text that is no number, and the negated comparison turns that away together
  // with negative values and NaN.
  if (argc > 2 || !(secs > 0)) return vorn::tools::usage_error("speed", "keccak takes one argument, the seconds per figure");
  vorn::tools::speed_begin("keccak", "hash throughput in MB/s, ours beside OpenSSL's EVP");
  bool ok = bench_shake<vorn::hash::kShake128Rate>("SHAKE128", "SHAKE-128", 16, secs);
  // The plain &= evaluates its right side even when ok is already false, so one failed benchmark
  // does not keep the later ones from running.
  ok &= bench_shake<vorn::hash::kShake256Rate>("SHAKE256", "SHAKE-256", 32, secs);
  ok &= bench_sha256(secs);
  return ok ? 0 : 1;
}

}  // namespace

VORN_SPEED_COMMAND_OPTIONS("keccak", "SHAKE128/SHAKE256 squeeze and SHA-256 throughput vs OpenSSL",
                           "[seconds per figure]", speed_keccak);
