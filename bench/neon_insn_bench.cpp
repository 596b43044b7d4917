// Runs one engine operation n times with fixed inputs, for counting the
// instructions it executes under qemu (bench/neon_insn_count.sh). The
// portable and NEON builds get identical inputs, so they do identical work
// (the same number of signing attempts, for example). SLH-DSA has one build
// whose Keccak follows the processor and the forced-portable setting; the
// keccak_* operations are single calls of each permutation routine.
//
//   neon_insn_bench list          names of the operations
//   neon_insn_bench <op> <n>      set up, then run <op> n times
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hash/aarch64/keccak_neon.h"
#include "hash/fips202.h"
#include "hash/keccak_x4.h"
#include "mldsa/aarch64/mldsa_neon.h"
#include "mlkem/aarch64/mlkem_neon.h"
#include "vorn/kem.h"
#include "vorn/slhdsa.h"

namespace {

// One benchmarked operation. setup fills the shared buffers with whatever run reads, and main
// calls it once before calling run n times. An iteration count of 0 therefore executes setup
// alone, which gives the cost to subtract from a run with a larger count.
struct Op {
  std::string name;
  std::function<void()> setup, run;
};

// For the KEM and ML-DSA operations slot 0 is the public key, 1 the secret key, 2 the ciphertext
// or signature made by setup, 3 the coins or message, 4 the shared secret, 5 the signing
// randomness and 6 the signature written by the measured signing. The SLH-DSA operations swap
// slots 0 and 1. Sharing works because a process runs a single operation.
uint8_t g_buf[8][8192];  // keys, ciphertexts, signatures of the current op

// Byte i is seed + 31 * i modulo 256: seed 1 gives 1, 32, 63 and, at i = 9, 280 - 256 = 24.
// Different seeds keep the inputs of one operation distinct yet the same in every run.
void fill(uint8_t* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(seed + 31 * i);
}

// The closures capture the function pointers by value, so they stay valid after this returns;
// g_buf is static and needs no capture.
template <class KP, class ENC, class DEC>
void add_kem(std::vector<Op>& ops, const std::string& name, KP keypair_derand, ENC enc_derand, DEC dec) {
  // All three operations share this setup, so decapsulation finds a ciphertext that belongs to the
  // secret key in slot 1.
  auto setup = [=] {
    uint8_t seed[64];
    fill(seed, sizeof seed, 1);
    keypair_derand(g_buf[0], g_buf[1], seed);
    fill(g_buf[3], 32, 2);
    enc_derand(g_buf[2], g_buf[4], g_buf[0], g_buf[3]);
  };
  // The seed is a local of setup, so it is rebuilt here and its short fill loop counts towards
  // each iteration.
  ops.push_back({name + "_keygen", setup, [=] {
                   uint8_t seed[64];
                   fill(seed, sizeof seed, 1);
                   keypair_derand(g_buf[0], g_buf[1], seed);
                 }});
  // The coins in slot 3 stay fixed, so each iteration recreates the ciphertext setup made.
  ops.push_back({name + "_encaps", setup, [=] { enc_derand(g_buf[2], g_buf[4], g_buf[0], g_buf[3]); }});
  ops.push_back({name + "_decaps", setup, [=] { dec(g_buf[4], g_buf[2], g_buf[1]); }});
}

// sig_bytes is the exact signature length of the parameter set; only the verify operation uses it.
void add_dsa(std::vector<Op>& ops, const std::string& name, size_t sig_bytes,
             int (*keypair_internal)(uint8_t*, uint8_t*, const uint8_t*),
             int (*sign_internal)(uint8_t*, size_t*, const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
                                  const uint8_t*, int),
             int (*verify)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*)) {
  // A 64-byte message with an empty context, signed with fixed randomness.
  static const uint8_t pre[2] = {0, 0};
  auto setup = [=] {
    uint8_t seed[32];
    fill(seed, sizeof seed, 3);
    keypair_internal(g_buf[0], g_buf[1], seed);
    fill(g_buf[3], 64, 4);
    fill(g_buf[5], 32, 5);
    size_t len = 0;
    // The internal signer takes the message prefix ready-made: pre holds a zero domain byte and a
    // zero context length, hence length 2.
    sign_internal(g_buf[2], &len, g_buf[3], 64, pre, 2, g_buf[5], g_buf[1], 0);
  };
  ops.push_back({name + "_keygen", setup, [=] {
                   uint8_t seed[32];
                   fill(seed, sizeof seed, 3);
                   keypair_internal(g_buf[0], g_buf[1], seed);
                 }});
  // Signing retries until a candidate passes, so the fixed randomness in slot 5 is what keeps the
  // attempt count equal across iterations and builds. Output goes to slot 6, leaving setup's
  // signature alone.
  ops.push_back({name + "_sign", setup, [=] {
                   size_t len = 0;
                   sign_internal(g_buf[6], &len, g_buf[3], 64, pre, 2, g_buf[5], g_buf[1], 0);
                 }});
  ops.push_back({name + "_verify", setup, [=] {
                   // verify takes the context rather than the prefix, so the length is 0 here
                   // against 2 when signing. Aborting on failure keeps a rejected signature from
                   // being counted as a normal verification.
                   if (verify(g_buf[2], sig_bytes, g_buf[3], 64, pre, 0, g_buf[0]) != 0) std::abort();
                 }});
}

// prm is captured as a pointer, so it must outlive the operations. The signatures have their own
// static buffers because they are larger than a g_buf slot.
void add_slh(std::vector<Op>& ops, const std::string& name, const slh_param* prm) {
  // Seeds, message and opt_rand fixed; keys in g_buf[0] (sk), g_buf[1] (pk).
  static uint8_t sig[50000];
  auto keygen = [=] {
    uint8_t seed[3][32];
    for (int i = 0; i < 3; i++) fill(seed[i], sizeof seed[i], static_cast<uint8_t>(6 + i));
    slh_keygen_internal(g_buf[0], g_buf[1], seed[0], seed[1], seed[2], prm);
  };
  auto setup = [=] {
    keygen();
    fill(g_buf[3], 64, 9);
    fill(g_buf[5], 32, 10);
    if (slh_sign_internal(sig, g_buf[3], 64, g_buf[0], g_buf[5], prm) == 0) std::abort();
  };
  ops.push_back({name + "_keygen", setup, keygen});
  ops.push_back({name + "_sign", setup, [=] {
                   static uint8_t s2[50000];
                   slh_sign_internal(s2, g_buf[3], 64, g_buf[0], g_buf[5], prm);
                 }});
  ops.push_back({name + "_verify", setup, [=] {
                   // Success is 1 here, whereas the ML-DSA verify returns 0.
                   if (slh_verify_internal(g_buf[3], 64, sig, slh_sig_sz(prm), g_buf[1], prm) != 1) std::abort();
                 }});
}

// st holds four states of 25 words; the x1 routines permute just one. Each call works in place, so
// an iteration continues from the previous one's output.
void add_keccak(std::vector<Op>& ops) {
  alignas(16) static uint64_t st[100];
  auto setup = [] {
    // The product wraps modulo 2^64, and i + 1 keeps word 0 from being zero.
    for (int i = 0; i < 100; i++) st[i] = 0x9E3779B97F4A7C15ULL * (i + 1);
  };
  using vorn::hash::kKeccakRoundConstants;
  ops.push_back({"keccak_x1_portable", setup, [] { vorn::hash::keccak_f1600_portable(st); }});
  ops.push_back({"keccak_x1_scalar", setup, [] { vorn_keccak_f1600_x1_scalar(st, kKeccakRoundConstants); }});
  ops.push_back({"keccak_x1_sha3", setup, [] { vorn_keccak_f1600_x1_sha3(st, kKeccakRoundConstants); }});
  ops.push_back({"keccak_x4_generic", setup, [] { vorn::hash::keccak_f1600_x4_generic(st); }});
  ops.push_back({"keccak_x4_hybrid", setup, [] { vorn_keccak_f1600_x4_hybrid(st, kKeccakRoundConstants); }});
  ops.push_back({"keccak_x4_sha3", setup, [] { vorn::hash::keccak_f1600_x4_sha3(st); }});
}

// Only builds closures, so listing the names runs no cryptography. Names must be unique, since
// main stops at the first match.
std::vector<Op> all_ops() {
  std::vector<Op> ops;
  add_kem(ops, "mlkem512_ref", mlkem_ref512_keypair_derand, mlkem_ref512_enc_derand, mlkem_ref512_dec);
  add_kem(ops, "mlkem512_neon", mlkem_neon512_keypair_derand, mlkem_neon512_enc_derand, mlkem_neon512_dec);
  add_kem(ops, "mlkem768_ref", mlkem_ref768_keypair_derand, mlkem_ref768_enc_derand, mlkem_ref768_dec);
  add_kem(ops, "mlkem768_neon", mlkem_neon768_keypair_derand, mlkem_neon768_enc_derand, mlkem_neon768_dec);
  add_kem(ops, "mlkem1024_ref", mlkem_ref1024_keypair_derand, mlkem_ref1024_enc_derand, mlkem_ref1024_dec);
  add_kem(ops, "mlkem1024_neon", mlkem_neon1024_keypair_derand, mlkem_neon1024_enc_derand,
          mlkem_neon1024_dec);
  // The lengths given here must match the parameter set, as verify receives them unchanged.
  add_dsa(ops, "mldsa44_ref", 2420, mldsa_ref44_keypair_internal, mldsa_ref44_signature_internal, mldsa_ref44_verify);
  add_dsa(ops, "mldsa44_neon", 2420, mldsa_neon44_keypair_internal, mldsa_neon44_signature_internal,
          mldsa_neon44_verify);
  add_dsa(ops, "mldsa65_ref", 3309, mldsa_ref65_keypair_internal, mldsa_ref65_signature_internal, mldsa_ref65_verify);
  add_dsa(ops, "mldsa65_neon", 3309, mldsa_neon65_keypair_internal, mldsa_neon65_signature_internal,
          mldsa_neon65_verify);
  add_dsa(ops, "mldsa87_ref", 4627, mldsa_ref87_keypair_internal, mldsa_ref87_signature_internal, mldsa_ref87_verify);
  add_dsa(ops, "mldsa87_neon", 4627, mldsa_neon87_keypair_internal, mldsa_neon87_signature_internal,
          mldsa_neon87_verify);
  add_slh(ops, "slhdsa_shake128f", &slh_dsa_shake_128f);
  add_slh(ops, "slhdsa_sha2_128f", &slh_dsa_sha2_128f);
  add_keccak(ops);
  // The KEM family's entry points (randomness from OpenSSL included), which
  // pick the build themselves.
  ops.push_back({"kem_api768_encaps",
                 [] {
                   // Keys and coins are random here, so inputs differ between processes, unlike
                   // the derandomised operations above.
                   VORN_KEM_keypair_generate(3, g_buf[0], g_buf[1]);
                   VORN_KEM_encapsulate(3, g_buf[2], g_buf[4], g_buf[0]);
                 },
                 [] { VORN_KEM_encapsulate(3, g_buf[2], g_buf[4], g_buf[0]); }});
  ops.push_back({"kem_api768_decaps",
                 [] {
                   VORN_KEM_keypair_generate(3, g_buf[0], g_buf[1]);
                   VORN_KEM_encapsulate(3, g_buf[2], g_buf[4], g_buf[0]);
                 },
                 [] { VORN_KEM_decapsulate(3, g_buf[4], g_buf[2], g_buf[1]); }});
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  const auto ops = all_ops();
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
    for (const auto& op : ops) std::printf("%s\n", op.name.c_str());
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s list | <op> <iterations>\n", argv[0]);
    return 2;
  }
  // Text that is not a number parses as 0, and a count of 0 or less runs setup only.
  const long n = std::strtol(argv[2], nullptr, 10);
  for (const auto& op : ops) {
    if (op.name != argv[1]) continue;
    op.setup();
    for (long i = 0; i < n; i++) op.run();
    return 0;
  }
  std::fprintf(stderr, "unknown operation %s\n", argv[1]);
  return 2;
}
