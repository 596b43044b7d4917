#pragma once
// Sampling of ML-DSA (FIPS 204 section 7.3): the matrix (ExpandA), the
// secret vectors (ExpandS), the mask (ExpandMask) and the challenge
// (SampleInBall), four Keccak lanes at a time where the algorithm allows.
// Per parameter set P and backend B (its permutation and the rejection
// samplers' first pass). Working buffers are wiped before return.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/fips202_impl.h"
#include "mldsa/poly.h"
#include "mldsa/sampling_portable.h"
#include "platform/ct_check.h"
#include "platform/secure.h"

namespace vorn::mldsa {

namespace detail {

// Low byte first, whatever the byte order of the host: 0x0102 is stored as 02 01.
inline void store16_le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace detail

template <class P, class B>
struct Sampling {
  static constexpr int K = P::K;
  static constexpr int L = P::L;
  static constexpr int ETA = P::ETA;
  static constexpr int32_t GAMMA1 = P::GAMMA1;
  static constexpr size_t CTILDEBYTES = P::CTILDEBYTES;
  using H = hash::Fips202<typename B::Perm>;
  using VecL = PolyVec<L>;
  using VecK = PolyVec<K>;
  using Mat = PolyMat<K, L>;

  // Five blocks of 168 bytes hold 280 three-byte candidates. About 99.9% of 23-bit values are
  // below q, so a refill is rare but must still be handled.
  static constexpr unsigned kUniformBlocks = 5;
  // The 840 bytes squeezed per lane, rounded up to a multiple of 32; the last 24 bytes are not
  // written by the squeeze.
  static constexpr unsigned kUniformSlot = 864;

  // RejNTTPoly for one 34-byte seed.
  static void poly_uniform(Poly* a, const uint8_t* seed) {
    alignas(8) uint8_t buf[kUniformBlocks * hash::kShake128Rate];
    hash::KeccakState st;
    H::shake128_absorb_once(&st, seed, SEEDBYTES + 2);
    H::shake128_squeezeblocks(buf, kUniformBlocks, &st);
    // A negative result means the backend did not do the pass; the portable sampler then starts
    // from coefficient 0 on the same bytes.
    const int first = B::rej_uniform_first(a->coeffs, buf, sizeof buf);
    unsigned ctr = first < 0 ? portable::rej_uniform(a->coeffs, 0, buf, sizeof buf) : static_cast<unsigned>(first);
    // A block is 168 = 56 * 3 bytes, so no candidate straddles two blocks and each refill can
    // start at the front of buf with nothing carried over.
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
    // A lane that is already full discards its extra block: rej_uniform returns at once when ctr
    // is N. Its polynomial therefore matches what poly_uniform gives for the same seed.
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
    // Only the first 34 bytes of each row are absorbed: rho, then column, then row. Rho is copied
    // once and set_index rewrites just the two index bytes.
    alignas(8) uint8_t seeds[4][64];
    for (auto& s : seeds) std::memcpy(s, rho, SEEDBYTES);
    constexpr int total = K * L;
    // Entries are numbered row by row: with L = 5, entry 7 is row 1, column 2, so its seed ends in
    // 2, 1.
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
    // Runs only when K*L is not a multiple of four: MlDsa65 has 30 entries, seven groups and two
    // singles, while 16 and 56 divide evenly.
    for (; e < total; e++) {
      set_index(seeds[0], e);
      poly_uniform(entry(e), seeds[0]);
    }
    secure_wipe(seeds, sizeof seeds);
  }

  // FIPS 204 draws one candidate per half byte. For eta = 2, one block gives 272 candidates with
  // 15 of 16 kept, about 255 on average, so refills are common; for eta = 4, two blocks give 544
  // with 9 of 16 kept, about 306.
  static constexpr unsigned kEtaBlocks = ETA == 2 ? 1 : 2;
  static constexpr unsigned kEtaSlot = ETA == 2 ? 160 : 288;

  // Each lane absorbs 66 bytes: rhoprime and its nonce widened to 16 bits. The four outputs must
  // be distinct polynomials, since the lanes are written independently.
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
    // Both buffers determine the secret polynomials: buf holds the stream they came from, seeds
    // the rhoprime that generates it.
    secure_wipe(buf, sizeof buf);
    secure_wipe(seeds, sizeof seeds);
    H::release_x4(&st);
  }

  // ExpandS: s1[i] uses nonce i, s2[i] nonce L + i; four lanes at a time, a
  // dummy lane (nonce 255) filling the last group.
  static void expand_s(VecL* s1, VecK* s2, const uint8_t rhoprime[CRHBYTES]) {
    Poly dummy;
    constexpr int total = K + L;
    // Maps a running index to s1, then s2, then the dummy. K + L is 8, 11 or 15, so at most one
    // lane lands on the dummy and no two lanes share a target.
    auto target = [&](int idx) -> Poly* {
      if (idx < L) return &s1->vec[idx];
      if (idx < total) return &s2->vec[idx - L];
      return &dummy;
    };
    // Real indices stop at 14, so 255 cannot coincide with a nonce in use.
    auto nonce = [&](int idx) { return static_cast<uint8_t>(idx < total ? idx : 255); };
    for (int g = 0; g < total; g += 4)
      poly_uniform_eta_4x(target(g), target(g + 1), target(g + 2), target(g + 3), rhoprime, nonce(g), nonce(g + 1),
                          nonce(g + 2), nonce(g + 3));
    secure_wipe(&dummy, sizeof dummy);
  }

  // Five blocks of 136 bytes give 680, enough for the 576 or 640 bytes that 256 packed
  // coefficients take; the surplus is ignored.
  static constexpr unsigned kMaskBlocks = 5;
  static constexpr unsigned kMaskSlot = 704;

  // Every 18- or 20-bit pattern is a valid coefficient in -(gamma1-1)..gamma1, so one squeeze
  // suffices and no rejection loop follows.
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

  // Single-lane form. Rhoprime and nonce are absorbed in two calls, which hashes the same 66 bytes
  // as a lane of the four-way form.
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
    // With L = 5, attempt 3 uses nonces 15..19 and attempt 4 starts at 20, so attempts never
    // overlap. The caller must keep n below MAX_ATTEMPTS, or the cast wraps.
    const uint16_t base = static_cast<uint16_t>(L * n);
    auto nonce = [&](int i) { return static_cast<uint16_t>(base + i); };
    int i = 0;
    for (; i + 4 <= L; i += 4)
      poly_uniform_gamma1_4x(&y->vec[i], &y->vec[i + 1], &y->vec[i + 2], &y->vec[i + 3], rhoprime, nonce(i),
                             nonce(i + 1), nonce(i + 2), nonce(i + 3));
    if (L - i == 1) {
      poly_uniform_gamma1(&y->vec[i], rhoprime, nonce(i));
    } else if (L - i > 1) {
      // Reached with L = 7: after one full group three polynomials remain, and the fourth lane
      // writes to the dummy.
      Poly dummy;
      Poly* out[4];
      uint16_t nn[4];
      for (int l = 0; l < 4; l++) {
        out[l] = i + l < L ? &y->vec[i + l] : &dummy;
        // Nonce 255 can also be a real one (L = 7, attempt 36 covers 252..258). That changes
        // nothing in y, as this lane's output is discarded.
        nn[l] = i + l < L ? nonce(i + l) : 255;
      }
      poly_uniform_gamma1_4x(out[0], out[1], out[2], out[3], rhoprime, nn[0], nn[1], nn[2], nn[3]);
      secure_wipe(&dummy, sizeof dummy);
    }
  }

  // SampleInBall. The challenge hash of a signing attempt is secret until the
  // attempt is accepted, so the positions it selects are written with masked
  // stores over the whole polynomial rather than by index.
  // SampleInBall's draws: the 64 sign bits and, for i = 256-tau .. 255, the
  // position j <= i taken by rejection from the SHAKE256 stream of ctilde.
  static void challenge_draws(uint8_t pos[P::TAU], uint64_t* signs_out, const uint8_t* ctilde) {
    alignas(8) uint8_t buf[hash::kShake256Rate];
    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, ctilde, CTILDEBYTES);
    H::shake256_finalize(&st);
    H::shake256_squeeze(buf, sizeof buf, &st);
    uint64_t signs = 0;
    for (int i = 0; i < 8; i++) signs |= static_cast<uint64_t>(buf[i]) << (8 * i);
    unsigned at = 8;
    for (unsigned k = 0; k < static_cast<unsigned>(P::TAU); k++) {
      const unsigned i = N - P::TAU + k;
      uint32_t b;
      for (;;) {
        if (at >= sizeof buf) {
          H::shake256_squeeze(buf, sizeof buf, &st);
          at = 0;
        }
        b = buf[at++];
        // Public by design: a rejected byte only tells that it exceeded i;
        // the accepted position is uniform on 0..i regardless.
        if (ct::declassify_value(static_cast<uint32_t>((static_cast<uint64_t>(i) - b) >> 63) ^ 1u)) break;
      }
      pos[k] = static_cast<uint8_t>(b);
    }
    *signs_out = signs;
    secure_wipe(buf, sizeof buf);
    secure_wipe(&signs, sizeof signs);
    H::release(&st);
  }

  // SampleInBall's placements: c[i] = c[j], c[j] = +-1 for each draw, by a
  // masked pass over 0..i (the position is secret while a signature may
  // still be rejected).
  static void challenge_place(Poly* c, const uint8_t pos[P::TAU], uint64_t signs) {
    std::memset(c, 0, sizeof *c);
    for (unsigned k = 0; k < static_cast<unsigned>(P::TAU); k++) {
      const unsigned i = N - P::TAU + k;
      const uint32_t b = pos[k];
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
  }

  static void poly_challenge(Poly* c, const uint8_t* ctilde) {
    uint8_t pos[P::TAU];
    uint64_t signs;
    challenge_draws(pos, &signs, ctilde);
    challenge_place(c, pos, signs);
    secure_wipe(pos, sizeof pos);
    secure_wipe(&signs, sizeof signs);
  }
};

}  // namespace vorn::mldsa
