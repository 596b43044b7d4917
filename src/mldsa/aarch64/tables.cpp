// Constant tables of the ML-DSA NEON kernels, computed at compile time from
// the twiddles 1753^brv8(k) mod q so that no hand-typed constant can be off.
#include <array>
#include <cstddef>
#include <cstdint>

#include "mldsa/aarch64/neon_routines.h"

namespace {

// Builds the lookup data of the vector kernels: transform multipliers, each with a precomputed
// rounded quotient, shuffles that pack accepted lanes together, and byte-gather indices for z
// decoding. An index goes through brv8 and zeta to a centred multiplier, companion adds its
// quotient, and the make_ functions put both in fixed slots. The results are held in file-local
// constexpr arrays, which the macros at the end expand into the exported ones. Slot order is a
// contract with whatever loads the tables, so an entry cannot move on its own.
constexpr int64_t kQ = 8380417;

constexpr unsigned brv8(unsigned k) {
  unsigned r = 0;
  for (int b = 0; b < 8; b++) r |= ((k >> b) & 1u) << (7 - b);
  return r;
}

constexpr int64_t centred(int64_t x) {
  // The remainder takes the sign of x, so negatives are lifted into [0, q) before the upper half
  // is folded down; q - 1 becomes -1.
  x %= kQ;
  if (x < 0) x += kQ;
  return x > (kQ - 1) / 2 ? x - kQ : x;
}

// 1753^brv8(k) mod q, centred.
constexpr int32_t zeta(unsigned k) {
  int64_t x = 1;
  for (unsigned e = 0; e < brv8(k); e++) x = x * 1753 % kQ;
  return static_cast<int32_t>(centred(x));
}

// round(z * 2^31 / q), halves rounded up.
constexpr int32_t companion(int64_t z) {
  // Adding q over the denominator 2q is the added one half, so rounding reduces to a floor.
  const int64_t num = z * (int64_t{1} << 32) + kQ;
  const int64_t den = 2 * kQ;
  int64_t f = num / den;
  // Division truncates toward zero, so an inexact negative quotient must drop by one: z = -1 gives
  // -255.75, truncated to -255, corrected to -256.
  if (num % den != 0 && num < 0) f--;
  return static_cast<int32_t>(f);
}

constexpr int32_t kFInv = 16382;  // 2^32 / 256 mod q
// Merges the inverse transform's scaling into the negated zeta(1), so one multiplication does
// both.
constexpr int32_t kFInvZeta1 = static_cast<int32_t>(centred(-int64_t{kFInv} * zeta(1)));
static_assert(kFInvZeta1 == -294725 && companion(kFInv) == 4197891);

template <size_t N>
using Table = std::array<int32_t, N>;

constexpr void put_pair(int32_t* t, int32_t z) {
  t[0] = z;
  t[1] = z == 0 ? 0 : companion(z);
}

constexpr Table<144> make_ntt123456() {
  Table<144> t{};
  for (unsigned k = 1; k <= 7; k++) put_pair(&t[2 * (k - 1)], zeta(k));
  for (unsigned j = 0; j < 8; j++) {
    // Node k has children 2k and 2k + 1, so each block holds one subtree: j = 3 gives 11, then 22
    // and 23, then 44 to 47. Seven pairs fill 14 of 16 entries; the last two stay zero as padding.
    const unsigned ks[7] = {8 + j, 16 + 2 * j, 17 + 2 * j, 32 + 4 * j, 33 + 4 * j, 34 + 4 * j, 35 + 4 * j};
    for (int i = 0; i < 7; i++) put_pair(&t[16 + 16 * j + 2 * i], zeta(ks[i]));
  }
  return t;
}

// Group of eight: four zetas, then their four companions.
template <class F>
constexpr void put_group(int32_t* t, F z) {
  for (unsigned i = 0; i < 4; i++) {
    t[i] = z(i);
    t[4 + i] = companion(z(i));
  }
}

constexpr Table<384> make_ntt78() {
  Table<384> t{};
  for (unsigned g = 0; g < 16; g++) {
    put_group(&t[24 * g], [g](unsigned i) { return zeta(64 + 4 * g + i); });
    // Children of the four nodes above, even ones here and odd ones in the next group: g = 1, i =
    // 2 is node 70, with children 140 and 141.
    put_group(&t[24 * g + 8], [g](unsigned i) { return zeta(128 + 8 * g + 2 * i); });
    put_group(&t[24 * g + 16], [g](unsigned i) { return zeta(129 + 8 * g + 2 * i); });
  }
  return t;
}

// Negation gives an inverse because 1753^256 = -1 mod q: zeta(2) * zeta(3) = 1753^(64 + 192), so
// -zeta(3) inverts zeta(2).
constexpr int32_t neg_zeta(unsigned k) { return -zeta(k); }

constexpr Table<384> make_intt78() {
  Table<384> t{};
  for (unsigned g = 0; g < 16; g++) {
    // Indices run backwards through each layer, which makes every multiplier here the inverse mod
    // q of the one in the same slot of make_ntt78.
    put_group(&t[24 * g], [g](unsigned i) { return neg_zeta(127 - 4 * g - i); });
    put_group(&t[24 * g + 8], [g](unsigned i) { return neg_zeta(255 - 8 * g - 2 * i); });
    put_group(&t[24 * g + 16], [g](unsigned i) { return neg_zeta(254 - 8 * g - 2 * i); });
  }
  return t;
}

constexpr Table<160> make_intt123456() {
  Table<160> t{};
  for (unsigned i = 0; i < 16; i++) {
    // Entries 2 and 3 of each block of eight stay zero, so the two child pairs fill the second
    // vector of four.
    put_pair(&t[8 * i], neg_zeta(31 - i));
    put_pair(&t[8 * i + 4], neg_zeta(63 - 2 * i));
    put_pair(&t[8 * i + 6], neg_zeta(62 - 2 * i));
  }
  // Node 1 appears only in this scaled form; kFInv itself is not stored, so the other half of the
  // last layer needs it from elsewhere.
  put_pair(&t[128], kFInvZeta1);
  const unsigned ks[14] = {3, 2, 7, 6, 5, 4, 15, 14, 13, 12, 11, 10, 9, 8};
  for (int i = 0; i < 14; i++) put_pair(&t[130 + 2 * i], neg_zeta(ks[i]));
  return t;
}

// Compaction shuffles: the bytes of each selected lane in ascending order,
// then 0xFF (the table-lookup instruction yields zero for it).
template <size_t Entries, unsigned LaneBytes>
constexpr std::array<uint8_t, Entries * 16> make_compaction() {
  std::array<uint8_t, Entries * 16> t{};
  for (unsigned m = 0; m < Entries; m++) {
    unsigned n = 0;
    // Bit i of m stands for lane i, matching kBits in the rejection kernels. With 2-byte lanes, m
    // = 5 gives 0, 1, 4, 5 and then twelve 0xFF.
    for (unsigned i = 0; i < 16 / LaneBytes; i++)
      if ((m >> i) & 1)
        for (unsigned b = 0; b < LaneBytes; b++) t[16 * m + n++] = static_cast<uint8_t>(LaneBytes * i + b);
    while (n < 16) t[16 * m + n++] = 0xFF;
  }
  return t;
}

// Byte-gather indices of the z decoder: three source bytes per 32-bit lane
// (fourth 0xFF), eight coefficients from a 32-byte window, then the same for
// the second eight from a window 16 bytes further on.
constexpr std::array<uint8_t, 64> make_z_indices(const unsigned (&start)[8], unsigned shift) {
  std::array<uint8_t, 64> t{};
  for (unsigned h = 0; h < 2; h++)
    for (unsigned i = 0; i < 8; i++) {
      for (unsigned b = 0; b < 3; b++) t[32 * h + 4 * i + b] = static_cast<uint8_t>(start[i] + h * shift + b);
      t[32 * h + 4 * i + 3] = 0xFF;
    }
  return t;
}

// Byte holding the first bit of each 18-bit coefficient, 18 * i / 8 rounded down. Coefficient 3
// starts at bit 54, in byte 6 at offset 6, so three bytes just cover it. Eight coefficients take
// 18 bytes, hence the shift of 2 in a window moved by 16.
constexpr unsigned kZ17Start[8] = {0, 2, 4, 6, 9, 11, 13, 15};
// The same for 20-bit coefficients: eight take 20 bytes, hence a shift of 4.
constexpr unsigned kZ19Start[8] = {0, 2, 5, 7, 10, 12, 15, 17};

constexpr auto kNtt123456 = make_ntt123456();
constexpr auto kNtt78 = make_ntt78();
constexpr auto kIntt78 = make_intt78();
constexpr auto kIntt123456 = make_intt123456();
constexpr auto kRejTable = make_compaction<16, 4>();
constexpr auto kRejEtaTable = make_compaction<256, 2>();
constexpr auto kZ17 = make_z_indices(kZ17Start, 2);
constexpr auto kZ19 = make_z_indices(kZ19Start, 4);

}  // namespace

// The exported symbols are plain C arrays filled element by element from the
// constexpr tables: constant initialisation, no code at load time.
#define VORN_E4(A, b) A[(b)], A[(b) + 1], A[(b) + 2], A[(b) + 3]
// Chunk sizes must add up to the array bound: an excess fails to compile, but a shortfall silently
// leaves trailing zeros.
#define VORN_E16(A, b) VORN_E4(A, b), VORN_E4(A, (b) + 4), VORN_E4(A, (b) + 8), VORN_E4(A, (b) + 12)
#define VORN_E64(A, b) VORN_E16(A, b), VORN_E16(A, (b) + 16), VORN_E16(A, (b) + 32), VORN_E16(A, (b) + 48)
#define VORN_E128(A, b) VORN_E64(A, b), VORN_E64(A, (b) + 64)
#define VORN_E512(A, b) VORN_E128(A, b), VORN_E128(A, (b) + 128), VORN_E128(A, (b) + 256), VORN_E128(A, (b) + 384)
#define VORN_E2048(A, b) VORN_E512(A, b), VORN_E512(A, (b) + 512), VORN_E512(A, (b) + 1024), VORN_E512(A, (b) + 1536)

extern "C" {
const int32_t mldsa_neon_aarch64_ntt_zetas_layer123456[2 * 72] = {VORN_E128(kNtt123456, 0),
                                                                   VORN_E16(kNtt123456, 128)};
const int32_t mldsa_neon_aarch64_ntt_zetas_layer78[8 * 48] = {VORN_E128(kNtt78, 0), VORN_E128(kNtt78, 128),
                                                              VORN_E128(kNtt78, 256)};
const int32_t mldsa_neon_aarch64_intt_zetas_layer78[8 * 48] = {VORN_E128(kIntt78, 0), VORN_E128(kIntt78, 128),
                                                               VORN_E128(kIntt78, 256)};
const int32_t mldsa_neon_aarch64_intt_zetas_layer123456[2 * 80] = {VORN_E128(kIntt123456, 0),
                                                                    VORN_E16(kIntt123456, 128),
                                                                    VORN_E16(kIntt123456, 144)};
const uint8_t mldsa_neon_rej_uniform_table[16 * 16] = {VORN_E128(kRejTable, 0), VORN_E128(kRejTable, 128)};
const uint8_t mldsa_neon_rej_uniform_eta_table[256 * 16] = {VORN_E2048(kRejEtaTable, 0),
                                                            VORN_E2048(kRejEtaTable, 2048)};
const uint8_t mldsa_neon_polyz_unpack_17_indices[64] = {VORN_E64(kZ17, 0)};
const uint8_t mldsa_neon_polyz_unpack_19_indices[64] = {VORN_E64(kZ19, 0)};
}
