// The ML-KEM NEON routines against straightforward scalar arithmetic mod q:
// congruent and within bounds for the transforms and multiplications,
// identical for reduction, encoding, base multiplication and the rejection
// parser (including the chunk and staging-area edge cases).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mlkem/aarch64/neon_routines.h"
#include "neon_test_util.h"

namespace {

// Checks the ML-KEM assembly routines against plain scalar models that work on fully reduced
// residues. The transforms, the Montgomery conversion and the multiplication cache are compared
// modulo q with a bound on size, since their representatives may differ; reduction, encoding, base
// multiplication and rejection sampling must match exactly. Where the input domain is all of
// int16_t and each coefficient is handled alone, it is enumerated completely. The rest uses
// fixed-seed random data plus hand-built extremes, with the expected transform computed before the
// in-place kernel runs.
constexpr int kQ = 3329;

// Takes a 64-bit argument so that products can be passed unreduced, and adds q before the second
// remainder to lift negative values: -1 becomes 3328.
int mod_q(int64_t a) { return static_cast<int>(((a % kQ) + kQ) % kQ); }

int pow_mod(int b, int e) {
  int64_t r = 1;
  for (int i = 0; i < e; i++) r = r * b % kQ;
  return static_cast<int>(r);
}

// Reverses seven bits by moving bit b to bit 6-b, so 1 becomes 64 and 3 becomes 96.
int bitrev7(int i) {
  int r = 0;
  for (int b = 0; b < 7; b++) r |= ((i >> b) & 1) << (6 - b);
  return r;
}

// 17 is a 256th root of unity mod 3329; zeta(1) is 17^64 = 1729.
int zeta(int i) { return pow_mod(17, bitrev7(i)); }

// FIPS 203 NTT and inverse NTT (Algorithms 9 and 10), exact residues.
std::vector<int> ref_ntt(const int16_t* in) {
  std::vector<int> f(256);
  for (int i = 0; i < 256; i++) f[i] = mod_q(in[i]);
  int k = 1;
  // The layers stop at length 2, because q has no 512th root of unity; the result is 128 pairs
  // rather than 256 separate values. The seven layers use roots 1 to 127.
  for (int len = 128; len >= 2; len /= 2)
    for (int start = 0; start < 256; start += 2 * len) {
      const int z = zeta(k++);
      for (int j = start; j < start + len; j++) {
        const int t = mod_q(int64_t{z} * f[j + len]);
        f[j + len] = mod_q(f[j] - t);
        f[j] = mod_q(f[j] + t);
      }
    }
  return f;
}

std::vector<int> ref_invntt(const int16_t* in) {
  std::vector<int> f(256);
  for (int i = 0; i < 256; i++) f[i] = mod_q(in[i]);
  int k = 127;
  for (int len = 2; len <= 128; len *= 2)
    for (int start = 0; start < 256; start += 2 * len) {
      // The roots are taken in reverse, from 127 down to 1, mirroring the forward order.
      const int z = zeta(k--);
      for (int j = start; j < start + len; j++) {
        const int t = f[j];
        f[j] = mod_q(t + f[j + len]);
        // The subtraction is the reverse of the usual t - f[j + len]. That supplies the minus sign
        // that turns the mirrored root into the inverse root, so zeta needs no negation.
        f[j + len] = mod_q(int64_t{z} * (f[j + len] - t));
      }
    }
  // Seven layers each double the values, so the scale to remove is 128 and not 256; 128 * 3303 =
  // 127 * 3329 + 1.
  for (int& x : f) x = mod_q(int64_t{x} * 3303);  // 128^-1 mod q
  return f;
}

// Returns a * 2^-16 mod q: t * q matches a in the low 16 bits, so the shift is exact. For example
// a = 65536 gives 1 and a = 3329 gives t = 1 and result 0.
int16_t montgomery_reduce(int32_t a) {
  const int16_t t = static_cast<int16_t>(static_cast<uint32_t>(a) * 62209u);  // q^-1 mod 2^16
  return static_cast<int16_t>((a - int32_t{t} * kQ) >> 16);
}

void random_poly(std::mt19937& g, int16_t* p, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  for (int i = 0; i < 256; i++) p[i] = static_cast<int16_t>(d(g));
}

struct Poly16 {
  alignas(32) int16_t c[256];
};

TEST(MlkemNeonNtt, CongruentToFips203AndBelow8q) {
  std::mt19937 g(1);
  for (int t = 0; t < 60; t++) {
    Poly16 p;
    if (t == 0)
      for (int16_t& c : p.c) c = kQ - 1;
    else if (t == 1)
      for (int16_t& c : p.c) c = -(kQ - 1);
    else
      random_poly(g, p.c, -(kQ - 1), kQ - 1);
    const auto want = ref_ntt(p.c);
    mlkem_neon_ntt_asm(p.c, mlkem_neon_aarch64_ntt_zetas_layer12345, mlkem_neon_aarch64_ntt_zetas_layer67);
    for (int i = 0; i < 256; i++) {
      ASSERT_EQ(mod_q(p.c[i]), want[i]) << "case " << t << " coefficient " << i;
      // 8q is 26632, which still fits in int16_t; the base multiplication test draws its second
      // operand from this same range.
      ASSERT_LT(std::abs(p.c[i]), 8 * kQ);
    }
  }
}

TEST(MlkemNeonInvNtt, CongruentToFips203TimesMontAndBelowQ) {
  std::mt19937 g(2);
  for (int t = 0; t < 60; t++) {
    Poly16 p;
    if (t == 0)
      for (int16_t& c : p.c) c = -32768;
    else if (t == 1)
      for (int16_t& c : p.c) c = 32767;
    else
      random_poly(g, p.c, -32768, 32767);
    const auto want = ref_invntt(p.c);
    mlkem_neon_intt_asm(p.c, mlkem_neon_aarch64_invntt_zetas_layer12345, mlkem_neon_aarch64_invntt_zetas_layer67);
    for (int i = 0; i < 256; i++) {
      // The output carries a Montgomery factor of 2^16, which is 2285 mod q.
      ASSERT_EQ(mod_q(p.c[i]), mod_q(int64_t{want[i]} * 65536)) << "case " << t << " coefficient " << i;
      ASSERT_LT(std::abs(p.c[i]), kQ);
    }
  }
}

TEST(MlkemNeonNtt, RoundTripGivesInputTimesMont) {
  std::mt19937 g(3);
  Poly16 p, orig;
  random_poly(g, orig.c, -(kQ - 1), kQ - 1);
  p = orig;
  mlkem_neon_ntt_asm(p.c, mlkem_neon_aarch64_ntt_zetas_layer12345, mlkem_neon_aarch64_ntt_zetas_layer67);
  mlkem_neon_intt_asm(p.c, mlkem_neon_aarch64_invntt_zetas_layer12345, mlkem_neon_aarch64_invntt_zetas_layer67);
  // Links the two kernels directly, without the reference transforms. A pair of tables that
  // disagree on coefficient order would fail here; the factor 2^16 from the inverse remains.
  for (int i = 0; i < 256; i++) EXPECT_EQ(mod_q(p.c[i]), mod_q(int64_t{orig.c[i]} * 65536));
}

TEST(MlkemNeonReduce, EveryInt16GivesItsCanonicalResidue) {
  for (int base = -32768; base < 32768; base += 256) {
    Poly16 p;
    // 256 blocks of 256 consecutive values cover all 65536 inputs.
    for (int i = 0; i < 256; i++) p.c[i] = static_cast<int16_t>(base + i);
    mlkem_neon_poly_reduce_asm(p.c);
    // The output must be the representative in [0, q), so -1 has to give 3328 and not merely
    // something congruent.
    for (int i = 0; i < 256; i++) ASSERT_EQ(p.c[i], mod_q(base + i)) << "input " << base + i;
  }
}

TEST(MlkemNeonTomont, EveryInt16TimesMontBelowQ) {
  for (int base = -32768; base < 32768; base += 256) {
    Poly16 p;
    for (int i = 0; i < 256; i++) p.c[i] = static_cast<int16_t>(base + i);
    mlkem_neon_poly_tomont_asm(p.c);
    for (int i = 0; i < 256; i++) {
      ASSERT_EQ(mod_q(p.c[i]), mod_q(int64_t{base + i} * 65536)) << "input " << base + i;
      ASSERT_LT(std::abs(p.c[i]), kQ);
    }
  }
}

TEST(MlkemNeonMulcache, OddCoefficientsTimesGamma) {
  std::mt19937 g(4);
  for (int t = 0; t < 40; t++) {
    Poly16 b;
    random_poly(g, b.c, -32768, 32767);
    alignas(32) int16_t cache[128];
    mlkem_neon_poly_mulcache_compute_asm(cache, b.c, mlkem_neon_aarch64_zetas_mulcache_native,
                                         mlkem_neon_aarch64_zetas_mulcache_twisted_native);
    // Each i covers two coefficient pairs, whose moduli use opposite roots: pair 2i takes +zeta(64
    // + i) and pair 2i+1 takes the negated one. The cache has one entry per pair, 128 in all, and
    // carries no Montgomery factor.
    for (int i = 0; i < 64; i++) {
      const int z = zeta(64 + i);
      ASSERT_EQ(mod_q(cache[2 * i]), mod_q(int64_t{b.c[4 * i + 1]} * z));
      ASSERT_EQ(mod_q(cache[2 * i + 1]), mod_q(-int64_t{b.c[4 * i + 3]} * z));
      ASSERT_LT(std::abs(cache[2 * i]), kQ);
      ASSERT_LT(std::abs(cache[2 * i + 1]), kQ);
    }
  }
}

TEST(MlkemNeonTobytes, ByteEncode12) {
  std::mt19937 g(5);
  for (int t = 0; t < 20; t++) {
    Poly16 p;
    random_poly(g, p.c, 0, kQ - 1);
    if (t == 0)
      for (int16_t& c : p.c) c = kQ - 1;
    uint8_t got[384], want[384];
    mlkem_neon_poly_tobytes_asm(got, p.c);
    for (int i = 0; i < 128; i++) {
      // Two 12-bit values fill three bytes, low bits first. With x = y = 3328 (0xD00) the bytes
      // are 00, 0D, D0. Inputs must already lie in [0, q), as they do here, since a negative value
      // would spill into its neighbour.
      const unsigned x = static_cast<uint16_t>(p.c[2 * i]), y = static_cast<uint16_t>(p.c[2 * i + 1]);
      want[3 * i] = static_cast<uint8_t>(x);
      want[3 * i + 1] = static_cast<uint8_t>((x >> 8) | (y << 4));
      want[3 * i + 2] = static_cast<uint8_t>(y >> 4);
    }
    ASSERT_EQ(0, std::memcmp(got, want, sizeof got));
  }
}

using BasemulFn = void (*)(int16_t*, const int16_t*, const int16_t*, const int16_t*);

// Models the accumulated product of k polynomial pairs. The k polynomials of a and b lie back to
// back, 256 entries each, and the caches 128 entries each. In the extreme case every operand is at
// its upper limit at once.
void check_basemul(int k, BasemulFn fn, std::mt19937& g, bool extreme) {
  std::vector<int16_t> a(256 * k), b(256 * k), c(128 * k);
  std::uniform_int_distribution<int> da(0, 4095), db(-(8 * kQ - 1), 8 * kQ - 1), dc(-(kQ - 1), kQ - 1);
  for (auto& x : a) x = static_cast<int16_t>(extreme ? 4095 : da(g));
  for (auto& x : b) x = static_cast<int16_t>(extreme ? 8 * kQ - 1 : db(g));
  // The cache is filled independently of b, because the sum uses it as a plain operand; no
  // relation between the two is needed for the comparison.
  for (auto& x : c) x = static_cast<int16_t>(extreme ? kQ - 1 : dc(g));
  Poly16 r;
  fn(r.c, a.data(), b.data(), c.data());
  for (int i = 0; i < 128; i++) {
    int32_t even = 0, odd = 0;
    for (int m = 0; m < k; m++) {
      const int32_t a0 = a[256 * m + 2 * i], a1 = a[256 * m + 2 * i + 1];
      const int32_t b0 = b[256 * m + 2 * i], b1 = b[256 * m + 2 * i + 1];
      // The cache entry stands in for b1 times the pair's root, so the even part needs no extra
      // multiplication. The largest sum, in the odd part at k = 4, is 8 * 4095 * 26631 =
      // 872431560, which fits in int32_t.
      even += a0 * b0 + a1 * c[128 * m + i];
      odd += a0 * b1 + a1 * b0;
    }
    // The whole sum is reduced once; reducing term by term could yield a different representative
    // and break the exact comparison.
    ASSERT_EQ(r.c[2 * i], montgomery_reduce(even)) << "k " << k << " pair " << i;
    ASSERT_EQ(r.c[2 * i + 1], montgomery_reduce(odd)) << "k " << k << " pair " << i;
  }
}

TEST(MlkemNeonBasemul, IdenticalToScalarAccumulationForK2K3K4) {
  std::mt19937 g(6);
  const BasemulFn fns[3] = {mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k2,
                            mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k3,
                            mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k4};
  for (int k = 2; k <= 4; k++) {
    check_basemul(k, fns[k - 2], g, true);
    for (int t = 0; t < 20; t++) check_basemul(k, fns[k - 2], g, false);
  }
}

// SampleNTT's parse of whole 3-byte groups.
int ref_rej(int16_t* r, const uint8_t* buf, size_t len) {
  int ctr = 0;
  for (size_t pos = 0; ctr < 256 && pos + 3 <= len; pos += 3) {
    // Three bytes hold two candidates that share the middle byte. Bytes 00 1D D0 give d1 = 3328,
    // accepted, and d2 = 3329, rejected.
    const int d1 = buf[pos] | ((buf[pos + 1] & 15) << 8), d2 = (buf[pos + 1] >> 4) | (buf[pos + 2] << 4);
    if (d1 < kQ) r[ctr++] = static_cast<int16_t>(d1);
    // The count is tested again because d1 may just have filled the last slot.
    if (d2 < kQ && ctr < 256) r[ctr++] = static_cast<int16_t>(d2);
  }
  return ctr;
}

// Runs the parser on bytes placed right before an unreadable page, so that
// any read past the buffer faults.
void check_rej(const std::vector<uint8_t>& bytes, size_t parsed_len, const char* what) {
  vorn_test::GuardedBuffer gb(bytes.size());
  if (!bytes.empty()) std::memcpy(gb.data(), bytes.data(), bytes.size());
  Poly16 got, want;
  std::memset(want.c, 0, sizeof want.c);
  // The output is pre-filled with a non-zero pattern, so the zeros expected after the count must
  // be written by the kernel itself.
  std::memset(got.c, 0x55, sizeof got.c);
  const int n = mlkem_neon_rej_uniform_asm(got.c, gb.data(), static_cast<unsigned>(bytes.size()),
                                           mlkem_neon_rej_uniform_table);
  const int m = ref_rej(want.c, bytes.data(), parsed_len);
  ASSERT_EQ(n, m) << what;
  ASSERT_EQ(0, std::memcmp(got.c, want.c, sizeof got.c)) << what;  // zeros after the count
}

TEST(MlkemNeonRejUniform, RandomBuffersMatchTheScalarParse) {
  std::mt19937 g(7);
  // The lengths mix 48-byte steps with a final 24-byte group: 72 is one of each and 504 is ten
  // steps and one group. Short buffers end with fewer than 256 values, while 504 bytes offer 336
  // candidates.
  for (size_t len : {504u, 168u, 48u, 24u, 72u}) {
    for (int t = 0; t < 20; t++) {
      std::vector<uint8_t> b(len);
      for (auto& x : b) x = static_cast<uint8_t>(g());
      check_rej(b, len, "random");
    }
  }
}

TEST(MlkemNeonRejUniform, EdgeCases) {
  // Nothing accepted: count 0 and 256 zero entries.
  check_rej(std::vector<uint8_t>(504, 0xFF), 504, "all 0xFF");
  // Everything accepted: 256 values from the first 384 bytes, the rest ignored.
  std::vector<uint8_t> low(504, 0);
  // Bytes of at most 6 keep every 12-bit candidate at 1542 or less, below q; the 0xFF bytes after
  // them would be rejected anyway.
  for (size_t i = 0; i < low.size(); i++) low[i] = static_cast<uint8_t>(i < 384 ? i % 7 : 0xFF);
  check_rej(low, 504, "all below q");
  // Lengths that are not whole 24-byte groups: the tail is not parsed.
  std::mt19937 g(8);
  for (size_t len : {500u, 47u, 23u, 0u}) {
    std::vector<uint8_t> b(len);
    for (auto& x : b) x = static_cast<uint8_t>(g() | 0x80);
    // Rounding down to a multiple of 24 gives the expected parse: 500 becomes 480, 47 becomes 24,
    // and both 23 and 0 give no candidates.
    check_rej(b, len / 24 * 24, "partial group");
  }
}

// Candidates laid out so that a 48-byte step begins with `start` values
// accepted and then accepts all 32 of its own: the staging area must absorb
// the overshoot past 256, and only the first 256 values count.
TEST(MlkemNeonRejUniform, StepStartingAt250OrMoreAccepted) {
  // Adding the 32 candidates of the next step takes 224 to exactly 256, while 255 reaches 287.
  for (int start : {224, 250, 254, 255}) {
    const int rejected = 256 - start;  // among the first 256 candidates (8 steps)
    std::vector<uint8_t> b(504);
    int cand = 0;
    auto put = [&](int v) {  // appends one 12-bit candidate
      // Candidates 2n and 2n+1 share the three bytes starting at 3n; for example candidate 3 goes
      // into the high nibble of byte 4 and all of byte 5.
      const size_t byte = (cand / 2) * 3;
      if (cand % 2 == 0) {
        b[byte] = static_cast<uint8_t>(v);
        // Only one nibble of the shared byte is replaced, so the neighbouring candidate survives.
        b[byte + 1] = static_cast<uint8_t>((b[byte + 1] & 0xF0) | (v >> 8));
      } else {
        b[byte + 1] = static_cast<uint8_t>((b[byte + 1] & 0x0F) | ((v & 15) << 4));
        b[byte + 2] = static_cast<uint8_t>(v >> 4);
      }
      cand++;
    };
    // 4000 fits in 12 bits but is not below q, so it is rejected; the remaining values are reduced
    // mod q and accepted. The loop after this fills the buffer up to its 336 candidates.
    for (int i = 0; i < 256; i++) put(i < rejected ? 4000 : (i * 13) % kQ);
    while (cand < 336) put((cand * 7) % kQ);
    check_rej(b, 504, "overshoot");
  }
}

}  // namespace
