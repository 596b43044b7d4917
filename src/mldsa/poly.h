#pragma once
// Polynomial arithmetic over Z_q[X]/(X^256 + 1), q = 8380417: Montgomery
// reduction, the NTT, rounding (Power2Round, Decompose, MakeHint, UseHint) and
// the norm check. Everything here runs in time independent of coefficient
// values: no branch or index depends on a coefficient.
//
// The `portable` functions are the reference forms of the routines a backend
// may replace (see backend_ref.h); the others are shared by every backend.
#include <array>
#include <cstdint>

#include "mldsa/params.h"
#include "platform/secure.h"

namespace vorn::mldsa {

struct alignas(32) Poly {
  int32_t coeffs[N];
};

template <int n>
struct PolyVec {
  Poly vec[n];
};

// K rows of L polynomials, row-major (row i at offset i*L polynomials).
template <int K, int L>
struct PolyMat {
  PolyVec<L> rows[K];
};

// ---------------------------------------------------------------------------
// Scalar reductions

// a * 2^-32 mod q with |result| < q, for |a| < 2^31 * q.
constexpr int32_t montgomery_reduce(int64_t a) {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) * QINV));
  return static_cast<int32_t>((a - static_cast<int64_t>(t) * Q) >> 32);
}

// Representative in -6283009..6283008 for a <= 2^31 - 2^22 - 1.
constexpr int32_t reduce32(int32_t a) {
  const int32_t t = (a + (1 << 22)) >> 23;
  return a - t * Q;
}

// Adds q to a negative coefficient, without a branch.
constexpr int32_t caddq(int32_t a) { return a + ((a >> 31) & Q); }

// All ones when a == b, else 0; arithmetic only.
constexpr uint32_t ct_eq_mask(uint32_t a, uint32_t b) {
  const uint64_t d = a ^ b;
  return static_cast<uint32_t>(0 - ((d - 1) >> 63));
}

// Power2Round for a in 0..q-1: returns a1, writes a0 = a - a1*2^13.
constexpr int32_t power2round(int32_t* a0, int32_t a) {
  const int32_t a1 = (a + (1 << (D - 1)) - 1) >> D;
  *a0 = a - a1 * (1 << D);
  return a1;
}

// MakeHint on the centred low part a0 and high part a1: 1 when a0 > gamma2,
// a0 < -gamma2, or a0 == -gamma2 with a1 != 0.
template <int32_t GAMMA2>
constexpr uint32_t make_hint(int32_t a0, int32_t a1) {
  const uint32_t u = static_cast<uint32_t>(a0 + GAMMA2);
  // a0 outside -gamma2..gamma2, as one unsigned comparison.
  const uint32_t out =
      static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(2 * GAMMA2) - static_cast<int64_t>(u)) >> 63);
  const uint32_t at_edge = ct_eq_mask(u, 0) & 1;
  const uint32_t hi_nz = 1 ^ (ct_eq_mask(static_cast<uint32_t>(a1), 0) & 1);
  return out | (at_edge & hi_nz);
}

// ---------------------------------------------------------------------------
// Twiddle factors: zetas[k] = 2^32 * 1753^brv8(k) mod q, centred; zetas[0] unused.

namespace detail {
constexpr uint64_t powmod(uint64_t b, uint64_t e) {
  uint64_t r = 1;
  b %= Q;
  while (e) {
    if (e & 1) r = r * b % Q;
    b = b * b % Q;
    e >>= 1;
  }
  return r;
}
constexpr unsigned brv8(unsigned k) {
  unsigned r = 0;
  for (int i = 0; i < 8; i++) r |= ((k >> i) & 1u) << (7 - i);
  return r;
}
constexpr std::array<int32_t, N> make_zetas() {
  std::array<int32_t, N> z{};
  const uint64_t mont = (uint64_t{1} << 32) % Q;
  for (unsigned k = 1; k < N; k++) {
    int64_t v = static_cast<int64_t>(mont * powmod(1753, brv8(k)) % Q);
    if (v > (Q - 1) / 2) v -= Q;
    z[k] = static_cast<int32_t>(v);
  }
  return z;
}
}  // namespace detail

inline constexpr std::array<int32_t, N> kZetas = detail::make_zetas();
static_assert(kZetas[1] == 25847);

// 2^64 / 256 mod q: divides by 256 and leaves the factor 2^32 of the Montgomery domain.
inline constexpr int32_t kInvNttScale = 41978;

// ---------------------------------------------------------------------------
// Portable forms of the backend routines.

namespace portable {

inline void poly_ntt(Poly* p) {
  int32_t* a = p->coeffs;
  unsigned k = 0;
  for (unsigned len = 128; len > 0; len >>= 1) {
    for (unsigned start = 0; start < N; start += 2 * len) {
      const int64_t zeta = kZetas[++k];
      for (unsigned j = start; j < start + len; j++) {
        const int32_t t = montgomery_reduce(zeta * a[j + len]);
        a[j + len] = a[j] - t;
        a[j] = a[j] + t;
      }
    }
  }
}

inline void poly_invntt_tomont(Poly* p) {
  int32_t* a = p->coeffs;
  unsigned k = 256;
  for (unsigned len = 1; len < N; len <<= 1) {
    for (unsigned start = 0; start < N; start += 2 * len) {
      const int64_t zeta = -kZetas[--k];
      for (unsigned j = start; j < start + len; j++) {
        const int32_t t = a[j];
        a[j] = t + a[j + len];
        a[j + len] = t - a[j + len];
        a[j + len] = montgomery_reduce(zeta * a[j + len]);
      }
    }
  }
  for (unsigned j = 0; j < N; j++) a[j] = montgomery_reduce(static_cast<int64_t>(kInvNttScale) * a[j]);
}

inline void poly_pointwise_montgomery(Poly* c, const Poly* a, const Poly* b) {
  for (int i = 0; i < N; i++)
    c->coeffs[i] = montgomery_reduce(static_cast<int64_t>(a->coeffs[i]) * b->coeffs[i]);
}

// One Montgomery reduction per coefficient of the L-term sum.
template <int L>
inline void polyvecl_pointwise_acc_montgomery(Poly* w, const PolyVec<L>* u, const PolyVec<L>* v) {
  for (int i = 0; i < N; i++) {
    int64_t t = 0;
    for (int j = 0; j < L; j++) t += static_cast<int64_t>(u->vec[j].coeffs[i]) * v->vec[j].coeffs[i];
    w->coeffs[i] = montgomery_reduce(t);
  }
}

inline void poly_caddq(Poly* a) {
  for (int i = 0; i < N; i++) a->coeffs[i] = caddq(a->coeffs[i]);
}

// 0 if every |coefficient| < B, all ones otherwise; examines all 256.
inline uint32_t poly_chknorm(const Poly* a, int32_t B) {
  uint32_t r = 0;
  for (int i = 0; i < N; i++) {
    const int32_t x = a->coeffs[i];
    const int32_t ax = x ^ ((x ^ -x) & (x >> 31));
    r |= static_cast<uint32_t>((B - 1 - ax) >> 31);
  }
  return r;
}

// Decompose for a in 0..q-1: returns a1, writes the centred a0.
template <int32_t GAMMA2>
constexpr int32_t decompose(int32_t* a0, int32_t a) {
  static_assert(GAMMA2 == (Q - 1) / 88 || GAMMA2 == (Q - 1) / 32);
  int32_t a1 = (a + 127) >> 7;
  if constexpr (GAMMA2 == (Q - 1) / 88) {
    a1 = (a1 * 11275 + (1 << 23)) >> 24;
    a1 ^= ((43 - a1) >> 31) & a1;  // 44 -> 0
  } else {
    a1 = (a1 * 1025 + (1 << 21)) >> 22;
    a1 &= 15;
  }
  int32_t r0 = a - a1 * 2 * GAMMA2;
  r0 -= (((Q - 1) / 2 - r0) >> 31) & Q;
  *a0 = r0;
  return a1;
}

// a is replaced by its low part, the high part goes to a1.
template <int32_t GAMMA2>
inline void poly_decompose(Poly* a1, Poly* a) {
  for (int i = 0; i < N; i++) a1->coeffs[i] = decompose<GAMMA2>(&a->coeffs[i], a->coeffs[i]);
}

template <int32_t GAMMA2>
constexpr int32_t use_hint(int32_t a, int32_t hint) {
  int32_t a0 = 0;
  const int32_t a1 = decompose<GAMMA2>(&a0, a);
  // +1 when a0 > 0, -1 otherwise, only where the hint is set.
  const int32_t pos = static_cast<int32_t>(static_cast<uint32_t>(-a0) >> 31);
  const int32_t r = a1 + hint * (2 * pos - 1);
  if constexpr (GAMMA2 == (Q - 1) / 88)
    return (r + 44) % 44;
  else
    return r & 15;
}

template <int32_t GAMMA2>
inline void poly_use_hint(Poly* b, const Poly* a, const Poly* h) {
  for (int i = 0; i < N; i++) b->coeffs[i] = use_hint<GAMMA2>(a->coeffs[i], h->coeffs[i]);
}

// Bit-packing, least significant bit first, in a 64-bit accumulator; only
// the public bit counts steer the loops.
template <unsigned BITS, class F>
inline void pack_bits(uint8_t* r, F value) {
  uint64_t acc = 0;
  unsigned nb = 0;
  for (int i = 0; i < N; i++) {
    acc |= static_cast<uint64_t>(static_cast<uint32_t>(value(i)) & ((1u << BITS) - 1)) << nb;
    nb += BITS;
    while (nb >= 8) {
      *r++ = static_cast<uint8_t>(acc);
      acc >>= 8;
      nb -= 8;
    }
  }
}

template <unsigned BITS, class G>
inline void unpack_bits(const uint8_t* a, G store) {
  uint64_t acc = 0;
  unsigned nb = 0;
  for (int i = 0; i < N; i++) {
    while (nb < BITS) {
      acc |= static_cast<uint64_t>(*a++) << nb;
      nb += 8;
    }
    store(i, static_cast<uint32_t>(acc & ((1u << BITS) - 1)));
    acc >>= BITS;
    nb -= BITS;
  }
}

// z coefficients are stored as gamma1 - z in 18 or 20 bits.
template <int32_t GAMMA1>
inline void polyz_unpack(Poly* r, const uint8_t* a) {
  constexpr unsigned bits = GAMMA1 == (1 << 17) ? 18 : 20;
  unpack_bits<bits>(a, [&](int i, uint32_t v) { r->coeffs[i] = GAMMA1 - static_cast<int32_t>(v); });
}

// Rejection sampling of 23-bit candidates below q (the matrix A, public).
inline unsigned rej_uniform(int32_t* a, unsigned ctr, const uint8_t* buf, unsigned buflen) {
  unsigned pos = 0;
  while (ctr < N && pos + 3 <= buflen) {
    uint32_t t = buf[pos] | (static_cast<uint32_t>(buf[pos + 1]) << 8) | (static_cast<uint32_t>(buf[pos + 2]) << 16);
    t &= 0x7FFFFF;
    pos += 3;
    if (t < static_cast<uint32_t>(Q)) a[ctr++] = static_cast<int32_t>(t);
  }
  return ctr;
}

}  // namespace portable

}  // namespace vorn::mldsa
