/*
 * Turns polynomials and seeds into the fixed byte layouts of keys and signatures, and back. Each
 * polynomial coder maps a coefficient to a small non-negative number, in several cases by
 * subtracting it from its upper bound, and leaves the bit work to pack_bits and unpack_bits. The
 * layout functions place these pieces at offsets computed from the parameter set, so an encoder
 * and its decoder must change together. No function takes a buffer length: callers supply
 * full-sized buffers. Only unpack_sig can refuse its input.
 */
#pragma once
// Byte encodings of ML-DSA keys and signatures (FIPS 204 section 7.2): the
// bit packers of t1, t0, the eta-bounded secrets, z and w1, and the public
// key, secret key and signature layouts. Per parameter set P; the backend B
// supplies only the z decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mldsa/poly.h"

namespace vorn::mldsa {

template <class P, class B>
struct Packing {
  static constexpr int K = P::K;
  static constexpr int L = P::L;
  static constexpr int ETA = P::ETA;
  static constexpr int32_t GAMMA1 = P::GAMMA1;
  static constexpr int32_t GAMMA2 = P::GAMMA2;
  static constexpr size_t CTILDEBYTES = P::CTILDEBYTES;
  using VecL = PolyVec<L>;
  using VecK = PolyVec<K>;

  // The high parts from power2round lie in 0..1023 (q-1 gives (8380416 + 4095) >> 13 = 1023), so
  // they fit 10 bits without an offset.
  static void polyt1_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<10>(r, [&](int i) { return a->coeffs[i]; });
  }
  static void polyt1_unpack(Poly* r, const uint8_t* a) {
    portable::unpack_bits<10>(a, [&](int i, uint32_t v) { r->coeffs[i] = static_cast<int32_t>(v); });
  }
  // power2round leaves t0 in -4095..4096, so 4096 - t0 fills 13 bits exactly: 4096 is stored as 0
  // and -4095 as 8191.
  static void polyt0_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<13>(r, [&](int i) { return (1 << (D - 1)) - a->coeffs[i]; });
  }
  static void polyt0_unpack(Poly* r, const uint8_t* a) {
    portable::unpack_bits<13>(a,
                              [&](int i, uint32_t v) { r->coeffs[i] = (1 << (D - 1)) - static_cast<int32_t>(v); });
  }
  // eta - s spans 0..2*eta: 0..4 needs 3 bits, 0..8 needs 4.
  static constexpr unsigned kEtaBits = ETA == 2 ? 3 : 4;
  static void polyeta_pack(uint8_t* r, const Poly* a) {
    portable::pack_bits<kEtaBits>(r, [&](int i) { return ETA - a->coeffs[i]; });
  }
  // Patterns above 2*eta decode to values outside the range: with eta = 2, a stored 7 becomes -5.
  static void polyeta_unpack(Poly* r, const uint8_t* a) {
    portable::unpack_bits<kEtaBits>(a, [&](int i, uint32_t v) { r->coeffs[i] = ETA - static_cast<int32_t>(v); });
  }
  static constexpr unsigned kZBits = GAMMA1 == (1 << 17) ? 18 : 20;
  // Needs z in -(gamma1-1)..gamma1. pack_bits masks its input, so z = -gamma1 would wrap to 0 and
  // read back as +gamma1.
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

  // For MlDsa44 the parts start at rho 0, key 32, tr 64, s1 128, s2 512 and t0 896, ending at
  // 2560.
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
    // Running total over all polynomials, so the last K bytes hold end positions, not counts: 2, 0
    // and 3 hints give 2, 2, 5.
    unsigned k = 0;
    for (int i = 0; i < K; i++) {
      for (int j = 0; j < N; j++)
        if (h->vec[i].coeffs[j] != 0 && k < n) hp[k++] = static_cast<uint8_t>(j);
      hp[P::OMEGA + i] = static_cast<uint8_t>(k);
    }
  }

  // 0 when the hint area is well formed, 1 otherwise.
  static int unpack_sig(uint8_t* ctilde, VecL* z, VecK* h, const uint8_t* sig) {
    // The outputs are filled as decoding proceeds, so after a return of 1 they hold partial data.
    // The norm of z is not checked here.
    std::memcpy(ctilde, sig, CTILDEBYTES);
    for (int i = 0; i < L; i++)
      B::template polyz_unpack<GAMMA1>(&z->vec[i], sig + CTILDEBYTES + i * P::POLYZ_PACKEDBYTES);
    std::memset(h, 0, sizeof *h);
    const uint8_t* hp = sig + CTILDEBYTES + L * P::POLYZ_PACKEDBYTES;
    unsigned s = 0;
    for (int i = 0; i < K; i++) {
      // End position of polynomial i. It may not fall below the previous end or pass omega, which
      // keeps every hp[p] read below inside the position area.
      const unsigned e = hp[P::OMEGA + i];
      if (e < s || e > static_cast<unsigned>(P::OMEGA)) return 1;
      for (unsigned p = s; p < e; p++) {
        if (p > s && hp[p - 1] >= hp[p]) return 1;  // strictly rising within a polynomial
        h->vec[i].coeffs[hp[p]] = 1;
      }
      s = e;
    }
    // Unused positions must be zero, as pack_sig_c_h leaves them; otherwise one hint vector would
    // have several accepted encodings.
    for (unsigned p = s; p < static_cast<unsigned>(P::OMEGA); p++)
      if (hp[p] != 0) return 1;
    return 0;
  }
};

}  // namespace vorn::mldsa
