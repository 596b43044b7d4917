#pragma once
// The ML-KEM engine (FIPS 203): per-level vector operations, K-PKE and the
// KEM with its input checks and implicit rejection. One body of code for
// every level P and backend B; see backend_ref.h for what B supplies.
//
// Constant time: no branch or address depends on d, z, s, e, r, m, K or
// the secret key. The only values declassified are those the caller learns
// anyway (rho, the verdict of the secret-key hash check).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mlkem/params.h"
#include "mlkem/poly.h"
#include "platform/ct_check.h"
#include "platform/secure.h"
#include "vorn/platform.h"

namespace vorn::mlkem {

template <class P, class B>
struct Engine {
  static constexpr int K = P::k;
  using Ops = PolyOps<B>;
  using Hash = typename B::Hash;

  struct Expanded;  // a key in the form the operations use; see below

  // ---- polyvec (K polys stored one after the other) ----

  static void polyvec_compress_du(uint8_t* out, const Poly* v) {
    for (int i = 0; i < K; i++) Ops::template compress<P::du>(out + 32 * P::du * i, &v[i]);
  }
  static void polyvec_decompress_du(Poly* v, const uint8_t* in) {
    for (int i = 0; i < K; i++) Ops::template decompress<P::du>(&v[i], in + 32 * P::du * i);
  }
  static void polyvec_tobytes(uint8_t* out, const Poly* v) {
    for (int i = 0; i < K; i++) Ops::tobytes(out + kPolyBytes * i, &v[i]);
  }
  static void polyvec_frombytes(Poly* v, const uint8_t* in) {
    for (int i = 0; i < K; i++) Ops::frombytes(&v[i], in + kPolyBytes * i);
  }
  static void polyvec_ntt(Poly* v) {
    for (int i = 0; i < K; i++) Ops::ntt(&v[i]);
  }
  static void polyvec_invntt_tomont(Poly* v) {
    for (int i = 0; i < K; i++) Ops::invntt_tomont(&v[i]);
  }
  static void polyvec_reduce(Poly* v) {
    for (int i = 0; i < K; i++) Ops::reduce(&v[i]);
  }
  static void polyvec_tomont(Poly* v) {
    for (int i = 0; i < K; i++) Ops::tomont(&v[i]);
  }
  static void polyvec_add(Poly* r, const Poly* b) {
    for (int i = 0; i < K; i++) Ops::add(&r[i], &b[i]);
  }
  static void polyvec_mulcache_compute(PolyMulcache* x, const Poly* v) {
    for (int i = 0; i < K; i++) Ops::mulcache_compute(&x[i], &v[i]);
  }
  static void polyvec_basemul_acc_montgomery_cached(Poly* r, const Poly* a, const Poly* b, const PolyMulcache* bc) {
    B::template basemul_acc<K>(r, a, b, bc);
  }

  // ---- noise ----

  static void poly_getnoise_eta1_4x(Poly* r0, Poly* r1, Poly* r2, Poly* r3, const uint8_t* seed, uint8_t n0,
                                    uint8_t n1, uint8_t n2, uint8_t n3) {
    Ops::template getnoise_x4<P::eta1, P::eta1, P::eta1, P::eta1>(r0, r1, r2, r3, seed, n0, n1, n2, n3);
  }
  static void poly_getnoise_eta2(Poly* r, const uint8_t* seed, uint8_t nonce) {
    Ops::template getnoise<P::eta2>(r, seed, nonce);
  }
  // Level 512 only: eta1 = 3 for r0, r1 and eta2 = 2 for r2, r3.
  static void poly_getnoise_eta1122_4x(Poly* r0, Poly* r1, Poly* r2, Poly* r3, const uint8_t* seed, uint8_t n0,
                                       uint8_t n1, uint8_t n2, uint8_t n3) {
    Ops::template getnoise_x4<P::eta1, P::eta1, P::eta2, P::eta2>(r0, r1, r2, r3, seed, n0, n1, n2, n3);
  }

  // ---- matrix ----

  // A[i][j] (row-major, K*K polys) from rho || j || i, or rho || i || j when
  // transposed; four entries per four-way call, the remainder one by one.
  static void gen_matrix(Poly* a, const uint8_t* rho, bool transposed) {
    alignas(32) uint8_t seeds[4 * kSeedSlot];
    std::memset(seeds, 0, sizeof seeds);
    for (int s = 0; s < 4; s++) std::memcpy(seeds + s * kSeedSlot, rho, kSymBytes);
    auto set_index = [&](int slot, int e) {
      const uint8_t i = static_cast<uint8_t>(e / K), j = static_cast<uint8_t>(e % K);
      seeds[slot * kSeedSlot + kSymBytes] = transposed ? i : j;
      seeds[slot * kSeedSlot + kSymBytes + 1] = transposed ? j : i;
    };
    constexpr int kInBatches = K * K / 4 * 4;
    for (int e = 0; e < kInBatches; e += 4) {
      for (int s = 0; s < 4; s++) set_index(s, e + s);
      Ops::rej_uniform_x4(&a[e], &a[e + 1], &a[e + 2], &a[e + 3], seeds);
    }
    for (int e = kInBatches; e < K * K; e++) {
      set_index(0, e);
      Ops::rej_uniform(&a[e], seeds);
    }
    secure_wipe(seeds, sizeof seeds);
  }

  // ---- K-PKE ----

  // With `e` set, also leaves A^T, t^ and s^ there exactly as expand_sk
  // reads them back from the bytes written: tobytes takes [0, q) and
  // frombytes returns the same values, so the reduced vectors are the
  // decoded ones.
  static void indcpa_keypair_derand(uint8_t* pk, uint8_t* sk, const uint8_t* d, Expanded* e = nullptr) {
    struct {
      uint8_t in[kSymBytes + 1];
      uint8_t rho_sigma[2 * kSymBytes];
      Poly a[K * K], s[K], e[K], t[K];
      PolyMulcache scache[K];
    } w;
    WipeOnExit wipe(w);
    std::memcpy(w.in, d, kSymBytes);
    w.in[kSymBytes] = static_cast<uint8_t>(K);  // domain separation by k (FIPS 203 final)
    Hash::sha3_512(w.rho_sigma, w.in, sizeof w.in);
    const uint8_t* rho = w.rho_sigma;
    const uint8_t* sigma = w.rho_sigma + kSymBytes;
    // rho is published in the public key; the matrix sampler may branch on it.
    ct::declassify(rho, kSymBytes);

    gen_matrix(w.a, rho, false);
    if constexpr (K == 2) {
      poly_getnoise_eta1_4x(&w.s[0], &w.s[1], &w.e[0], &w.e[1], sigma, 0, 1, 2, 3);
    } else if constexpr (K == 3) {
      poly_getnoise_eta1_4x(&w.s[0], &w.s[1], &w.s[2], nullptr, sigma, 0, 1, 2, 255);
      poly_getnoise_eta1_4x(&w.e[0], &w.e[1], &w.e[2], nullptr, sigma, 3, 4, 5, 255);
    } else {
      static_assert(K == 4);
      poly_getnoise_eta1_4x(&w.s[0], &w.s[1], &w.s[2], &w.s[3], sigma, 0, 1, 2, 3);
      poly_getnoise_eta1_4x(&w.e[0], &w.e[1], &w.e[2], &w.e[3], sigma, 4, 5, 6, 7);
    }
    polyvec_ntt(w.s);
    polyvec_ntt(w.e);
    polyvec_mulcache_compute(w.scache, w.s);
    for (int i = 0; i < K; i++) {
      polyvec_basemul_acc_montgomery_cached(&w.t[i], &w.a[K * i], w.s, w.scache);
      Ops::tomont(&w.t[i]);
    }
    polyvec_add(w.t, w.e);  // |t| < q + 8q fits 16 bits
    polyvec_reduce(w.t);
    polyvec_reduce(w.s);
    polyvec_tobytes(pk, w.t);
    std::memcpy(pk + P::polyvec_bytes, rho, kSymBytes);
    polyvec_tobytes(sk, w.s);
    if (e != nullptr) {
      // A[i][j] sits at a[K*i + j]; encryption reads A^T row by row.
      for (int i = 0; i < K; i++)
        for (int j = 0; j < K; j++) e->at[K * i + j] = w.a[K * j + i];
      std::memcpy(e->t, w.t, sizeof w.t);
      std::memcpy(e->s, w.s, sizeof w.s);
    }
  }

  // K-PKE encryption with the public key already unpacked: at = A^T and t =
  // t^ as unpack_pk leaves them.
  static void indcpa_enc_unpacked(uint8_t* c, const uint8_t* m, const Poly* at, const Poly* t,
                                  const uint8_t* coins) {
    struct {
      Poly r[K], e1[K], u[K];
      Poly e2, v, k;
      PolyMulcache rcache[K];
    } w;
    WipeOnExit wipe(w);
    Ops::frommsg(&w.k, m);
    if constexpr (K == 2) {
      poly_getnoise_eta1122_4x(&w.r[0], &w.r[1], &w.e1[0], &w.e1[1], coins, 0, 1, 2, 3);
      poly_getnoise_eta2(&w.e2, coins, 4);
    } else if constexpr (K == 3) {
      // eta1 = eta2 here, so one x4 call also serves e1 and e2.
      static_assert(P::eta1 == P::eta2);
      poly_getnoise_eta1_4x(&w.r[0], &w.r[1], &w.r[2], nullptr, coins, 0, 1, 2, 255);
      poly_getnoise_eta1_4x(&w.e1[0], &w.e1[1], &w.e1[2], &w.e2, coins, 3, 4, 5, 6);
    } else {
      static_assert(P::eta1 == P::eta2);
      poly_getnoise_eta1_4x(&w.r[0], &w.r[1], &w.r[2], &w.r[3], coins, 0, 1, 2, 3);
      poly_getnoise_eta1_4x(&w.e1[0], &w.e1[1], &w.e1[2], &w.e1[3], coins, 4, 5, 6, 7);
      poly_getnoise_eta2(&w.e2, coins, 8);
    }
    polyvec_ntt(w.r);
    polyvec_mulcache_compute(w.rcache, w.r);
    for (int i = 0; i < K; i++) polyvec_basemul_acc_montgomery_cached(&w.u[i], &at[K * i], w.r, w.rcache);
    polyvec_basemul_acc_montgomery_cached(&w.v, t, w.r, w.rcache);
    polyvec_invntt_tomont(w.u);
    Ops::invntt_tomont(&w.v);
    polyvec_add(w.u, w.e1);
    Ops::add(&w.v, &w.e2);
    Ops::add(&w.v, &w.k);
    polyvec_reduce(w.u);
    Ops::reduce(&w.v);
    polyvec_compress_du(c, w.u);
    Ops::template compress<P::dv>(c + P::polyvec_compressed_bytes, &w.v);
  }

  // The public key as encryption uses it: t^ decoded and A^T sampled from
  // rho (public, as the whole key is).
  static void unpack_pk(Poly* at, Poly* t, const uint8_t* pk) {
    polyvec_frombytes(t, pk);
    gen_matrix(at, pk + P::polyvec_bytes, true);
  }

  static void indcpa_enc(uint8_t* c, const uint8_t* m, const uint8_t* pk, const uint8_t* coins) {
    struct {
      Poly at[K * K], t[K];
    } w;
    WipeOnExit wipe(w);
    unpack_pk(w.at, w.t, pk);
    indcpa_enc_unpacked(c, m, w.at, w.t, coins);
  }

  // K-PKE decryption with s^ already decoded.
  static void indcpa_dec_unpacked(uint8_t* m, const uint8_t* c, const Poly* s) {
    struct {
      Poly u[K];
      Poly v, w;
      PolyMulcache ucache[K];
    } w;
    WipeOnExit wipe(w);
    polyvec_decompress_du(w.u, c);
    Ops::template decompress<P::dv>(&w.v, c + P::polyvec_compressed_bytes);
    polyvec_ntt(w.u);
    polyvec_mulcache_compute(w.ucache, w.u);
    polyvec_basemul_acc_montgomery_cached(&w.w, s, w.u, w.ucache);
    Ops::invntt_tomont(&w.w);
    Ops::sub(&w.v, &w.w);
    Ops::reduce(&w.v);
    Ops::tomsg(m, &w.v);
  }

  static void indcpa_dec(uint8_t* m, const uint8_t* c, const uint8_t* sk) {
    Poly s[K];
    WipeOnExit wipe(s);
    polyvec_frombytes(s, sk);
    indcpa_dec_unpacked(m, c, s);
  }

  // ---- KEM ----

  // FIPS 203 modulus check: t^ must re-encode to itself.
  static int check_pk(const uint8_t* pk) {
    struct {
      Poly t[K];
      uint8_t enc[P::polyvec_bytes];
    } w;
    WipeOnExit wipe(w);
    polyvec_frombytes(w.t, pk);
    polyvec_reduce(w.t);
    polyvec_tobytes(w.enc, w.t);
    return ct_memcmp_bool(w.enc, pk, P::polyvec_bytes) == 0 ? 0 : -1;
  }

  // FIPS 203 hash check: H(ek) stored in the secret key must match ek; and
  // the modulus check on the secret vector: s^ must re-encode to itself
  // (no coefficient of q or more, which key generation never writes). s^
  // is secret, so both run without early exit and only the verdict leaves.
  static int check_sk(const uint8_t* sk) {
    struct {
      uint8_t h[kSymBytes];
      Poly s[K];
      uint8_t enc[P::polyvec_bytes];
    } w;
    WipeOnExit wipe(w);
    Hash::sha3_256(w.h, sk + P::sk_pk_offset, P::indcpa_pk_bytes);
    polyvec_frombytes(w.s, sk);
    polyvec_reduce(w.s);
    polyvec_tobytes(w.enc, w.s);
    const int diff = ct_memcmp_bool(w.h, sk + P::sk_hash_offset, kSymBytes) |
                     ct_memcmp_bool(w.enc, sk, P::polyvec_bytes);
    // Whether the key is well formed is the answer given to the caller.
    return ct::declassify_value(diff) == 0 ? 0 : -1;
  }

  // With `e` set, generation also makes the new key's expanded form from
  // its own work (the matrix is sampled once): bit for bit what expand_sk
  // gives on the sk written.
  static int keypair_derand(uint8_t* pk, uint8_t* sk, const uint8_t* seed, Expanded* e = nullptr) {
    if (e != nullptr) std::memset(e, 0, sizeof *e);
    indcpa_keypair_derand(pk, sk, seed, e);
    std::memcpy(sk + P::sk_pk_offset, pk, P::public_key_bytes);
    Hash::sha3_256(sk + P::sk_hash_offset, pk, P::public_key_bytes);
    std::memcpy(sk + P::sk_z_offset, seed + kSymBytes, kSymBytes);
    if (e != nullptr) {
      std::memcpy(e->pk_hash, sk + P::sk_hash_offset, kSymBytes);
      std::memcpy(e->z, seed + kSymBytes, kSymBytes);
      e->has_secret = 1;
    }
    return 0;
  }

  static int keypair(uint8_t* pk, uint8_t* sk) {
    uint8_t seed[2 * kSymBytes];
    WipeOnExit wipe(seed);
    if (randombytes(seed, sizeof seed) != 0) return -1;
    return keypair_derand(pk, sk, seed);
  }

  // Encapsulation after the checks: pk_hash = H(ek), the key unpacked.
  static void enc_unpacked(uint8_t* c, uint8_t* ss, const uint8_t* m, const uint8_t* pk_hash, const Poly* at,
                           const Poly* t) {
    struct {
      uint8_t in[2 * kSymBytes];  // m || H(ek)
      uint8_t kr[2 * kSymBytes];  // K || r
    } w;
    WipeOnExit wipe(w);
    std::memcpy(w.in, m, kSymBytes);
    std::memcpy(w.in + kSymBytes, pk_hash, kSymBytes);
    Hash::sha3_512(w.kr, w.in, sizeof w.in);
    indcpa_enc_unpacked(c, m, at, t, w.kr + kSymBytes);
    std::memcpy(ss, w.kr, kSharedSecretBytes);
  }

  static int enc_derand(uint8_t* c, uint8_t* ss, const uint8_t* pk, const uint8_t* m) {
    if (check_pk(pk) != 0) return -1;
    struct {
      uint8_t h[kSymBytes];
      Poly at[K * K], t[K];
    } w;
    WipeOnExit wipe(w);
    Hash::sha3_256(w.h, pk, P::public_key_bytes);
    unpack_pk(w.at, w.t, pk);
    enc_unpacked(c, ss, m, w.h, w.at, w.t);
    return 0;
  }

  static int enc(uint8_t* c, uint8_t* ss, const uint8_t* pk) {
    uint8_t m[kSymBytes];
    WipeOnExit wipe(m);
    if (randombytes(m, sizeof m) != 0) return -1;
    return enc_derand(c, ss, pk, m);
  }

  // Decapsulation after the checks: s^, H(ek), z and the embedded public
  // key unpacked.
  static void dec_unpacked(uint8_t* ss, const uint8_t* c, const Poly* s, const uint8_t* pk_hash, const uint8_t* z,
                           const Poly* at, const Poly* t) {
    struct {
      uint8_t in[2 * kSymBytes];  // m' || h
      uint8_t kr[2 * kSymBytes];  // K' || r'
      uint8_t cmp[P::ciphertext_bytes];
      uint8_t j_in[kSymBytes + P::ciphertext_bytes];  // z || c
    } w;
    WipeOnExit wipe(w);
    indcpa_dec_unpacked(w.in, c, s);
    std::memcpy(w.in + kSymBytes, pk_hash, kSymBytes);
    Hash::sha3_512(w.kr, w.in, sizeof w.in);
    indcpa_enc_unpacked(w.cmp, w.in, at, t, w.kr + kSymBytes);

    // Re-encryption check over the whole ciphertext, without early exit.
    const uint8_t fail = static_cast<uint8_t>(ct_memcmp_bool(c, w.cmp, P::ciphertext_bytes));

    // Implicit rejection key J(z || c), written straight into ss.
    std::memcpy(w.j_in, z, kSymBytes);
    std::memcpy(w.j_in + kSymBytes, c, P::ciphertext_bytes);
    Hash::shake256(ss, kSharedSecretBytes, w.j_in, sizeof w.j_in);

    // ss = fail ? J(z || c) : K', by mask.
    const uint8_t mask = value_barrier(static_cast<uint8_t>(0u - fail));
    for (size_t i = 0; i < kSharedSecretBytes; i++)
      ss[i] = static_cast<uint8_t>(w.kr[i] ^ (mask & (ss[i] ^ w.kr[i])));
  }

  static int dec(uint8_t* ss, const uint8_t* c, const uint8_t* sk) {
    if (check_sk(sk) != 0) return -1;
    struct {
      Poly s[K], at[K * K], t[K];
    } w;
    WipeOnExit wipe(w);
    const uint8_t* pk = sk + P::sk_pk_offset;
    // The matrix seed of the embedded public key is public by definition.
    ct::declassify(pk + P::polyvec_bytes, kSymBytes);
    polyvec_frombytes(w.s, sk);
    unpack_pk(w.at, w.t, pk);
    dec_unpacked(ss, c, w.s, sk + P::sk_hash_offset, sk + P::sk_z_offset, w.at, w.t);
    return 0;
  }

  // ---- expanded keys ----
  //
  // A long-lived key in the form the operations use: A^T sampled, t^ and
  // s^ decoded, H(ek) computed, each once. The same layout serves every
  // backend (their routines are bit-identical), so a key expanded by one
  // build may be used by another build of the same level.
  struct Expanded {
    Poly at[K * K];
    Poly t[K];
    Poly s[K];                    // zero for a public key
    uint8_t pk_hash[kSymBytes];   // H(ek)
    uint8_t z[kSymBytes];         // zero for a public key
    uint32_t has_secret;
  };

  // From ek, after its modulus check (-1 if it fails).
  static int expand_pk(Expanded* e, const uint8_t* pk) {
    std::memset(e, 0, sizeof *e);
    if (check_pk(pk) != 0) return -1;
    Hash::sha3_256(e->pk_hash, pk, P::public_key_bytes);
    unpack_pk(e->at, e->t, pk);
    return 0;
  }

  // From dk, after its hash check (-1 if it fails); serves both operations.
  static int expand_sk(Expanded* e, const uint8_t* sk) {
    std::memset(e, 0, sizeof *e);
    if (check_sk(sk) != 0) return -1;
    const uint8_t* pk = sk + P::sk_pk_offset;
    ct::declassify(pk + P::polyvec_bytes, kSymBytes);
    polyvec_frombytes(e->s, sk);
    unpack_pk(e->at, e->t, pk);
    std::memcpy(e->pk_hash, sk + P::sk_hash_offset, kSymBytes);
    std::memcpy(e->z, sk + P::sk_z_offset, kSymBytes);
    e->has_secret = 1;
    return 0;
  }

  static int enc_expanded_derand(uint8_t* c, uint8_t* ss, const Expanded* e, const uint8_t* m) {
    enc_unpacked(c, ss, m, e->pk_hash, e->at, e->t);
    return 0;
  }

  static int enc_expanded(uint8_t* c, uint8_t* ss, const Expanded* e) {
    uint8_t m[kSymBytes];
    WipeOnExit wipe(m);
    if (randombytes(m, sizeof m) != 0) return -1;
    return enc_expanded_derand(c, ss, e, m);
  }

  static int dec_expanded(uint8_t* ss, const uint8_t* c, const Expanded* e) {
    if (e->has_secret == 0) return -1;
    dec_unpacked(ss, c, e->s, e->pk_hash, e->z, e->at, e->t);
    return 0;
  }
};

}  // namespace vorn::mlkem
