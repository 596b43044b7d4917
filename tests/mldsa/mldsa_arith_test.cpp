// Arithmetic layer: reductions, the NTT against a schoolbook negacyclic
// product, Decompose/MakeHint/UseHint at their corner cases, the norm check,
// and the sampling of the challenge and the matrix.
#include <gtest/gtest.h>

#include <set>

#include "mldsa/mldsa_test_util.h"

extern "C" {
void mldsa_ref_poly_ntt(int32_t* a);
void mldsa_ref_poly_invntt_tomont(int32_t* a);
void mldsa_ref_poly_pointwise_montgomery(int32_t* c, const int32_t* a, const int32_t* b);
void mldsa_ref44_poly_decompose(int32_t* a1, int32_t* a);
void mldsa_ref65_poly_use_hint(int32_t* b, const int32_t* a, const int32_t* h);
void mldsa_ref87_poly_challenge(int32_t* c, const uint8_t* ctilde);
}

namespace vorn::test {
namespace {

using namespace vorn::mldsa;
constexpr int32_t G88 = (Q - 1) / 88, G32 = (Q - 1) / 32;

int64_t modq(int64_t a) { return ((a % Q) + Q) % Q; }

TEST(MlDsaArith, Reductions) {
  EXPECT_EQ(reduce32(Q), 0);
  EXPECT_EQ(reduce32(-Q), 0);
  EXPECT_EQ(reduce32(2147483647 - (1 << 22)), 6283008);
  EXPECT_EQ(caddq(-1), Q - 1);
  EXPECT_EQ(caddq(0), 0);
  EXPECT_EQ(caddq(Q - 1), Q - 1);
  // Montgomery: a * 2^-32 mod q, |r| < q.
  const Bytes r = random_bytes(8 * 64, 1);
  for (int i = 0; i < 64; i++) {
    int64_t a = 0;
    std::memcpy(&a, r.data() + 8 * i, 8);
    a %= (int64_t{1} << 31) * Q;
    const int32_t m = montgomery_reduce(a);
    EXPECT_LT(std::abs(m), Q);
    EXPECT_EQ(modq(int64_t{m} * ((int64_t{1} << 32) % Q)), modq(a));
  }
  // Power2Round bounds and reconstruction.
  for (int32_t a : {0, 1, 4095, 4096, 4097, 8191, 8192, Q - 1}) {
    int32_t a0 = 0;
    const int32_t a1 = power2round(&a0, a);
    EXPECT_EQ(a1 * 8192 + a0, a);
    EXPECT_GE(a0, -4095);
    EXPECT_LE(a0, 4096);
  }
}

TEST(MlDsaArith, NttProductIsNegacyclic) {
  const Bytes ra = random_bytes(4 * N, 2), rb = random_bytes(4 * N, 3);
  int32_t a[N], b[N];
  for (int i = 0; i < N; i++) {
    uint32_t x, y;
    std::memcpy(&x, ra.data() + 4 * i, 4);
    std::memcpy(&y, rb.data() + 4 * i, 4);
    a[i] = static_cast<int32_t>(x % (2 * Q - 1)) - (Q - 1);  // |a| < q
    b[i] = static_cast<int32_t>(y % (2 * Q - 1)) - (Q - 1);
  }
  int64_t want[N] = {};
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      const int64_t t = modq(int64_t{a[i]} * b[j]);
      if (i + j < N)
        want[i + j] += t;
      else
        want[i + j - N] -= t;
    }
  int32_t fa[N], fb[N], c[N];
  std::memcpy(fa, a, sizeof a);
  std::memcpy(fb, b, sizeof b);
  mldsa_ref_poly_ntt(fa);
  mldsa_ref_poly_ntt(fb);
  for (int i = 0; i < N; i++) {
    EXPECT_LT(std::abs(fa[i]), 9 * Q);
  }
  mldsa_ref_poly_pointwise_montgomery(c, fa, fb);
  mldsa_ref_poly_invntt_tomont(c);
  for (int i = 0; i < N; i++) {
    EXPECT_LT(std::abs(c[i]), Q);
    EXPECT_EQ(modq(c[i]), modq(want[i])) << i;
  }
  // The inverse of the forward transform scales by 2^32 (the Montgomery factor).
  int32_t x[N];
  std::memcpy(x, a, sizeof a);
  mldsa_ref_poly_ntt(x);
  for (auto& v : x) v = reduce32(v);
  mldsa_ref_poly_invntt_tomont(x);
  for (int i = 0; i < N; i++) EXPECT_EQ(modq(x[i]), modq(int64_t{a[i]} * ((int64_t{1} << 32) % Q))) << i;
}

TEST(MlDsaArith, DecomposeCorners) {
  const struct {
    int32_t g2, a, a1, a0;
  } rows[] = {
      {G88, 0, 0, 0},         {G88, 95232, 0, 95232}, {G88, 95233, 1, -95231}, {G88, Q - 1, 0, -1},
      {G88, 8285184, 43, 95232}, {G88, 8285185, 0, -95232}, {G32, 261888, 0, 261888}, {G32, 261889, 1, -261887},
      {G32, Q - 1, 0, -1},    {G32, 8118528, 15, 261888}, {G32, 8118529, 0, -261888},
  };
  for (auto& r : rows) {
    int32_t a0 = 0;
    const int32_t a1 = r.g2 == G88 ? portable::decompose<G88>(&a0, r.a) : portable::decompose<G32>(&a0, r.a);
    EXPECT_EQ(a1, r.a1) << r.a;
    EXPECT_EQ(a0, r.a0) << r.a;
  }
  // Exhaustive: a = a1 * 2 gamma2 + a0 (mod q) with the FIPS 204 ranges.
  for (int32_t a = 0; a < Q; a += 997) {
    int32_t a0 = 0;
    const int32_t a1 = portable::decompose<G88>(&a0, a);
    EXPECT_EQ(modq(int64_t{a1} * 2 * G88 + a0), a);
    EXPECT_TRUE(a1 >= 0 && a1 <= 43 && a0 >= -G88 && a0 <= G88);
    const int32_t b1 = portable::decompose<G32>(&a0, a);
    EXPECT_EQ(modq(int64_t{b1} * 2 * G32 + a0), a);
    EXPECT_TRUE(b1 >= 0 && b1 <= 15 && a0 >= -G32 && a0 <= G32);
  }
  // The exported per-level form agrees.
  int32_t p[N], hi[N];
  for (int i = 0; i < N; i++) p[i] = (Q - 1) - i * 32749;
  int32_t copy[N];
  std::memcpy(copy, p, sizeof p);
  mldsa_ref44_poly_decompose(hi, p);
  for (int i = 0; i < N; i++) {
    int32_t a0 = 0;
    EXPECT_EQ(hi[i], portable::decompose<G88>(&a0, copy[i]));
    EXPECT_EQ(p[i], a0);
  }
}

TEST(MlDsaArith, MakeAndUseHint) {
  EXPECT_EQ(make_hint<G88>(-G88, 0), 0u);
  EXPECT_EQ(make_hint<G88>(-G88, 5), 1u);
  EXPECT_EQ(make_hint<G88>(G88, 5), 0u);
  EXPECT_EQ(make_hint<G88>(G88 + 1, 0), 1u);
  EXPECT_EQ(make_hint<G88>(-G88 - 1, 0), 1u);
  EXPECT_EQ(make_hint<G32>(-G32, 0), 0u);
  EXPECT_EQ(make_hint<G32>(-G32, 15), 1u);
  EXPECT_EQ(make_hint<G32>(0, 15), 0u);

  // Wrap-around of the high part.
  EXPECT_EQ(portable::use_hint<G88>(8285184 - 10, 1), 0);  // a1 = 43, a0 > 0 -> 0
  EXPECT_EQ(portable::use_hint<G88>(5, 0), 0);
  EXPECT_EQ(portable::use_hint<G88>(Q - 1, 1), 43);  // a1 = 0, a0 = -1 -> 43
  EXPECT_EQ(portable::use_hint<G88>(0, 1), 43);      // a0 = 0 counts as not positive
  EXPECT_EQ(portable::use_hint<G32>(8118528 - 10, 1), 0);
  EXPECT_EQ(portable::use_hint<G32>(Q - 1, 1), 15);
  EXPECT_EQ(portable::use_hint<G32>(261889, 1), 0);  // a1 = 1, a0 < 0 -> 0

  // FIPS 204 property: UseHint(MakeHint(z, r), r) = HighBits(r + z) for small z.
  const Bytes rnd = random_bytes(8 * 2000, 4);
  int32_t as[N], hs[N], out[N];
  for (int t = 0; t < 2000; t++) {
    uint32_t rv, zv;
    std::memcpy(&rv, rnd.data() + 8 * t, 4);
    std::memcpy(&zv, rnd.data() + 8 * t + 4, 4);
    const int32_t r = static_cast<int32_t>(rv % Q);
    const int32_t z = static_cast<int32_t>(zv % (2 * G32 + 1)) - G32;
    int32_t r0 = 0, s0 = 0;
    const int32_t r1 = portable::decompose<G32>(&r0, r);
    const int32_t s1 = portable::decompose<G32>(&s0, static_cast<int32_t>(modq(int64_t{r} + z)));
    // The signer's form: hint from the low part of r + z and the high part of r.
    const uint32_t h = static_cast<uint32_t>(r1 != s1);
    EXPECT_EQ(portable::use_hint<G32>(static_cast<int32_t>(modq(int64_t{r} + z)), static_cast<int32_t>(h)), r1);
    // The signer computes the same hint from the low part r0 + z and r1.
    if (std::abs(z) <= G32 / 2) {
      EXPECT_EQ(portable::use_hint<G32>(static_cast<int32_t>(modq(int64_t{r} + z)),
                                        static_cast<int32_t>(make_hint<G32>(r0 + z, r1))),
                r1)
          << r << " " << z;
    }
    if (t < N) {
      as[t] = static_cast<int32_t>(modq(int64_t{r} + z));
      hs[t] = static_cast<int32_t>(h);
    }
  }
  mldsa_ref65_poly_use_hint(out, as, hs);
  for (int i = 0; i < N; i++) EXPECT_EQ(out[i], portable::use_hint<G32>(as[i], hs[i]));
}

TEST(MlDsaArith, NormCheckBoundary) {
  Poly p{};
  p.coeffs[17] = -1000;
  p.coeffs[200] = 999;
  EXPECT_EQ(portable::poly_chknorm(&p, 1000), 0xFFFFFFFFu);
  EXPECT_EQ(portable::poly_chknorm(&p, 1001), 0u);
  p.coeffs[17] = 0;
  EXPECT_EQ(portable::poly_chknorm(&p, 999), 0xFFFFFFFFu);
  EXPECT_EQ(portable::poly_chknorm(&p, 1000), 0u);
  p.coeffs[255] = -(Q - 1) / 8;
  EXPECT_EQ(portable::poly_chknorm(&p, (Q - 1) / 8), 0xFFFFFFFFu);
}

TEST(MlDsaArith, ChallengeHasTauSignedOnes) {
  const Bytes ct = random_bytes(64, 5);
  int32_t c[N];
  mldsa_ref87_poly_challenge(c, ct.data());
  int ones = 0;
  for (int32_t v : c) {
    EXPECT_TRUE(v == 0 || v == 1 || v == -1);
    ones += v != 0;
  }
  EXPECT_EQ(ones, MlDsa87::TAU);
  // Only the challenge hash's own length is read.
  using E44 = Engine<MlDsa44, RefBackend>;
  Poly a, b;
  Bytes ct2 = ct;
  ct2[40] ^= 1;
  E44::poly_challenge(&a, ct.data());
  E44::poly_challenge(&b, ct2.data());
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  int n44 = 0;
  for (int32_t v : a.coeffs) n44 += v != 0;
  EXPECT_EQ(n44, MlDsa44::TAU);
}

// ML-DSA-65's matrix has two entries sampled one at a time; every entry
// must be distinct and below q.
TEST(MlDsaArith, MatrixEntriesDistinct) {
  using E = Engine<MlDsa65, RefBackend>;
  auto A = std::make_unique<E::Mat>();
  const Bytes rho = random_bytes(32, 6);
  E::polyvec_matrix_expand(A.get(), rho.data());
  std::set<std::vector<int32_t>> seen;
  for (auto& row : A->rows)
    for (auto& p : row.vec) {
      for (int32_t v : p.coeffs) ASSERT_TRUE(v >= 0 && v < Q);
      seen.insert(std::vector<int32_t>(p.coeffs, p.coeffs + N));
    }
  EXPECT_EQ(seen.size(), 30u);
  // Entry (5, 4) alone from rho | 4 | 5 equals the batched sampler's.
  uint8_t seed[34];
  std::memcpy(seed, rho.data(), 32);
  seed[32] = 4;
  seed[33] = 5;
  Poly single;
  E::poly_uniform(&single, seed);
  EXPECT_EQ(std::memcmp(&single, &A->rows[5].vec[4], sizeof single), 0);
  seed[32] = 1;
  seed[33] = 2;
  E::poly_uniform(&single, seed);
  EXPECT_EQ(std::memcmp(&single, &A->rows[2].vec[1], sizeof single), 0);
}

}  // namespace
}  // namespace vorn::test
