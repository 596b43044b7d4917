// Constant tables of the ML-KEM NEON routines, computed at compile time from
// the twiddles 17^BitRev7(i) mod q so that no hand-typed constant can be off.
#include <array>
#include <cstddef>
#include <cstdint>

#include "mlkem/aarch64/neon_routines.h"

namespace {

// Builds the twiddle tables of the forward and inverse transforms and of the multiplication cache,
// plus the shuffle table that the rejection parse indexes by acceptance mask. Powers of 17 are
// picked through a bit reversal, each is paired with a fixed-point quotient by q, and the make_
// functions lay the pairs out as internal arrays that the exported ones copy. The twiddles are
// plain residues without the factor 2^16 that kZetas in arith.h carries, so the two sets are not
// interchangeable.
constexpr int32_t kQ = 3329;

// Reverses the low 7 bits and ignores higher ones: 1 becomes 64, 3 becomes 96.
constexpr unsigned bitrev7(unsigned i) {
  unsigned r = 0;
  for (int b = 0; b < 7; b++) r |= ((i >> b) & 1u) << (6 - b);
  return r;
}

// zeta_i = 17^BitRev7(i) mod q in (-q/2, q/2].
constexpr int16_t zeta(unsigned i) {
  int32_t x = 1;
  for (unsigned e = 0; e < bitrev7(i); e++) x = x * 17 % kQ;
  // Centring keeps |x| <= 1664, so negation and the companion both fit in 16 bits: 1729 becomes
  // -1600.
  if (x > kQ / 2) x -= kQ;
  return static_cast<int16_t>(x);
}

// round(c * 2^15 / q), rounding halves up.
constexpr int16_t companion(int32_t c) {
  const int64_t num = static_cast<int64_t>(c) * 65536 + kQ;  // (2c*2^15 + q) / (2q)
  const int64_t den = 2 * kQ;
  int64_t f = num / den;
  // Division truncates toward zero, so a negative inexact quotient needs one step down: for c =
  // -1044, -68416255 / 6658 gives -10275 and the floor is -10276.
  if (num % den != 0 && num < 0) f--;  // floor
  return static_cast<int16_t>(f);
}

static_assert(companion(-1044) == -10276 && companion(512) == 5040);
static_assert(zeta(1) == 1729 - kQ);  // 17^64 mod q, centred

template <size_t N>
using Table = std::array<int16_t, N>;

// Entries 0 to 13 hold zeta 1 to 7 as (value, companion) pairs; 14 and 15 stay zero, so the
// per-block part starts at 16.
constexpr Table<80> make_ntt12345() {
  Table<80> t{};
  for (unsigned i = 1; i <= 7; i++) {
    t[2 * (i - 1)] = zeta(i);
    t[2 * (i - 1) + 1] = companion(zeta(i));
  }
  for (unsigned b = 0; b < 8; b++) {
    // A layer-4 twiddle k followed by its layer-5 children 2k and 2k + 1, so b = 0 takes 8, 16,
    // 17. Six entries are used and the last two of each 8 stay zero.
    const unsigned k[3] = {8 + b, 16 + 2 * b, 17 + 2 * b};
    for (int j = 0; j < 3; j++) {
      t[16 + 8 * b + 2 * j] = zeta(k[j]);
      t[16 + 8 * b + 2 * j + 1] = companion(zeta(k[j]));
    }
  }
  return t;
}

// Eight values, each twice, then their companions, each twice.
template <size_t N, class F>
constexpr void put_twice(Table<N>& t, size_t at, F value) {
  // Four calls of value fill 16 entries: s = 1 writes its value to at + 2 and at + 3, its
  // companion to at + 10 and at + 11.
  for (unsigned s = 0; s < 4; s++) {
    t[at + 2 * s] = t[at + 2 * s + 1] = value(s);
    t[at + 8 + 2 * s] = t[at + 8 + 2 * s + 1] = companion(value(s));
  }
}

// Each c owns 48 entries: four layer-6 twiddles, then their even and their odd layer-7 children.
// For c = 0 these are 32..35, then 64, 66, 68, 70, then 65, 67, 69, 71.
constexpr Table<384> make_ntt67() {
  Table<384> t{};
  for (unsigned c = 0; c < 8; c++) {
    put_twice(t, 48 * c, [c](unsigned s) { return zeta(32 + 4 * c + s); });
    put_twice(t, 48 * c + 16, [c](unsigned s) { return zeta(64 + 8 * c + 2 * s); });
    put_twice(t, 48 * c + 32, [c](unsigned s) { return zeta(65 + 8 * c + 2 * s); });
  }
  return t;
}

// Since 17^128 = -1 mod q, a negated twiddle is the inverse of one in the same layer: -zeta(1) =
// 1600, and 1600 * 1729 = 1 mod q.
constexpr int16_t neg_zeta(unsigned i) { return static_cast<int16_t>(-zeta(i)); }

constexpr Table<80> make_invntt12345() {
  Table<80> t{};
  for (unsigned j = 0; j < 8; j++) {
    // The inverse walks the blocks backwards, so the odd child comes before the even one: j = 0
    // takes 15, 31, 30.
    const unsigned k[3] = {15 - j, 31 - 2 * j, 30 - 2 * j};
    for (int i = 0; i < 3; i++) {
      t[8 * j + 2 * i] = neg_zeta(k[i]);
      t[8 * j + 2 * i + 1] = companion(neg_zeta(k[i]));
    }
  }
  // Layers 1 to 3 come last here, after the 64 entries of the blocks, whereas the forward table
  // has them first; entries 78 and 79 stay zero.
  const unsigned k[7] = {1, 3, 2, 7, 6, 5, 4};
  for (int i = 0; i < 7; i++) {
    t[64 + 2 * i] = neg_zeta(k[i]);
    t[64 + 2 * i + 1] = companion(neg_zeta(k[i]));
  }
  return t;
}

// Same 48-entry layout as make_ntt67 with indices descending: c = 0 starts at 63, 127 and 126, and
// c = 7 ends at 32, 65 and 64.
constexpr Table<384> make_invntt67() {
  Table<384> t{};
  for (unsigned c = 0; c < 8; c++) {
    put_twice(t, 48 * c, [c](unsigned s) { return neg_zeta(63 - 4 * c - s); });
    put_twice(t, 48 * c + 16, [c](unsigned s) { return neg_zeta(127 - 8 * c - 2 * s); });
    put_twice(t, 48 * c + 32, [c](unsigned s) { return neg_zeta(126 - 8 * c - 2 * s); });
  }
  return t;
}

// Both variants share one index order, +zeta then -zeta for the two residues of a quadruple, so
// entry i of the twisted table is the companion of entry i of the plain one.
constexpr Table<128> make_mulcache(bool twisted) {
  Table<128> t{};
  for (unsigned i = 0; i < 64; i++) {
    const int16_t z = zeta(64 + i);
    t[2 * i] = twisted ? companion(z) : z;
    t[2 * i + 1] = twisted ? companion(-z) : static_cast<int16_t>(-z);
  }
  return t;
}

// Entry m: the byte pairs of the 16-bit lanes set in m, in ascending order,
// then 0xFF (which the table-lookup instruction turns into zero bytes).
constexpr std::array<uint8_t, 256 * 16> make_rej_table() {
  std::array<uint8_t, 256 * 16> t{};
  for (unsigned m = 0; m < 256; m++) {
    unsigned n = 0;
    for (unsigned j = 0; j < 8; j++) {
      if ((m >> j) & 1) {
        // Low byte before high byte keeps each lane intact when moved: m = 5 (lanes 0 and 2) gives
        // 0, 1, 4, 5 and then twelve 0xFF.
        t[16 * m + n++] = static_cast<uint8_t>(2 * j);
        t[16 * m + n++] = static_cast<uint8_t>(2 * j + 1);
      }
    }
    while (n < 16) t[16 * m + n++] = 0xFF;
  }
  return t;
}

constexpr auto kNtt12345 = make_ntt12345();
constexpr auto kNtt67 = make_ntt67();
constexpr auto kInvNtt12345 = make_invntt12345();
constexpr auto kInvNtt67 = make_invntt67();
constexpr auto kMulcache = make_mulcache(false);
constexpr auto kMulcacheTwisted = make_mulcache(true);
constexpr auto kRejTable = make_rej_table();

}  // namespace

// The exported symbols are plain C arrays (the routines' declared argument
// types), filled element by element from the constexpr tables: constant
// initialisation, no code runs at load time.
#define VORN_E4(A, b) A[(b)], A[(b) + 1], A[(b) + 2], A[(b) + 3]
#define VORN_E16(A, b) VORN_E4(A, b), VORN_E4(A, (b) + 4), VORN_E4(A, (b) + 8), VORN_E4(A, (b) + 12)
#define VORN_E64(A, b) VORN_E16(A, b), VORN_E16(A, (b) + 16), VORN_E16(A, (b) + 32), VORN_E16(A, (b) + 48)
#define VORN_E128(A, b) VORN_E64(A, b), VORN_E64(A, (b) + 64)
#define VORN_E512(A, b) VORN_E128(A, b), VORN_E128(A, (b) + 128), VORN_E128(A, (b) + 256), VORN_E128(A, (b) + 384)
#define VORN_E2048(A, b) VORN_E512(A, b), VORN_E512(A, (b) + 512), VORN_E512(A, (b) + 1024), VORN_E512(A, (b) + 1536)

extern "C" {
// The macro sizes must add up to the array length, here 64 + 16 = 80; a shorter list would still
// compile and leave the tail zero.
const int16_t mlkem_neon_aarch64_ntt_zetas_layer12345[80] = {VORN_E64(kNtt12345, 0), VORN_E16(kNtt12345, 64)};
const int16_t mlkem_neon_aarch64_ntt_zetas_layer67[384] = {VORN_E128(kNtt67, 0), VORN_E128(kNtt67, 128),
                                                           VORN_E128(kNtt67, 256)};
const int16_t mlkem_neon_aarch64_invntt_zetas_layer12345[80] = {VORN_E64(kInvNtt12345, 0),
                                                                VORN_E16(kInvNtt12345, 64)};
const int16_t mlkem_neon_aarch64_invntt_zetas_layer67[384] = {VORN_E128(kInvNtt67, 0), VORN_E128(kInvNtt67, 128),
                                                              VORN_E128(kInvNtt67, 256)};
const int16_t mlkem_neon_aarch64_zetas_mulcache_native[128] = {VORN_E128(kMulcache, 0)};
const int16_t mlkem_neon_aarch64_zetas_mulcache_twisted_native[128] = {VORN_E128(kMulcacheTwisted, 0)};
const uint8_t mlkem_neon_rej_uniform_table[256 * 16] = {VORN_E2048(kRejTable, 0), VORN_E2048(kRejTable, 2048)};
}
