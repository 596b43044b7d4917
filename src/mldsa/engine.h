#pragma once
// The ML-DSA engine (FIPS 204): sampling, packing, key generation, signing
// and verification. One body of code, instantiated per parameter set P
// (params.h) and backend B (backend_ref.h); the exported C names are made by
// the macros in engine_exports.h.
//
// Every working buffer is on the caller's stack and wiped before return, on
// every path. Secrets never choose a branch or an address; the few decisions
// FIPS 204 lets leak (which signing attempt is rejected, how many hints it
// needs, which sampler candidates are rejected) are declassified where they
// are made.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/fips202_impl.h"
#include "mldsa/poly.h"
#include "mldsa/sampling_portable.h"
#include "platform/ct_check.h"
#include "platform/secure.h"
#include "vorn/platform.h"

namespace vorn::mldsa {

// Engine results.
inline constexpr int kOk = 0;
inline constexpr int kFail = -1;
inline constexpr int kRandFail = -3;

// Largest message prefix M' we build: 0x01 | ctxlen | ctx(255) | OID(11) | ph(64).
inline constexpr size_t kPrefixMax = 2 + 255 + 11 + 64;

// Test hook: what the signing loop did (counts per rejection reason).
struct SignStats {
  unsigned attempts = 0;
  unsigned z_rejects = 0;
  unsigned w0_rejects = 0;
  unsigned ct0_rejects = 0;
  unsigned hint_rejects = 0;
};

namespace detail {

struct PreHashAlg {
  uint8_t arc;    // last arc of 2.16.840.1.101.3.4.2
  uint8_t phlen;  // required pre-hash length
};

// Identifiers 1..12; index 0 unused.
inline constexpr PreHashAlg kPreHashAlgs[13] = {
    {0, 0},   {4, 28},  {1, 32},  {2, 48},  {3, 64},  {5, 28}, {6, 32},
    {7, 28},  {8, 32},  {9, 48},  {10, 64}, {11, 32}, {12, 64},
};

// Writes the pure prefix 0x00 | ctxlen | ctx; returns its length, 0 on bad input.
inline size_t build_pure_prefix(uint8_t out[kPrefixMax], const uint8_t* ctx, size_t ctxlen) {
  if (ctxlen > 255 || (ctx == nullptr && ctxlen != 0)) return 0;
  out[0] = 0;
  out[1] = static_cast<uint8_t>(ctxlen);
  if (ctxlen) std::memcpy(out + 2, ctx, ctxlen);
  return ctxlen + 2;
}

// HashML-DSA prefix 0x01 | ctxlen | ctx | DER(OID) | ph; 0 on bad input.
inline size_t build_prehash_prefix(uint8_t out[kPrefixMax], const uint8_t* ph, size_t phlen,
                                   const uint8_t* ctx, size_t ctxlen, int hashalg) {
  if (ctxlen > 255 || (ctx == nullptr && ctxlen != 0)) return 0;
  if (hashalg < 1 || hashalg > 12) return 0;
  const PreHashAlg& alg = kPreHashAlgs[hashalg];
  if (ph == nullptr || phlen != alg.phlen) return 0;
  static constexpr uint8_t kOidStem[10] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};
  size_t n = 0;
  out[n++] = 1;
  out[n++] = static_cast<uint8_t>(ctxlen);
  if (ctxlen) std::memcpy(out + n, ctx, ctxlen);
  n += ctxlen;
  std::memcpy(out + n, kOidStem, sizeof kOidStem);
  n += sizeof kOidStem;
  out[n++] = alg.arc;
  std::memcpy(out + n, ph, phlen);
  return n + phlen;
}

inline void store16_le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace detail

template <class P, class B>
struct Engine {
  static constexpr int K = P::K;
  static constexpr int L = P::L;
  static constexpr int ETA = P::ETA;
  static constexpr int32_t GAMMA1 = P::GAMMA1;
  static constexpr int32_t GAMMA2 = P::GAMMA2;
  static constexpr size_t CTILDEBYTES = P::CTILDEBYTES;
  static constexpr size_t PKBYTES = P::PUBLICKEYBYTES;
  static constexpr size_t SKBYTES = P::SECRETKEYBYTES;
  static constexpr size_t SIGBYTES = P::SIGNATUREBYTES;

  using H = hash::Fips202<typename B::Perm>;
  using VecL = PolyVec<L>;
  using VecK = PolyVec<K>;
  using Mat = PolyMat<K, L>;

  // -------------------------------------------------------------------------
  // Vector helpers

  template <int n>
  static void vec_ntt(PolyVec<n>* v) {
    for (int i = 0; i < n; i++) B::poly_ntt(&v->vec[i]);
  }
  template <int n>
  static void vec_invntt_tomont(PolyVec<n>* v) {
    for (int i = 0; i < n; i++) B::poly_invntt_tomont(&v->vec[i]);
  }
  template <int n>
  static void vec_reduce(PolyVec<n>* v) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) v->vec[i].coeffs[j] = reduce32(v->vec[i].coeffs[j]);
  }
  template <int n>
  static void vec_caddq(PolyVec<n>* v) {
    for (int i = 0; i < n; i++) B::poly_caddq(&v->vec[i]);
  }
  template <int n>
  static void vec_add(PolyVec<n>* r, const PolyVec<n>* b) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) r->vec[i].coeffs[j] += b->vec[i].coeffs[j];
  }
  template <int n>
  static void vec_sub(PolyVec<n>* r, const PolyVec<n>* b) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) r->vec[i].coeffs[j] -= b->vec[i].coeffs[j];
  }
  template <int n>
  static uint32_t vec_chknorm(const PolyVec<n>* v, int32_t bound) {
    uint32_t r = 0;
    for (int i = 0; i < n; i++) r |= B::poly_chknorm(&v->vec[i], bound);
    return r;
  }
  static void matrix_pointwise_montgomery(VecK* t, const Mat* A, const VecL* v) {
    for (int i = 0; i < K; i++) B::template polyvecl_pointwise_acc_montgomery<L>(&t->vec[i], &A->rows[i], v);
  }
  static void veck_pointwise_poly_montgomery(VecK* r, const Poly* a, const VecK* v) {
    for (int i = 0; i < K; i++) B::poly_pointwise_montgomery(&r->vec[i], a, &v->vec[i]);
  }

  // Number of ones written to h.
  static unsigned veck_make_hint(VecK* h, const VecK* a0, const VecK* a1) {
    unsigned n = 0;
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++) {
        const uint32_t bit = make_hint<GAMMA2>(a0->vec[i].coeffs[j], a1->vec[i].coeffs[j]);
        h->vec[i].coeffs[j] = static_cast<int32_t>(bit);
        n += bit;
      }
    return n;
  }

  // -------------------------------------------------------------------------
  // Packing

  static void polyt1_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<10>(r, [&](int i) { return a->coeffs[i]; });
  }
  static void polyt1_unpack(Poly* r, const uint8_t* a) {
    portable::unpack_bits<10>(a, [&](int i, uint32_t v) { r->coeffs[i] = static_cast<int32_t>(v); });
  }
  static void polyt0_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<13>(r, [&](int i) { return (1 << (D - 1)) - a->coeffs[i]; });
  }
  static void polyt0_unpack(Poly* r, const uint8_t* a) {
    portable::unpack_bits<13>(
        a, [&](int i, uint32_t v) { r->coeffs[i] = (1 << (D - 1)) - static_cast<int32_t>(v); });
  }
  static constexpr unsigned kEtaBits = ETA == 2 ? 3 : 4;
  static void polyeta_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<kEtaBits>(r, [&](int i) { return ETA - a->coeffs[i]; });
  }
  static void polyeta_unpack(Poly* r, const uint8_t* a) {
    portable::unpack_bits<kEtaBits>(a, [&](int i, uint32_t v) { r->coeffs[i] = ETA - static_cast<int32_t>(v); });
  }
  static constexpr unsigned kZBits = GAMMA1 == (1 << 17) ? 18 : 20;
  static void polyz_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<kZBits>(r, [&](int i) { return GAMMA1 - a->coeffs[i]; });
  }
  static constexpr unsigned kW1Bits = GAMMA2 == (Q - 1) / 88 ? 6 : 4;
  static void polyw1_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<kW1Bits>(r, [&](int i) { return a->coeffs[i]; });
  }
  static void polyveck_pack_w1(uint8_t r[P::W1_PACKEDBYTES], const VecK* w1) {
    for (int i = 0; i < K; i++) polyw1_pack(r + i * P::POLYW1_PACKEDBYTES, &w1->vec[i]);
  }

  static void pack_pk(uint8_t* pk, const uint8_t rho[SEEDBYTES], const VecK* t1) {
    std::memcpy(pk, rho, SEEDBYTES);
    for (int i = 0; i < K; i++) polyt1_pack(pk + SEEDBYTES + i * POLYT1_PACKEDBYTES, &t1->vec[i]);
  }
  static void unpack_pk(uint8_t rho[SEEDBYTES], VecK* t1, const uint8_t* pk) {
    std::memcpy(rho, pk, SEEDBYTES);
    for (int i = 0; i < K; i++) polyt1_unpack(&t1->vec[i], pk + SEEDBYTES + i * POLYT1_PACKEDBYTES);
  }

  static void pack_sk(uint8_t* sk, const uint8_t rho[SEEDBYTES], const uint8_t key[SEEDBYTES],
                      const uint8_t tr[TRBYTES], const VecL* s1, const VecK* s2, const VecK* t0) {
    std::memcpy(sk, rho, SEEDBYTES);
    sk += SEEDBYTES;
    std::memcpy(sk, key, SEEDBYTES);
    sk += SEEDBYTES;
    std::memcpy(sk, tr, TRBYTES);
    sk += TRBYTES;
    for (int i = 0; i < L; i++, sk += P::POLYETA_PACKEDBYTES) polyeta_pack(sk, &s1->vec[i]);
    for (int i = 0; i < K; i++, sk += P::POLYETA_PACKEDBYTES) polyeta_pack(sk, &s2->vec[i]);
    for (int i = 0; i < K; i++, sk += POLYT0_PACKEDBYTES) polyt0_pack(sk, &t0->vec[i]);
  }
  // Secret keys are not validated: any bytes decode.
  static void unpack_sk(uint8_t rho[SEEDBYTES], uint8_t key[SEEDBYTES], uint8_t tr[TRBYTES], VecL* s1, VecK* s2,
                        VecK* t0, const uint8_t* sk) {
    std::memcpy(rho, sk, SEEDBYTES);
    sk += SEEDBYTES;
    std::memcpy(key, sk, SEEDBYTES);
    sk += SEEDBYTES;
    std::memcpy(tr, sk, TRBYTES);
    sk += TRBYTES;
    for (int i = 0; i < L; i++, sk += P::POLYETA_PACKEDBYTES) polyeta_unpack(&s1->vec[i], sk);
    for (int i = 0; i < K; i++, sk += P::POLYETA_PACKEDBYTES) polyeta_unpack(&s2->vec[i], sk);
    for (int i = 0; i < K; i++, sk += POLYT0_PACKEDBYTES) polyt0_unpack(&t0->vec[i], sk);
  }

  static void pack_sig_z(uint8_t* sig, const Poly* z, int i) {
    polyz_pack(sig + CTILDEBYTES + i * P::POLYZ_PACKEDBYTES, z);
  }

  // Challenge hash and hint area; the caller guarantees n <= omega.
  static void pack_sig_c_h(uint8_t* sig, const uint8_t* ctilde, const VecK* h, unsigned n) {
    std::memcpy(sig, ctilde, CTILDEBYTES);
    uint8_t* hp = sig + CTILDEBYTES + L * P::POLYZ_PACKEDBYTES;
    std::memset(hp, 0, P::POLYVECH_PACKEDBYTES);
    unsigned k = 0;
    for (int i = 0; i < K; i++) {
      for (int j = 0; j < N; j++)
        if (h->vec[i].coeffs[j] != 0 && k < n) hp[k++] = static_cast<uint8_t>(j);
      hp[P::OMEGA + i] = static_cast<uint8_t>(k);
    }
  }

  // 0 when the hint area is well formed, 1 otherwise.
  static int unpack_sig(uint8_t* ctilde, VecL* z, VecK* h, const uint8_t* sig) {
    std::memcpy(ctilde, sig, CTILDEBYTES);
    for (int i = 0; i < L; i++)
      B::template polyz_unpack<GAMMA1>(&z->vec[i], sig + CTILDEBYTES + i * P::POLYZ_PACKEDBYTES);
    std::memset(h, 0, sizeof *h);
    const uint8_t* hp = sig + CTILDEBYTES + L * P::POLYZ_PACKEDBYTES;
    unsigned s = 0;
    for (int i = 0; i < K; i++) {
      const unsigned e = hp[P::OMEGA + i];
      if (e < s || e > static_cast<unsigned>(P::OMEGA)) return 1;
      for (unsigned p = s; p < e; p++) {
        if (p > s && hp[p - 1] >= hp[p]) return 1;  // strictly rising within a polynomial
        h->vec[i].coeffs[hp[p]] = 1;
      }
      s = e;
    }
    for (unsigned p = s; p < static_cast<unsigned>(P::OMEGA); p++)
      if (hp[p] != 0) return 1;
    return 0;
  }

  // -------------------------------------------------------------------------
  // Sampling

  static constexpr unsigned kUniformBlocks = 5;
  static constexpr unsigned kUniformSlot = 864;

  // RejNTTPoly for one 34-byte seed.
  static void poly_uniform(Poly* a, const uint8_t* seed) {
    alignas(8) uint8_t buf[kUniformBlocks * hash::kShake128Rate];
    hash::KeccakState st;
    H::shake128_absorb_once(&st, seed, SEEDBYTES + 2);
    H::shake128_squeezeblocks(buf, kUniformBlocks, &st);
    const int first = B::rej_uniform_first(a->coeffs, buf, sizeof buf);
    unsigned ctr = first < 0 ? portable::rej_uniform(a->coeffs, 0, buf, sizeof buf) : static_cast<unsigned>(first);
    while (ctr < N) {
      H::shake128_squeezeblocks(buf, 1, &st);
      ctr = portable::rej_uniform(a->coeffs, ctr, buf, hash::kShake128Rate);
    }
    secure_wipe(buf, sizeof buf);
    H::release(&st);
  }

  // Four lanes in step: all four squeeze one more block while any is short.
  static void poly_uniform_4x(Poly* a0, Poly* a1, Poly* a2, Poly* a3, const uint8_t seeds[4][64]) {
    alignas(8) uint8_t buf[4][kUniformSlot];
    Poly* out[4] = {a0, a1, a2, a3};
    hash::KeccakStateX4 st;
    H::shake128x4_absorb_once(&st, seeds[0], seeds[1], seeds[2], seeds[3], SEEDBYTES + 2);
    H::shake128x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], kUniformBlocks, &st);
    constexpr unsigned len = kUniformBlocks * hash::kShake128Rate;
    unsigned ctr[4];
    for (int l = 0; l < 4; l++) {
      const int first = B::rej_uniform_first(out[l]->coeffs, buf[l], len);
      ctr[l] = first < 0 ? portable::rej_uniform(out[l]->coeffs, 0, buf[l], len) : static_cast<unsigned>(first);
    }
    while (ctr[0] < N || ctr[1] < N || ctr[2] < N || ctr[3] < N) {
      H::shake128x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], 1, &st);
      for (int l = 0; l < 4; l++)
        ctr[l] = portable::rej_uniform(out[l]->coeffs, ctr[l], buf[l], hash::kShake128Rate);
    }
    secure_wipe(buf, sizeof buf);
    H::release_x4(&st);
  }

  // ExpandA: entry (i, j) from rho | j | i, in the NTT domain.
  static void polyvec_matrix_expand(Mat* A, const uint8_t rho[SEEDBYTES]) {
    alignas(8) uint8_t seeds[4][64];
    for (auto& s : seeds) std::memcpy(s, rho, SEEDBYTES);
    constexpr int total = K * L;
    auto entry = [&](int e) { return &A->rows[e / L].vec[e % L]; };
    auto set_index = [&](uint8_t* s, int e) {
      s[SEEDBYTES] = static_cast<uint8_t>(e % L);
      s[SEEDBYTES + 1] = static_cast<uint8_t>(e / L);
    };
    int e = 0;
    for (; e + 4 <= total; e += 4) {
      for (int l = 0; l < 4; l++) set_index(seeds[l], e + l);
      poly_uniform_4x(entry(e), entry(e + 1), entry(e + 2), entry(e + 3), seeds);
    }
    for (; e < total; e++) {
      set_index(seeds[0], e);
      poly_uniform(entry(e), seeds[0]);
    }
    secure_wipe(seeds, sizeof seeds);
  }

  static constexpr unsigned kEtaBlocks = ETA == 2 ? 1 : 2;
  static constexpr unsigned kEtaSlot = ETA == 2 ? 160 : 288;

  static void poly_uniform_eta_4x(Poly* r0, Poly* r1, Poly* r2, Poly* r3, const uint8_t rhoprime[CRHBYTES],
                                  uint8_t n0, uint8_t n1, uint8_t n2, uint8_t n3) {
    alignas(8) uint8_t seeds[4][96];
    alignas(8) uint8_t buf[4][kEtaSlot];
    Poly* out[4] = {r0, r1, r2, r3};
    const uint8_t nonces[4] = {n0, n1, n2, n3};
    for (int l = 0; l < 4; l++) {
      std::memcpy(seeds[l], rhoprime, CRHBYTES);
      detail::store16_le(seeds[l] + CRHBYTES, nonces[l]);
    }
    hash::KeccakStateX4 st;
    H::shake256x4_absorb_once(&st, seeds[0], seeds[1], seeds[2], seeds[3], CRHBYTES + 2);
    H::shake256x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], kEtaBlocks, &st);
    constexpr unsigned len = kEtaBlocks * hash::kShake256Rate;
    unsigned ctr[4];
    for (int l = 0; l < 4; l++) {
      const int first = B::template rej_eta_first<ETA>(out[l]->coeffs, buf[l], len);
      ctr[l] = first < 0 ? portable::rej_eta<ETA>(out[l]->coeffs, 0, buf[l], len) : static_cast<unsigned>(first);
    }
    while (ctr[0] < N || ctr[1] < N || ctr[2] < N || ctr[3] < N) {
      H::shake256x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], 1, &st);
      for (int l = 0; l < 4; l++)
        ctr[l] = portable::rej_eta<ETA>(out[l]->coeffs, ctr[l], buf[l], hash::kShake256Rate);
    }
    secure_wipe(buf, sizeof buf);
    secure_wipe(seeds, sizeof seeds);
    H::release_x4(&st);
  }

  // ExpandS: s1[i] uses nonce i, s2[i] nonce L + i; four lanes at a time, a
  // dummy lane (nonce 255) filling the last group.
  static void expand_s(VecL* s1, VecK* s2, const uint8_t rhoprime[CRHBYTES]) {
    Poly dummy;
    constexpr int total = K + L;
    auto target = [&](int idx) -> Poly* {
      if (idx < L) return &s1->vec[idx];
      if (idx < total) return &s2->vec[idx - L];
      return &dummy;
    };
    auto nonce = [&](int idx) { return static_cast<uint8_t>(idx < total ? idx : 255); };
    for (int g = 0; g < total; g += 4)
      poly_uniform_eta_4x(target(g), target(g + 1), target(g + 2), target(g + 3), rhoprime, nonce(g), nonce(g + 1),
                          nonce(g + 2), nonce(g + 3));
    secure_wipe(&dummy, sizeof dummy);
  }

  static constexpr unsigned kMaskBlocks = 5;
  static constexpr unsigned kMaskSlot = 704;

  static void poly_uniform_gamma1_4x(Poly* y0, Poly* y1, Poly* y2, Poly* y3, const uint8_t rhoprime[CRHBYTES],
                                     uint16_t n0, uint16_t n1, uint16_t n2, uint16_t n3) {
    alignas(8) uint8_t seeds[4][96];
    alignas(8) uint8_t buf[4][kMaskSlot];
    Poly* out[4] = {y0, y1, y2, y3};
    const uint16_t nonces[4] = {n0, n1, n2, n3};
    for (int l = 0; l < 4; l++) {
      std::memcpy(seeds[l], rhoprime, CRHBYTES);
      detail::store16_le(seeds[l] + CRHBYTES, nonces[l]);
    }
    hash::KeccakStateX4 st;
    H::shake256x4_absorb_once(&st, seeds[0], seeds[1], seeds[2], seeds[3], CRHBYTES + 2);
    H::shake256x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], kMaskBlocks, &st);
    for (int l = 0; l < 4; l++) B::template polyz_unpack<GAMMA1>(out[l], buf[l]);
    secure_wipe(buf, sizeof buf);
    secure_wipe(seeds, sizeof seeds);
    H::release_x4(&st);
  }

  static void poly_uniform_gamma1(Poly* y, const uint8_t rhoprime[CRHBYTES], uint16_t nonce) {
    alignas(8) uint8_t buf[kMaskBlocks * hash::kShake256Rate];
    uint8_t n[2];
    detail::store16_le(n, nonce);
    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, rhoprime, CRHBYTES);
    H::shake256_absorb(&st, n, 2);
    H::shake256_finalize(&st);
    H::shake256_squeeze(buf, sizeof buf, &st);
    B::template polyz_unpack<GAMMA1>(y, buf);
    secure_wipe(buf, sizeof buf);
    H::release(&st);
  }

  // ExpandMask for attempt n: polynomial i uses nonce L*n + i.
  static void polyvecl_uniform_gamma1(VecL* y, const uint8_t rhoprime[CRHBYTES], uint16_t n) {
    const uint16_t base = static_cast<uint16_t>(L * n);
    auto nonce = [&](int i) { return static_cast<uint16_t>(base + i); };
    int i = 0;
    for (; i + 4 <= L; i += 4)
      poly_uniform_gamma1_4x(&y->vec[i], &y->vec[i + 1], &y->vec[i + 2], &y->vec[i + 3], rhoprime, nonce(i),
                             nonce(i + 1), nonce(i + 2), nonce(i + 3));
    if (L - i == 1) {
      poly_uniform_gamma1(&y->vec[i], rhoprime, nonce(i));
    } else if (L - i > 1) {
      Poly dummy;
      Poly* out[4];
      uint16_t nn[4];
      for (int l = 0; l < 4; l++) {
        out[l] = i + l < L ? &y->vec[i + l] : &dummy;
        nn[l] = i + l < L ? nonce(i + l) : 255;
      }
      poly_uniform_gamma1_4x(out[0], out[1], out[2], out[3], rhoprime, nn[0], nn[1], nn[2], nn[3]);
      secure_wipe(&dummy, sizeof dummy);
    }
  }

  // SampleInBall. The challenge hash of a signing attempt is secret until the
  // attempt is accepted, so the positions it selects are written with masked
  // stores over the whole polynomial rather than by index.
  static void poly_challenge(Poly* c, const uint8_t* ctilde) {
    alignas(8) uint8_t buf[hash::kShake256Rate];
    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, ctilde, CTILDEBYTES);
    H::shake256_finalize(&st);
    H::shake256_squeeze(buf, sizeof buf, &st);
    uint64_t signs = 0;
    for (int i = 0; i < 8; i++) signs |= static_cast<uint64_t>(buf[i]) << (8 * i);
    unsigned pos = 8;
    std::memset(c, 0, sizeof *c);
    for (unsigned i = N - P::TAU; i < N; i++) {
      uint32_t b;
      for (;;) {
        if (pos >= sizeof buf) {
          H::shake256_squeeze(buf, sizeof buf, &st);
          pos = 0;
        }
        b = buf[pos++];
        // Public by design: a rejected byte only tells that it exceeded i;
        // the accepted position is uniform on 0..i regardless.
        if (ct::declassify_value(static_cast<uint32_t>((static_cast<uint64_t>(i) - b) >> 63) ^ 1u)) break;
      }
      int32_t cb = 0;
      for (unsigned j = 0; j <= i; j++) cb |= c->coeffs[j] & static_cast<int32_t>(ct_eq_mask(j, b));
      c->coeffs[i] = cb;
      const int32_t sign = 1 - 2 * static_cast<int32_t>(signs & 1);
      for (unsigned j = 0; j <= i; j++) {
        const int32_t m = static_cast<int32_t>(ct_eq_mask(j, b));
        c->coeffs[j] = (c->coeffs[j] & ~m) | (sign & m);
      }
      signs >>= 1;
    }
    secure_wipe(buf, sizeof buf);
    secure_wipe(&signs, sizeof signs);
    H::release(&st);
  }

  // -------------------------------------------------------------------------
  // Key generation

  static int keypair_internal(uint8_t* pk, uint8_t* sk, const uint8_t seed[SEEDBYTES]) {
    struct Work {
      uint8_t in[SEEDBYTES + 2];
      uint8_t seedbuf[2 * SEEDBYTES + CRHBYTES];  // rho | rho' | key
      uint8_t tr[TRBYTES];
      Mat A;
      VecL s1, s1hat;
      VecK s2, t, t1, t0;
    } w;
    WipeOnExit<Work> wipe(w);
    std::memcpy(w.in, seed, SEEDBYTES);
    w.in[SEEDBYTES] = K;
    w.in[SEEDBYTES + 1] = L;
    H::shake256(w.seedbuf, sizeof w.seedbuf, w.in, sizeof w.in);
    const uint8_t* rho = w.seedbuf;
    const uint8_t* rhoprime = w.seedbuf + SEEDBYTES;
    const uint8_t* key = w.seedbuf + SEEDBYTES + CRHBYTES;
    // Public by design: rho is the first field of the public key.
    ct::declassify(rho, SEEDBYTES);

    expand_s(&w.s1, &w.s2, rhoprime);

    polyvec_matrix_expand(&w.A, rho);
    w.s1hat = w.s1;
    vec_ntt(&w.s1hat);
    matrix_pointwise_montgomery(&w.t, &w.A, &w.s1hat);
    vec_invntt_tomont(&w.t);
    vec_add(&w.t, &w.s2);
    vec_reduce(&w.t);
    vec_caddq(&w.t);
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++)
        w.t1.vec[i].coeffs[j] = power2round(&w.t0.vec[i].coeffs[j], w.t.vec[i].coeffs[j]);
    pack_pk(pk, rho, &w.t1);
    H::shake256(w.tr, TRBYTES, pk, PKBYTES);
    pack_sk(sk, rho, key, w.tr, &w.s1, &w.s2, &w.t0);
    return kOk;
  }

  static int keypair(uint8_t* pk, uint8_t* sk) {
    uint8_t seed[SEEDBYTES];
    WipeOnExit<uint8_t[SEEDBYTES]> wipe(seed);
    if (randombytes(seed, sizeof seed) != 0) return kRandFail;
    return keypair_internal(pk, sk, seed);
  }

  // -------------------------------------------------------------------------
  // Signing

  // mu = SHAKE256(tr | pre | m), pre and m absorbed only when non-empty.
  static void compute_mu(uint8_t mu[MUBYTES], const uint8_t tr[TRBYTES], const uint8_t* pre, size_t prelen,
                         const uint8_t* m, size_t mlen) {
    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, tr, TRBYTES);
    if (prelen) H::shake256_absorb(&st, pre, prelen);
    if (mlen) H::shake256_absorb(&st, m, mlen);
    H::shake256_finalize(&st);
    H::shake256_squeeze(mu, MUBYTES, &st);
    H::release(&st);
  }

  static void fail_signature(uint8_t* sig, size_t* siglen) {
    if (siglen) *siglen = 0;
    if (sig) secure_wipe(sig, SIGBYTES);
  }

  // The signer, with a test hook: stats (may be null) and an attempt limit.
  static int sign_core(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                       size_t prelen, const uint8_t rnd[RNDBYTES], const uint8_t* sk, int externalmu,
                       SignStats* stats, int max_attempts) {
    if (sig == nullptr || siglen == nullptr || sk == nullptr || rnd == nullptr ||
        (m == nullptr && (externalmu || mlen)) || (pre == nullptr && prelen && !externalmu) ||
        (externalmu && mlen != MUBYTES)) {  // mu is read whole: any other length is a caller error
      fail_signature(sig, siglen);
      return kFail;
    }
    struct Work {
      uint8_t rho[SEEDBYTES], key[SEEDBYTES], tr[TRBYTES], mu[MUBYTES], rhoprime[CRHBYTES];
      Mat A;
      VecL s1;
      VecK s2, t0;
    } w;
    struct Attempt {
      VecL y, z;
      VecK w1, w0, h;
      Poly cp;
      uint8_t ctilde[CTILDEBYTES];
      uint8_t w1packed[P::W1_PACKEDBYTES];
    } a;
    WipeOnExit<Work> wipe_w(w);
    WipeOnExit<Attempt> wipe_a(a);

    unpack_sk(w.rho, w.key, w.tr, &w.s1, &w.s2, &w.t0, sk);
    // Public by design: rho is the first field of the public key.
    ct::declassify(w.rho, SEEDBYTES);

    if (externalmu)
      std::memcpy(w.mu, m, MUBYTES);
    else
      compute_mu(w.mu, w.tr, pre, prelen, m, mlen);

    // rho'' = SHAKE256(key | rnd | mu)
    {
      hash::KeccakIncState st;
      H::shake256_init(&st);
      H::shake256_absorb(&st, w.key, SEEDBYTES);
      H::shake256_absorb(&st, rnd, RNDBYTES);
      H::shake256_absorb(&st, w.mu, MUBYTES);
      H::shake256_finalize(&st);
      H::shake256_squeeze(w.rhoprime, CRHBYTES, &st);
      H::release(&st);
    }

    polyvec_matrix_expand(&w.A, w.rho);
    vec_ntt(&w.s1);
    vec_ntt(&w.s2);
    vec_ntt(&w.t0);

    int result = kFail;
    for (int n = 0; n < max_attempts; n++) {
      if (stats) stats->attempts++;
      polyvecl_uniform_gamma1(&a.y, w.rhoprime, static_cast<uint16_t>(n));

      a.z = a.y;
      vec_ntt(&a.z);
      matrix_pointwise_montgomery(&a.w1, &w.A, &a.z);
      vec_invntt_tomont(&a.w1);
      vec_caddq(&a.w1);
      a.w0 = a.w1;
      for (int i = 0; i < K; i++) B::template poly_decompose<GAMMA2>(&a.w1.vec[i], &a.w0.vec[i]);
      polyveck_pack_w1(a.w1packed, &a.w1);

      {
        hash::KeccakIncState st;
        H::shake256_init(&st);
        H::shake256_absorb(&st, w.mu, MUBYTES);
        H::shake256_absorb(&st, a.w1packed, sizeof a.w1packed);
        H::shake256_finalize(&st);
        H::shake256_squeeze(a.ctilde, CTILDEBYTES, &st);
        H::release(&st);
      }
      poly_challenge(&a.cp, a.ctilde);
      B::poly_ntt(&a.cp);

      // z = y + c*s1, packed polynomial by polynomial as each passes.
      bool rejected = false;
      for (int i = 0; i < L; i++) {
        Poly& zi = a.z.vec[i];
        B::poly_pointwise_montgomery(&zi, &a.cp, &w.s1.vec[i]);
        B::poly_invntt_tomont(&zi);
        for (int j = 0; j < N; j++) zi.coeffs[j] = reduce32(zi.coeffs[j] + a.y.vec[i].coeffs[j]);
        // Public by design: FIPS 204 lets the rejection decision leak.
        if (ct::declassify_value(B::poly_chknorm(&zi, GAMMA1 - P::BETA))) {
          if (stats) stats->z_rejects++;
          rejected = true;
          break;
        }
        pack_sig_z(sig, &zi, i);
      }

      if (!rejected) {
        // w0 - c*s2 must stay within gamma2 - beta.
        veck_pointwise_poly_montgomery(&a.h, &a.cp, &w.s2);
        vec_invntt_tomont(&a.h);
        vec_sub(&a.w0, &a.h);
        vec_reduce(&a.w0);
        if (ct::declassify_value(vec_chknorm(&a.w0, GAMMA2 - P::BETA))) {
          if (stats) stats->w0_rejects++;
          rejected = true;
        }
      }
      if (!rejected) {
        // c*t0 must stay below gamma2.
        veck_pointwise_poly_montgomery(&a.h, &a.cp, &w.t0);
        vec_invntt_tomont(&a.h);
        vec_reduce(&a.h);
        if (ct::declassify_value(vec_chknorm(&a.h, GAMMA2))) {
          if (stats) stats->ct0_rejects++;
          rejected = true;
        }
      }
      if (!rejected) {
        vec_add(&a.w0, &a.h);
        // Public by design: the number of hints decides rejection.
        const unsigned nh = ct::declassify_value(veck_make_hint(&a.h, &a.w0, &a.w1));
        if (nh > static_cast<unsigned>(P::OMEGA)) {
          if (stats) stats->hint_rejects++;
          rejected = true;
        } else {
          // Accepted: the challenge hash and hints are the signature being output.
          ct::declassify(a.ctilde, CTILDEBYTES);
          ct::declassify(&a.h, sizeof a.h);
          pack_sig_c_h(sig, a.ctilde, &a.h, nh);
          *siglen = SIGBYTES;
          result = kOk;
        }
      }
      wipe_object(a);
      if (result == kOk) break;
    }
    if (result != kOk) fail_signature(sig, siglen);
    return result;
  }

  static int signature_internal(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                                size_t prelen, const uint8_t rnd[RNDBYTES], const uint8_t* sk, int externalmu) {
    return sign_core(sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu, nullptr, P::MAX_ATTEMPTS);
  }

  static int signature(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                       size_t ctxlen, const uint8_t* sk) {
    uint8_t pre[kPrefixMax];
    uint8_t rnd[RNDBYTES];
    WipeOnExit<uint8_t[kPrefixMax]> wipe_pre(pre);
    WipeOnExit<uint8_t[RNDBYTES]> wipe_rnd(rnd);
    const size_t prelen = detail::build_pure_prefix(pre, ctx, ctxlen);
    if (prelen == 0) {
      fail_signature(sig, siglen);
      return kFail;
    }
    if (randombytes(rnd, sizeof rnd) != 0) {
      fail_signature(sig, siglen);
      return kRandFail;
    }
    return signature_internal(sig, siglen, m, mlen, pre, prelen, rnd, sk, 0);
  }

  static int signature_extmu(uint8_t* sig, size_t* siglen, const uint8_t mu[MUBYTES], const uint8_t* sk) {
    uint8_t rnd[RNDBYTES];
    WipeOnExit<uint8_t[RNDBYTES]> wipe_rnd(rnd);
    if (randombytes(rnd, sizeof rnd) != 0) {
      fail_signature(sig, siglen);
      return kRandFail;
    }
    return signature_internal(sig, siglen, mu, MUBYTES, nullptr, 0, rnd, sk, 1);
  }

  // sm = signature | message; m may overlap sm.
  static int sign(uint8_t* sm, size_t* smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,
                  const uint8_t* sk) {
    if (sm == nullptr || smlen == nullptr || (m == nullptr && mlen)) {
      if (smlen) *smlen = 0;
      return kFail;
    }
    if (mlen) std::memmove(sm + SIGBYTES, m, mlen);
    size_t siglen = 0;
    const int r = signature(sm, &siglen, sm + SIGBYTES, mlen, ctx, ctxlen, sk);
    *smlen = siglen + mlen;
    return r;
  }

  // HashML-DSA. Identifier 0 names no hash: a signature made with it would
  // not bind the digest, so it is refused (build_prehash_prefix rejects it).
  static int signature_pre_hash_internal(uint8_t* sig, size_t* siglen, const uint8_t* ph, size_t phlen,
                                         const uint8_t* ctx, size_t ctxlen, const uint8_t rnd[RNDBYTES],
                                         const uint8_t* sk, int hashalg) {
    uint8_t pre[kPrefixMax];
    WipeOnExit<uint8_t[kPrefixMax]> wipe_pre(pre);
    const size_t prelen = detail::build_prehash_prefix(pre, ph, phlen, ctx, ctxlen, hashalg);
    if (prelen == 0) {
      fail_signature(sig, siglen);
      return kFail;
    }
    return signature_internal(sig, siglen, pre, prelen, nullptr, 0, rnd, sk, 0);
  }

  // -------------------------------------------------------------------------
  // Verification

  static int verify_internal(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                             size_t prelen, const uint8_t* pk, int externalmu) {
    if (sig == nullptr || pk == nullptr || siglen != SIGBYTES || (m == nullptr && (externalmu || mlen)) ||
        (pre == nullptr && prelen && !externalmu) || (externalmu && mlen != MUBYTES))
      return kFail;
    struct Work {
      uint8_t rho[SEEDBYTES], tr[TRBYTES], mu[MUBYTES];
      uint8_t ctilde[CTILDEBYTES], ctilde2[CTILDEBYTES];
      uint8_t w1packed[P::W1_PACKEDBYTES];
      Mat A;
      VecL z;
      VecK t1, ct1, h, w1;
      Poly cp;
    } w;
    WipeOnExit<Work> wipe(w);

    unpack_pk(w.rho, &w.t1, pk);
    if (unpack_sig(w.ctilde, &w.z, &w.h, sig)) return kFail;
    if (vec_chknorm(&w.z, GAMMA1 - P::BETA)) return kFail;

    if (externalmu) {
      std::memcpy(w.mu, m, MUBYTES);
    } else {
      H::shake256(w.tr, TRBYTES, pk, PKBYTES);
      compute_mu(w.mu, w.tr, pre, prelen, m, mlen);
    }

    poly_challenge(&w.cp, w.ctilde);
    B::poly_ntt(&w.cp);
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++) w.t1.vec[i].coeffs[j] <<= D;
    vec_ntt(&w.t1);
    veck_pointwise_poly_montgomery(&w.ct1, &w.cp, &w.t1);

    polyvec_matrix_expand(&w.A, w.rho);
    vec_ntt(&w.z);
    matrix_pointwise_montgomery(&w.w1, &w.A, &w.z);
    vec_sub(&w.w1, &w.ct1);
    vec_reduce(&w.w1);
    vec_invntt_tomont(&w.w1);
    vec_caddq(&w.w1);
    // ct1 is spent; it takes the corrected high bits.
    for (int i = 0; i < K; i++) B::template poly_use_hint<GAMMA2>(&w.ct1.vec[i], &w.w1.vec[i], &w.h.vec[i]);
    polyveck_pack_w1(w.w1packed, &w.ct1);

    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, w.mu, MUBYTES);
    H::shake256_absorb(&st, w.w1packed, sizeof w.w1packed);
    H::shake256_finalize(&st);
    H::shake256_squeeze(w.ctilde2, CTILDEBYTES, &st);
    H::release(&st);
    return ct_memcmp_bool(w.ctilde, w.ctilde2, CTILDEBYTES) == 0 ? kOk : kFail;
  }

  static int verify(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                    size_t ctxlen, const uint8_t* pk) {
    uint8_t pre[kPrefixMax];
    const size_t prelen = detail::build_pure_prefix(pre, ctx, ctxlen);
    if (prelen == 0) return kFail;
    return verify_internal(sig, siglen, m, mlen, pre, prelen, pk, 0);
  }

  static int verify_extmu(const uint8_t* sig, size_t siglen, const uint8_t mu[MUBYTES], const uint8_t* pk) {
    return verify_internal(sig, siglen, mu, MUBYTES, nullptr, 0, pk, 1);
  }

  static int verify_pre_hash_internal(const uint8_t* sig, size_t siglen, const uint8_t* ph, size_t phlen,
                                      const uint8_t* ctx, size_t ctxlen, const uint8_t* pk, int hashalg) {
    uint8_t pre[kPrefixMax];
    const size_t prelen = detail::build_prehash_prefix(pre, ph, phlen, ctx, ctxlen, hashalg);
    if (prelen == 0) return kFail;
    return verify_internal(sig, siglen, pre, prelen, nullptr, 0, pk, 0);
  }

  // Checks and strips the signature. On failure mlen is 0 and the bytes the
  // message would have occupied are zeroed.
  static int open(uint8_t* m, size_t* mlen, const uint8_t* sm, size_t smlen, const uint8_t* ctx, size_t ctxlen,
                  const uint8_t* pk) {
    if (m == nullptr || mlen == nullptr || sm == nullptr) {
      if (mlen) *mlen = 0;
      return kFail;
    }
    if (smlen >= SIGBYTES) {
      const size_t n = smlen - SIGBYTES;
      if (verify(sm, SIGBYTES, sm + SIGBYTES, n, ctx, ctxlen, pk) == kOk) {
        if (n) std::memmove(m, sm + SIGBYTES, n);
        *mlen = n;
        return kOk;
      }
      if (n) std::memset(m, 0, n);
    }
    *mlen = 0;
    return kFail;
  }
};

}  // namespace vorn::mldsa
