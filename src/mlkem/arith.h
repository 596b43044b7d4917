#pragma once
// Scalar arithmetic mod q = 3329 shared by every backend: the polynomial
// types, Montgomery and Barrett reduction, and the twiddle table.
#include <cstdint>

#include "mlkem/params.h"

namespace vorn::mlkem {

// Coefficients in natural order, or in the NTT output order of FIPS 203 once
// transformed. Not canonical: each operation states the range it leaves.
struct alignas(32) Poly {
  int16_t coeffs[kN];
};

// b[2j+1] * gamma_j for the 128 degree-one residues of a transformed b,
// computed once per operand and reused for every product with it.
struct alignas(32) PolyMulcache {
  int16_t coeffs[kN / 2];
};

inline constexpr int16_t kQinv = -3327;     // q^-1 mod 2^16, signed
inline constexpr int16_t kMont2 = 1353;     // 2^32 mod q: enters the Montgomery domain
inline constexpr int16_t kInvNttScale = 1441;  // 2^32 / 128 mod q
inline constexpr int32_t kBarrettV = 20159;    // round(2^26 / q)
inline constexpr int16_t kHalfQ = 1665;        // (q + 1) / 2, message bit 1

// a * 2^-16 mod q; |result| < q when |a| < 2^15 q.
constexpr int16_t montgomery_reduce(int32_t a) {
  // The low half is taken modulo 2^16 on purpose (two's-complement wrap).
  const int16_t t = static_cast<int16_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(static_cast<int32_t>(kQinv)));
  return static_cast<int16_t>((a - static_cast<int32_t>(t) * kQ) >> 16);
}

// The product's high half minus the high half of t*q: the low halves of
// the two are equal, so this is exactly montgomery_reduce(a*b). Written
// with 16-bit halves only, the loops over it compile to vector
// multiply-high instructions.
constexpr int16_t fqmul(int16_t a, int16_t b) {
  const int32_t p = static_cast<int32_t>(a) * b;
  const int16_t t = static_cast<int16_t>(static_cast<int16_t>(p) * kQinv);
  return static_cast<int16_t>((p >> 16) - ((static_cast<int32_t>(t) * kQ) >> 16));
}

// Representative of a in about (-q/2, q/2]. (a*v + 2^25) >> 26 equals
// ((a*v >> 16) + 2^9) >> 10, since the discarded low half is below 2^16;
// the second form keeps to 16-bit halves like fqmul.
constexpr int16_t barrett_reduce(int16_t a) {
  const int16_t hi = static_cast<int16_t>((static_cast<int32_t>(a) * kBarrettV) >> 16);
  const int16_t t = static_cast<int16_t>((hi + (1 << 9)) >> 10);
  return static_cast<int16_t>(a - t * kQ);
}

namespace detail {
constexpr unsigned bitrev7(unsigned i) {
  unsigned r = 0;
  for (int b = 0; b < 7; b++) r |= ((i >> b) & 1u) << (6 - b);
  return r;
}
struct ZetaTable {
  int16_t v[128];
};
// 17^BitRev7(i) * 2^16 mod q, centred in (-q/2, q/2].
constexpr ZetaTable make_zetas() {
  ZetaTable t{};
  for (unsigned i = 0; i < 128; i++) {
    int64_t x = 1;
    for (unsigned e = 0; e < bitrev7(i); e++) x = x * 17 % kQ;
    x = x * 65536 % kQ;
    if (x > kQ / 2) x -= kQ;
    t.v[i] = static_cast<int16_t>(x);
  }
  return t;
}
}  // namespace detail

inline constexpr detail::ZetaTable kZetas = detail::make_zetas();
static_assert(kZetas.v[0] == -1044 && kZetas.v[1] == -758 && kZetas.v[127] == 1628);
static_assert((montgomery_reduce(kMont2) + kQ) % kQ == 65536 % kQ);  // tomont multiplies by 2^16

}  // namespace vorn::mlkem
