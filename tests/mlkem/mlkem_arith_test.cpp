// The arithmetic layer at its bounds: reductions, transforms, the cached
// base multiplication, compression, encodings, the samplers. References are
// written from the FIPS 203 definitions with exact integer arithmetic;
// SHAKE comes from OpenSSL.
#include <gtest/gtest.h>

#include <cstring>

#include "mlkem/mlkem_test_util.h"

namespace vorn::test {
namespace {

constexpr int kQ = 3329;

int canon(long x) { return static_cast<int>(((x % kQ) + kQ) % kQ); }

// 2^-16 mod q
constexpr long kRinv = 169;
static_assert((65536L * kRinv) % kQ == 1);

mlk_poly poly_from(const std::vector<int>& v) {
  mlk_poly p{};
  for (int i = 0; i < 256; i++) p.coeffs[i] = static_cast<int16_t>(v[i % v.size()]);
  return p;
}

mlk_poly random_poly(uint64_t seed, int lo, int hi) {
  Bytes r = random_bytes(512, seed);
  mlk_poly p{};
  for (int i = 0; i < 256; i++) {
    const uint32_t x = static_cast<uint32_t>(r[2 * i] | r[2 * i + 1] << 8);
    p.coeffs[i] = static_cast<int16_t>(lo + static_cast<int>(x % static_cast<uint32_t>(hi - lo + 1)));
  }
  return p;
}

// ByteEncode_d / ByteDecode_d bit by bit, as FIPS 203 writes them.
Bytes byte_encode(const std::vector<int>& f, int d) {
  Bytes b(f.size() * d / 8, 0);
  for (size_t i = 0; i < f.size(); i++)
    for (int j = 0; j < d; j++)
      if ((f[i] >> j) & 1) b[(i * d + j) / 8] |= static_cast<uint8_t>(1u << ((i * d + j) % 8));
  return b;
}
std::vector<int> byte_decode(const uint8_t* b, size_t n, int d) {
  std::vector<int> f(n, 0);
  for (size_t i = 0; i < n; i++)
    for (int j = 0; j < d; j++) f[i] |= ((b[(i * d + j) / 8] >> ((i * d + j) % 8)) & 1) << j;
  return f;
}

// round(2^d u / q) mod 2^d and round(q y / 2^d), exactly.
int compress_ref(int u, int d) { return static_cast<int>((((static_cast<long>(u) << (d + 1)) + kQ) / (2 * kQ)) % (1L << d)); }
int decompress_ref(int y, int d) { return static_cast<int>((2L * kQ * y + (1L << d)) / (1L << (d + 1))); }

TEST(MlKemArith, ReduceAndTomontOverEvery16BitValue) {
  for (int base = -32768; base < 32768; base += 256) {
    mlk_poly p{}, m{};
    for (int i = 0; i < 256; i++) p.coeffs[i] = m.coeffs[i] = static_cast<int16_t>(base + i);
    mlkem_ref_poly_reduce(&p);
    mlkem_ref_poly_tomont(&m);
    for (int i = 0; i < 256; i++) {
      const int x = base + i;
      ASSERT_EQ(p.coeffs[i], canon(x)) << x;
      ASSERT_LT(std::abs(m.coeffs[i]), kQ) << x;
      ASSERT_EQ(canon(m.coeffs[i]), canon(65536L * x)) << x;
    }
  }
  // The named edge values.
  mlk_poly p = poly_from({-32768, -1, 0, 3328, 3329, 32767});
  mlkem_ref_poly_reduce(&p);
  const int want[] = {canon(-32768), 3328, 0, 3328, 0, canon(32767)};
  for (int i = 0; i < 6; i++) EXPECT_EQ(p.coeffs[i], want[i]);
}

TEST(MlKemArith, NttRoundTripAndBounds) {
  const std::vector<mlk_poly> inputs = {poly_from({kQ - 1}), poly_from({-(kQ - 1)}), poly_from({kQ - 1, -(kQ - 1)}),
                                        random_poly(1, -(kQ - 1), kQ - 1), random_poly(2, 0, kQ - 1)};
  for (const mlk_poly& in : inputs) {
    mlk_poly p = in;
    mlkem_ref_poly_ntt(&p);
    for (int16_t c : p.coeffs) ASSERT_LT(std::abs(c), 8 * kQ);
    mlkem_ref_poly_invntt_tomont(&p);
    for (int i = 0; i < 256; i++) {
      ASSERT_LT(std::abs(p.coeffs[i]), kQ);
      ASSERT_EQ(canon(p.coeffs[i]), canon(65536L * in.coeffs[i])) << i;
    }
  }
  // The inverse transform accepts any 16-bit input.
  for (const mlk_poly& in : {poly_from({32767}), poly_from({-32768}), poly_from({32767, -32768}),
                             random_poly(3, -32768, 32767)}) {
    mlk_poly p = in;
    mlkem_ref_poly_invntt_tomont(&p);
    for (int16_t c : p.coeffs) ASSERT_LT(std::abs(c), kQ);
  }
}

// Products in the transformed domain equal products in Z_q[X]/(X^256 + 1).
TEST(MlKemArith, BasemulMatchesNegacyclicProduct) {
  for (int round = 0; round < 4; round++) {
    mlk_poly x[2], y[2], xh[2], yh[2];
    mlk_poly_mulcache yc[2];
    for (int m = 0; m < 2; m++) {
      x[m] = random_poly(10 + 4 * round + m, 0, kQ - 1);
      y[m] = random_poly(20 + 4 * round + m, -(kQ - 1), kQ - 1);
      xh[m] = x[m];
      yh[m] = y[m];
    }
    mlkem_ref512_polyvec_ntt(xh);
    mlkem_ref512_polyvec_reduce(xh);  // first operand canonical, as from the sampler
    mlkem_ref512_polyvec_ntt(yh);
    mlkem_ref512_polyvec_mulcache_compute(yc, yh);
    mlk_poly r;
    mlkem_ref512_polyvec_basemul_acc_montgomery_cached(&r, xh, yh, yc);
    mlkem_ref_poly_invntt_tomont(&r);  // cancels the 2^-16 of the base multiplication
    std::vector<long> want(256, 0);
    for (int m = 0; m < 2; m++)
      for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) {
          const long t = static_cast<long>(x[m].coeffs[i]) * y[m].coeffs[j];
          if (i + j < 256) want[i + j] += t; else want[i + j - 256] -= t;
        }
    for (int i = 0; i < 256; i++) ASSERT_EQ(canon(r.coeffs[i]), canon(want[i])) << "round " << round << " i " << i;
  }
}

// The accumulation contract at its extremes: a = 4095, |b| < 8q, |cache|
// < q, four terms (level 1024): still exact and inside 16 bits.
TEST(MlKemArith, BasemulAccumulatesFourExtremeTermsExactly) {
  for (int sign : {1, -1}) {
    mlk_poly a[4], b[4], r;
    mlk_poly_mulcache c[4];
    for (int m = 0; m < 4; m++) {
      a[m] = poly_from({4095});
      b[m] = poly_from({sign * (8 * kQ - 1)});
      for (auto& v : c[m].coeffs) v = static_cast<int16_t>(sign * (kQ - 1));
    }
    mlkem_ref1024_polyvec_basemul_acc_montgomery_cached(&r, a, b, c);
    const long even = 4 * (4095L * sign * (8 * kQ - 1) + 4095L * sign * (kQ - 1));
    const long odd = 4 * 2 * 4095L * sign * (8 * kQ - 1);
    for (int i = 0; i < 128; i++) {
      ASSERT_EQ(canon(r.coeffs[2 * i]), canon(canon(even) * kRinv));
      ASSERT_EQ(canon(r.coeffs[2 * i + 1]), canon(canon(odd) * kRinv));
    }
  }
}

TEST(MlKemArith, MulcacheIsOddCoefficientTimesGamma) {
  mlk_poly b = random_poly(5, -32768, 32767);
  mlk_poly_mulcache x;
  mlkem_ref_poly_mulcache_compute(&x, &b);
  // gamma_j = 17^(2 BitRev7(j) + 1), and the cache stays in Montgomery
  // balance: x_j = b[2j+1] * gamma_j (the zeta table carries 2^16).
  auto bitrev7 = [](int i) { int r = 0; for (int k = 0; k < 7; k++) r |= ((i >> k) & 1) << (6 - k); return r; };
  for (int j = 0; j < 128; j++) {
    long g = 1;
    for (int e = 0; e < 2 * bitrev7(j) + 1; e++) g = g * 17 % kQ;
    ASSERT_LT(std::abs(x.coeffs[j]), kQ);
    ASSERT_EQ(canon(x.coeffs[j]), canon(b.coeffs[2 * j + 1] * g)) << j;
  }
}

TEST(MlKemArith, CompressionIsExactForEveryCoefficient) {
  struct Width {
    int d;
    void (*compress)(uint8_t*, const mlk_poly*);
    void (*decompress)(mlk_poly*, const uint8_t*);
  };
  const Width widths[] = {{4, mlkem_ref_poly_compress_d4, mlkem_ref_poly_decompress_d4},
                          {5, mlkem_ref_poly_compress_d5, mlkem_ref_poly_decompress_d5},
                          {10, mlkem_ref_poly_compress_d10, mlkem_ref_poly_decompress_d10},
                          {11, mlkem_ref_poly_compress_d11, mlkem_ref_poly_decompress_d11}};
  for (const Width& w : widths) {
    SCOPED_TRACE("d = " + std::to_string(w.d));
    for (int base = 0; base < kQ; base += 256) {
      std::vector<int> u(256);
      for (int i = 0; i < 256; i++) u[i] = (base + i) % kQ;  // last block wraps to 0..
      mlk_poly p = poly_from(u);
      Bytes out(32 * w.d);
      w.compress(out.data(), &p);
      std::vector<int> want(256);
      for (int i = 0; i < 256; i++) want[i] = compress_ref(u[i], w.d);
      ASSERT_EQ(out, byte_encode(want, w.d)) << "block " << base;
    }
    for (int base = 0; base < (1 << w.d); base += 256) {
      std::vector<int> y(256);
      for (int i = 0; i < 256; i++) y[i] = (base + i) % (1 << w.d);
      Bytes in = byte_encode(y, w.d);
      mlk_poly p;
      w.decompress(&p, in.data());
      for (int i = 0; i < 256; i++) ASSERT_EQ(p.coeffs[i], decompress_ref(y[i], w.d)) << y[i];
    }
  }
}

TEST(MlKemArith, MessageBits) {
  // Exhaustive Compress_1, with the four threshold values spelled out.
  for (int base = 0; base < kQ; base += 256) {
    std::vector<int> u(256);
    for (int i = 0; i < 256; i++) u[i] = (base + i) % kQ;
    mlk_poly p = poly_from(u);
    uint8_t msg[32];
    mlkem_ref_poly_tomsg(msg, &p);
    for (int i = 0; i < 256; i++) ASSERT_EQ((msg[i / 8] >> (i % 8)) & 1, compress_ref(u[i], 1)) << u[i];
  }
  mlk_poly p = poly_from({832, 833, 2496, 2497, 0, 1664, 1665, 3328});
  uint8_t msg[32];
  mlkem_ref_poly_tomsg(msg, &p);
  EXPECT_EQ(msg[0], 0b01100110);

  const Bytes m = random_bytes(32, 77);
  mlk_poly q;
  mlkem_ref_poly_frommsg(&q, m.data());
  for (int i = 0; i < 256; i++) ASSERT_EQ(q.coeffs[i], ((m[i / 8] >> (i % 8)) & 1) ? 1665 : 0);
  uint8_t back[32];
  mlkem_ref_poly_tomsg(back, &q);
  EXPECT_EQ(Bytes(back, back + 32), m);
}

TEST(MlKemArith, TwelveBitEncoding) {
  Bytes ff(384, 0xFF);
  mlk_poly p;
  mlkem_ref_poly_frombytes(&p, ff.data());
  for (int16_t c : p.coeffs) ASSERT_EQ(c, 4095);

  mlk_poly r = random_poly(8, 0, kQ - 1);
  r.coeffs[0] = 0;
  r.coeffs[1] = kQ - 1;
  Bytes out(384);
  mlkem_ref_poly_tobytes(out.data(), &r);
  std::vector<int> v(r.coeffs, r.coeffs + 256);
  EXPECT_EQ(out, byte_encode(v, 12));
  mlk_poly back;
  mlkem_ref_poly_frombytes(&back, out.data());
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  EXPECT_EQ(byte_decode(ff.data(), 256, 12), std::vector<int>(256, 4095));
}

// SamplePolyCBD_eta from its definition: bit sums of the PRF output.
std::vector<int> cbd_ref(const Bytes& b, int eta) {
  auto bit = [&](size_t i) { return (b[i / 8] >> (i % 8)) & 1; };
  std::vector<int> f(256);
  for (size_t i = 0; i < 256; i++) {
    int x = 0, y = 0;
    for (int j = 0; j < eta; j++) {
      x += bit(2 * i * eta + j);
      y += bit(2 * i * eta + eta + j);
    }
    f[i] = x - y;
  }
  return f;
}

std::vector<int> coeffs(const mlk_poly& p) { return std::vector<int>(p.coeffs, p.coeffs + 256); }

TEST(MlKemArith, CenteredBinomialNoise) {
  for (uint64_t s : {0ull, 1ull, 2ull}) {
    Bytes b = s == 0 ? Bytes(192, 0xFF) : random_bytes(192, s);
    mlk_poly p2, p3;
    mlkem_ref_poly_cbd2(&p2, b.data());
    mlkem_ref_poly_cbd3(&p3, b.data());
    EXPECT_EQ(coeffs(p2), cbd_ref(Bytes(b.begin(), b.begin() + 128), 2));
    EXPECT_EQ(coeffs(p3), cbd_ref(b, 3));
  }
  // Extremes: bits 1 then 0 give +eta, bits 0 then 1 give -eta.
  Bytes plus2(128, 0x33), minus3(192, 0);
  for (size_t i = 0; i < 192 * 8; i++)
    if ((i % 6) >= 3) minus3[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  mlk_poly p;
  mlkem_ref_poly_cbd2(&p, plus2.data());
  EXPECT_EQ(coeffs(p), std::vector<int>(256, 2));
  mlkem_ref_poly_cbd3(&p, minus3.data());
  EXPECT_EQ(coeffs(p), std::vector<int>(256, -3));
}

std::vector<int> noise_ref(const Bytes& seed, uint8_t nonce, int eta) {
  Bytes in = seed;
  in.push_back(nonce);
  return cbd_ref(ossl_shake("SHAKE256", in, 64 * static_cast<size_t>(eta)), eta);
}

TEST(MlKemArith, NoiseBatches) {
  const Bytes seed = random_bytes(32, 99);
  // Level 768: the fourth output may be absent and is then left alone.
  mlk_poly r[4], t[4];
  mlkem_ref768_poly_getnoise_eta1_4x(&r[0], &r[1], &r[2], &r[3], seed.data(), 3, 4, 5, 6);
  std::memset(&t[3], 0x7B, sizeof t[3]);
  const mlk_poly sentinel = t[3];
  mlkem_ref768_poly_getnoise_eta1_4x(&t[0], &t[1], &t[2], nullptr, seed.data(), 3, 4, 5, 255);
  for (int i = 0; i < 4; i++) EXPECT_EQ(coeffs(r[i]), noise_ref(seed, static_cast<uint8_t>(3 + i), 2)) << i;
  for (int i = 0; i < 3; i++) EXPECT_EQ(coeffs(t[i]), coeffs(r[i]));
  EXPECT_EQ(std::memcmp(&t[3], &sentinel, sizeof sentinel), 0);

  // Level 512: eta1 = 3 for the first two, eta2 = 2 for the others.
  mlkem_ref512_poly_getnoise_eta1122_4x(&r[0], &r[1], &r[2], &r[3], seed.data(), 0, 1, 2, 3);
  const int etas[] = {3, 3, 2, 2};
  for (int i = 0; i < 4; i++) EXPECT_EQ(coeffs(r[i]), noise_ref(seed, static_cast<uint8_t>(i), etas[i])) << i;
  mlkem_ref512_poly_getnoise_eta1_4x(&r[0], &r[1], &r[2], &r[3], seed.data(), 10, 11, 12, 13);
  for (int i = 0; i < 4; i++) EXPECT_EQ(coeffs(r[i]), noise_ref(seed, static_cast<uint8_t>(10 + i), 3)) << i;
  mlkem_ref512_poly_getnoise_eta2(&r[0], seed.data(), 4);
  EXPECT_EQ(coeffs(r[0]), noise_ref(seed, 4, 2));
  mlkem_ref1024_poly_getnoise_eta2(&r[0], seed.data(), 8);
  EXPECT_EQ(coeffs(r[0]), noise_ref(seed, 8, 2));
}

// ---- uniform sampling ----

// SampleNTT with plenty of SHAKE128 output; also reports how many values
// the first three blocks (504 bytes) yield.
std::vector<int> sample_ntt_ref(const Bytes& seed34, int* first_blocks_yield = nullptr) {
  const Bytes buf = ossl_shake("SHAKE128", seed34, 168 * 12);
  std::vector<int> out;
  int yield504 = 0;  // every acceptance in the first 504 bytes, not only the first 256
  for (size_t pos = 0; pos + 3 <= buf.size(); pos += 3) {
    const int d1 = buf[pos] | (buf[pos + 1] & 15) << 8, d2 = buf[pos + 1] >> 4 | buf[pos + 2] << 4;
    for (int d : {d1, d2}) {
      if (d < kQ && pos < 504) yield504++;
      if (d < kQ && out.size() < 256) out.push_back(d);
    }
  }
  if (first_blocks_yield) *first_blocks_yield = yield504;
  EXPECT_EQ(out.size(), 256u);
  return out;
}

Bytes rej_seed(const Bytes& rho, int a, int b) {
  Bytes s = rho;
  s.push_back(static_cast<uint8_t>(a));
  s.push_back(static_cast<uint8_t>(b));
  return s;
}

// A seed whose first 504 bytes of SHAKE128 output hold fewer than 256
// acceptable values, so the sampler must squeeze further blocks. About one
// seed in a hundred qualifies; the search is deterministic.
Bytes find_short_seed(uint64_t start) {
  for (uint64_t s = start; s < start + 5000; s++) {
    Bytes seed = random_bytes(34, s);
    int yield = 0;
    sample_ntt_ref(seed, &yield);
    if (yield < 256) return seed;
  }
  ADD_FAILURE() << "no seed needing an extra block found";
  return random_bytes(34, start);
}

TEST(MlKemArith, RejectionSamplerSqueezesExtraBlocksWhenNeeded) {
  const Bytes short_seed = find_short_seed(1);
  const Bytes plain_seed = random_bytes(34, 123456);
  int yield = 0;
  sample_ntt_ref(plain_seed, &yield);
  ASSERT_GE(yield, 256);
  for (const Bytes& seed : {short_seed, plain_seed}) {
    mlk_poly p;
    mlkem_ref_poly_rej_uniform(&p, seed.data());
    EXPECT_EQ(coeffs(p), sample_ntt_ref(seed));
  }
  // Four-way: the short seed in every lane position, plain seeds elsewhere;
  // each lane equals the single sampler.
  for (int lane = 0; lane < 4; lane++) {
    SCOPED_TRACE("short seed in lane " + std::to_string(lane));
    Bytes block(256, 0);
    Bytes seeds[4];
    for (int i = 0; i < 4; i++) {
      seeds[i] = i == lane ? short_seed : random_bytes(34, 200 + i);
      std::memcpy(block.data() + 64 * i, seeds[i].data(), 34);
    }
    mlk_poly r[4];
    mlkem_ref_poly_rej_uniform_x4(&r[0], &r[1], &r[2], &r[3], block.data());
    for (int i = 0; i < 4; i++) EXPECT_EQ(coeffs(r[i]), sample_ntt_ref(seeds[i])) << i;
  }
}

// The whole matrix at every level, plain and transposed, for a rho where
// at least one entry needs an extra block.
TEST(MlKemArith, MatrixEntriesFollowTheirIndices) {
  struct Level {
    int k;
    void (*gen)(mlk_poly*, const uint8_t*, int);
  };
  const Level levels[] = {{2, mlkem_ref512_gen_matrix}, {3, mlkem_ref768_gen_matrix}, {4, mlkem_ref1024_gen_matrix}};
  for (const Level& L : levels) {
    SCOPED_TRACE("k = " + std::to_string(L.k));
    // Find rho with a short entry.
    Bytes rho;
    for (uint64_t s = 0; s < 3000 && rho.empty(); s++) {
      Bytes cand = random_bytes(32, 900000 + s);
      for (int e = 0; e < L.k * L.k && rho.empty(); e++) {
        int yield = 0;
        sample_ntt_ref(rej_seed(cand, e % L.k, e / L.k), &yield);
        if (yield < 256) rho = cand;
      }
    }
    ASSERT_FALSE(rho.empty());
    for (int transposed : {0, 1}) {
      std::vector<mlk_poly> a(L.k * L.k);
      L.gen(a.data(), rho.data(), transposed);
      for (int i = 0; i < L.k; i++)
        for (int j = 0; j < L.k; j++) {
          // A[i][j] from rho || j || i; the transpose swaps the indices.
          const Bytes seed = transposed ? rej_seed(rho, i, j) : rej_seed(rho, j, i);
          EXPECT_EQ(coeffs(a[L.k * i + j]), sample_ntt_ref(seed)) << i << "," << j << " t=" << transposed;
        }
    }
  }
}

}  // namespace
}  // namespace vorn::test
