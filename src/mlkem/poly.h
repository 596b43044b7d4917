/*
 * Converts between bytes and polynomials for one backend type B: encodings and messages go through
 * bit packing, while seeds are expanded with SHAKE into uniform or small-noise coefficients. A
 * routine with a hook is chosen at compile time, either B's version or the loop below it; the
 * transforms, the rejection parser and the four-way PRF come straight from B. No state is kept
 * between calls, so order matters only through coefficient ranges. Sums and transform outputs must
 * go through reduce before compress, tobytes or tomsg, which take canonical values.
 */
#pragma once
// Level-independent polynomial operations: encodings, compression, message
// conversion, noise and uniform sampling. The backend supplies the routines
// it accelerates; the rest is this one body of code. A backend may also
// supply compress<D>/decompress<D>, cbd2/cbd3, frombytes, frommsg and tomsg
// (same signatures as here, listed in its kHooks); where it does not, the
// portable code below runs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/fips202.h"
#include "mlkem/arith.h"
#include "mlkem/encode.h"
#include "mlkem/poly_hooks.h"
#include "platform/secure.h"

namespace vorn::mlkem {

// 504 bytes hold 336 candidates of 12 bits, each accepted with probability 3329/4096, so about 273
// are expected where 256 are needed.
inline constexpr size_t kRejBlocks = 3;  // 504 bytes almost always yield 256 values
inline constexpr size_t kShake128Rate = hash::kShake128Rate;
inline constexpr size_t kRejSeedBytes = kSymBytes + 2;
// Also the row size of the PRF inputs in getnoise_x4; a multiple of 32 keeps each row aligned.
inline constexpr size_t kSeedSlot = 64;  // stride of the four seeds of a x4 call

template <class B>
struct PolyOps {
  using Hash = typename B::Hash;
  static constexpr PolyHooks kHooks = B::kHooks;

  // Equality fails in both directions: a flag without a routine, and a routine without its flag.
  // The two templates are probed at D = 4 only, so this does not show that a backend handles the
  // other widths.
  static_assert(kHooks.compress == requires(uint8_t* o, const Poly* a) { B::template compress<4>(o, a); });
  static_assert(kHooks.decompress == requires(Poly* r, const uint8_t* i) { B::template decompress<4>(r, i); });
  static_assert(kHooks.frombytes == requires(Poly* r, const uint8_t* i) { B::frombytes(r, i); });
  static_assert(kHooks.frommsg == requires(Poly* r, const uint8_t* m) { B::frommsg(r, m); });
  static_assert(kHooks.tomsg == requires(uint8_t* m, const Poly* a) { B::tomsg(m, a); });
  static_assert(kHooks.cbd2 == requires(Poly* r, const uint8_t* b) { B::cbd2(r, b); });
  static_assert(kHooks.cbd3 == requires(Poly* r, const uint8_t* b) { B::cbd3(r, b); });

  // Compress_d of canonical coefficients, packed as ByteEncode_d.
  template <int D>
  static void compress(uint8_t* out, const Poly* a) {
    if constexpr (kHooks.compress) {
      B::template compress<D>(out, a);
      return;
    }
    uint16_t t[kN];
    // The namespace qualifier selects the scalar function; a plain compress<D> would name this
    // member.
    for (int i = 0; i < kN; i++) t[i] = mlkem::compress<D>(static_cast<uint16_t>(a->coeffs[i]));
    pack_bits<D>(out, t, kN);
    secure_wipe(t, sizeof t);
  }

  template <int D>
  static void decompress(Poly* r, const uint8_t* in) {
    if constexpr (kHooks.decompress) {
      B::template decompress<D>(r, in);
      return;
    }
    uint16_t t[kN];
    unpack_bits<D>(t, in, kN);
    for (int i = 0; i < kN; i++) r->coeffs[i] = mlkem::decompress<D>(t[i]);
    secure_wipe(t, sizeof t);
  }

  static void tobytes(uint8_t* out, const Poly* a) { B::tobytes(out, a); }

  // ByteDecode12 without reduction: values 3329..4095 pass through.
  static void frombytes(Poly* r, const uint8_t* in) {
    if constexpr (kHooks.frombytes) {
      B::frombytes(r, in);
      return;
    }
    // Three bytes carry two values, low bits first: 0x34, 0x12, 0xAB give 0x234 and 0xAB1.
    for (int i = 0; i < kN / 2; i++) {
      const uint16_t b0 = in[3 * i], b1 = in[3 * i + 1], b2 = in[3 * i + 2];
      r->coeffs[2 * i] = static_cast<int16_t>(b0 | ((b1 & 15) << 8));
      r->coeffs[2 * i + 1] = static_cast<int16_t>((b1 >> 4) | (b2 << 4));
    }
  }

  // Message bit j -> 0 or (q+1)/2, selected by a mask.
  static void frommsg(Poly* r, const uint8_t* msg) {
    if constexpr (kHooks.frommsg) {
      B::frommsg(r, msg);
      return;
    }
    for (int i = 0; i < 32; i++) {
      for (int j = 0; j < 8; j++) {
        // A set bit gives -1, all ones, which keeps 1665; a clear bit gives 0. The message is
        // secret, so no branch or index depends on it.
        const int16_t mask = static_cast<int16_t>(-static_cast<int16_t>((msg[i] >> j) & 1));
        r->coeffs[8 * i + j] = static_cast<int16_t>(mask & kHalfQ);
      }
    }
  }

  // Inverse of frommsg, tolerant of noise: coefficients 833..2496 round to 1, the others to 0.
  // Coefficient 8i + j becomes bit j of byte i.
  static void tomsg(uint8_t* msg, const Poly* a) {
    if constexpr (kHooks.tomsg) {
      B::tomsg(msg, a);
      return;
    }
    for (int i = 0; i < 32; i++) {
      uint8_t byte = 0;
      for (int j = 0; j < 8; j++)
        byte |= static_cast<uint8_t>(mlkem::compress<1>(static_cast<uint16_t>(a->coeffs[8 * i + j])) << j);
      msg[i] = byte;
    }
  }

  // These have no portable version here, so each backend must define them. ntt expects magnitudes
  // below q and may leave values up to 8q.
  static void tomont(Poly* r) { B::tomont(r); }
  static void reduce(Poly* r) { B::reduce(r); }
  static void ntt(Poly* r) { B::ntt(r); }
  static void invntt_tomont(Poly* r) { B::invntt_tomont(r); }
  static void mulcache_compute(PolyMulcache* x, const Poly* a) { B::mulcache_compute(x, a); }

  // No reduction, so the caller must keep sums within int16: nine terms below q in magnitude reach
  // at most 29952, ten could reach 33280 and wrap.
  static void add(Poly* r, const Poly* b) {
    for (int i = 0; i < kN; i++) r->coeffs[i] = static_cast<int16_t>(r->coeffs[i] + b->coeffs[i]);
  }
  // Canonical inputs give -3328..3328, so the result needs reduce before it is encoded.
  static void sub(Poly* r, const Poly* b) {
    for (int i = 0; i < kN; i++) r->coeffs[i] = static_cast<int16_t>(r->coeffs[i] - b->coeffs[i]);
  }

  // SampleNTT from a 34-byte seed (rho || two index bytes).
  static void rej_uniform(Poly* r, const uint8_t* seed) {
    hash::KeccakState st;
    alignas(32) uint8_t buf[kRejBlocks * kShake128Rate];
    Hash::shake128_absorb_once(&st, seed, kRejSeedBytes);
    Hash::shake128_squeezeblocks(buf, kRejBlocks, &st);
    unsigned ctr = B::rej_uniform(r->coeffs, 0, buf, sizeof buf);
    // Each squeeze continues the same stream. A block is 168 bytes, exactly 56 candidates, so none
    // straddles two blocks and buf can be refilled from its start.
    while (ctr < kN) {
      Hash::shake128_squeezeblocks(buf, 1, &st);
      ctr = B::rej_uniform(r->coeffs, ctr, buf, kShake128Rate);
    }
    Hash::release(&st);
    secure_wipe(buf, sizeof buf);
  }

  // Four SampleNTT at once; seeds sit in four 64-byte slots of `seeds`.
  static void rej_uniform_x4(Poly* r0, Poly* r1, Poly* r2, Poly* r3, const uint8_t* seeds) {
    hash::KeccakStateX4 st;
    alignas(32) uint8_t buf[4][512];  // 504 used; room for wide parsers
    Poly* const r[4] = {r0, r1, r2, r3};
    Hash::shake128x4_absorb_once(&st, seeds, seeds + kSeedSlot, seeds + 2 * kSeedSlot, seeds + 3 * kSeedSlot,
                                 kRejSeedBytes);
    Hash::shake128x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], kRejBlocks, &st);
    unsigned ctr[4];
    // The length is the 504 bytes squeezed, not the row size; the last 8 bytes of each row are
    // never filled.
    for (int i = 0; i < 4; i++) ctr[i] = B::rej_uniform(r[i]->coeffs, 0, buf[i], kRejBlocks * kShake128Rate);
    while (ctr[0] < kN || ctr[1] < kN || ctr[2] < kN || ctr[3] < kN) {
      Hash::shake128x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], 1, &st);
      // The lanes share one permutation, so a full lane is squeezed along with the rest but its
      // bytes are ignored. Each polynomial therefore matches what rej_uniform gives for its seed.
      for (int i = 0; i < 4; i++)
        if (ctr[i] < kN) ctr[i] = B::rej_uniform(r[i]->coeffs, ctr[i], buf[i], kShake128Rate);
    }
    Hash::release_x4(&st);
    secure_wipe(buf, sizeof buf);
  }

  // SamplePolyCBD_2: each coefficient is (a0 + a1) - (b0 + b1).
  static void cbd2(Poly* r, const uint8_t* buf) {
    if constexpr (kHooks.cbd2) {
      B::cbd2(r, buf);
      return;
    }
    for (int i = 0; i < kN / 8; i++) {
      const uint32_t t = load32_le(buf + 4 * i);
      // Adds neighbouring bits in 2-bit fields; a sum is at most 2, so nothing carries over. The
      // low nibble 0111 becomes 0110: a = 2, b = 1, coefficient 1.
      uint32_t d = t & 0x55555555u;
      d += (t >> 1) & 0x55555555u;
      for (int j = 0; j < 8; j++) {
        const int16_t a = static_cast<int16_t>((d >> (4 * j)) & 3);
        const int16_t b = static_cast<int16_t>((d >> (4 * j + 2)) & 3);
        r->coeffs[8 * i + j] = static_cast<int16_t>(a - b);
      }
    }
  }

  // SamplePolyCBD_3 over 3-byte groups.
  static void cbd3(Poly* r, const uint8_t* buf) {
    if constexpr (kHooks.cbd3) {
      B::cbd3(r, buf);
      return;
    }
    for (int i = 0; i < kN / 4; i++) {
      const uint32_t t = load24_le(buf + 3 * i);
      // The mask keeps every third bit, so three additions count the ones of each 3-bit group, at
      // most 3. The low bits 001101 give a = 2, b = 1, coefficient 1.
      uint32_t d = t & 0x00249249u;
      d += (t >> 1) & 0x00249249u;
      d += (t >> 2) & 0x00249249u;
      for (int j = 0; j < 4; j++) {
        const int16_t a = static_cast<int16_t>((d >> (6 * j)) & 7);
        const int16_t b = static_cast<int16_t>((d >> (6 * j + 3)) & 7);
        r->coeffs[4 * i + j] = static_cast<int16_t>(a - b);
      }
    }
  }

  template <int Eta>
  static void cbd(Poly* r, const uint8_t* buf) {
    // buf must hold 64 * Eta bytes: 128 or 192.
    static_assert(Eta == 2 || Eta == 3);
    if constexpr (Eta == 2)
      cbd2(r, buf);
    else
      cbd3(r, buf);
  }

  // Noise for up to four polys: PRF(sigma, N_i) then CBD with eta_i. A null
  // r3 skips the fourth lane (its nonce is still passed).
  template <int Eta0, int Eta1, int Eta2, int Eta3>
  static void getnoise_x4(Poly* r0, Poly* r1, Poly* r2, Poly* r3, const uint8_t* seed, uint8_t n0, uint8_t n1,
                          uint8_t n2, uint8_t n3) {
    constexpr size_t kMax = 64 * 3;
    // One struct lets a single guard cover both the seed copies and the PRF output, which
    // determine the secret noise.
    struct {
      alignas(32) uint8_t out[4][kMax];
      alignas(32) uint8_t in[4][kSeedSlot];
    } w;
    WipeOnExit wipe(w);
    const uint8_t nonce[4] = {n0, n1, n2, n3};
    for (int i = 0; i < 4; i++) {
      std::memcpy(w.in[i], seed, kSymBytes);
      // Only the first 33 bytes of a slot are set, matching the input length given to prf_x4.
      w.in[i][kSymBytes] = nonce[i];
    }
    uint8_t* const outs[4] = {w.out[0], w.out[1], w.out[2], w.out[3]};
    const uint8_t* const ins[4] = {w.in[0], w.in[1], w.in[2], w.in[3]};
    // Lanes may differ in length, 192 bytes for eta 3 beside 128 for eta 2. A skipped lane
    // requests none, and its output row must not be read.
    const size_t lens[4] = {64u * Eta0, 64u * Eta1, 64u * Eta2, r3 != nullptr ? 64u * Eta3 : 0u};
    B::prf_x4(outs, lens, ins, kSymBytes + 1);
    // Written out rather than looped because each eta is a template argument. r0 to r2 must not be
    // null.
    cbd<Eta0>(r0, w.out[0]);
    cbd<Eta1>(r1, w.out[1]);
    cbd<Eta2>(r2, w.out[2]);
    if (r3 != nullptr) cbd<Eta3>(r3, w.out[3]);
  }

  template <int Eta>
  static void getnoise(Poly* r, const uint8_t* seed, uint8_t nonce) {
    // Exact sizes matter here, since sizeof sets both the hashed input, 33 bytes, and the output
    // length.
    struct {
      uint8_t out[64 * Eta];
      uint8_t in[kSymBytes + 1];
    } w;
    WipeOnExit wipe(w);
    std::memcpy(w.in, seed, kSymBytes);
    w.in[kSymBytes] = nonce;
    Hash::shake256(w.out, sizeof w.out, w.in, sizeof w.in);
    cbd<Eta>(r, w.out);
  }
};

}  // namespace vorn::mlkem
