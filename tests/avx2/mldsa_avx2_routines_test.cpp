// Each ML-DSA AVX2 routine against the portable routine it replaces, on
// boundary and random inputs within the ranges the engine gives them: the
// results must be identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mldsa/poly.h"
#include "mldsa/x86_64/avx2_routines.h"
#include "vorn/platform.h"

namespace {

using vorn::mldsa::Poly;
using vorn::mldsa::Q;
namespace portable = vorn::mldsa::portable;

class MlDsaAvx2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VORN_MLDSA_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  }
  std::mt19937 g{11};
  // Constant polys at the bounds, alternating extremes, then random ones.
  std::vector<Poly> inputs(int32_t lo, int32_t hi, int random_count) {
    std::vector<Poly> v;
    for (int32_t x : {lo, hi, 0, -1, 1}) {
      if (x < lo || x > hi) continue;
      Poly p;
      for (int32_t& c : p.coeffs) c = x;
      v.push_back(p);
    }
    Poly alt;
    for (int i = 0; i < 256; i++) alt.coeffs[i] = i % 2 ? lo : hi;
    v.push_back(alt);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    for (int i = 0; i < random_count; i++) {
      Poly p;
      for (int32_t& c : p.coeffs) c = d(g);
      v.push_back(p);
    }
    return v;
  }
};

bool same(const Poly& a, const Poly& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(MlDsaAvx2, TransformsEqualPortable) {
  // Forward input below q (the engine's reduced or small vectors); inverse
  // input as the pointwise products leave it (below q in magnitude).
  for (const Poly& in : inputs(-(Q - 1), Q - 1, 300)) {
    Poly a = in, b = in;
    portable::poly_ntt(&a);
    mldsa_avx2_ntt_vec(b.coeffs);
    ASSERT_TRUE(same(a, b));
    a = in;
    b = in;
    portable::poly_invntt_tomont(&a);
    mldsa_avx2_invntt_vec(b.coeffs);
    ASSERT_TRUE(same(a, b));
  }
}

TEST_F(MlDsaAvx2, PointwiseProductsEqualPortable) {
  // Operands as the engine gives them: NTT outputs (below 9q) times
  // reduced ones; accumulations over the L of each level.
  const std::vector<Poly> a = inputs(-9 * Q, 9 * Q, 40), b = inputs(-(Q - 1), Q - 1, 40);
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    Poly r, s;
    portable::poly_pointwise_montgomery(&r, &a[i], &b[i]);
    mldsa_avx2_pointwise_vec(s.coeffs, a[i].coeffs, b[i].coeffs);
    ASSERT_TRUE(same(r, s));
  }
  vorn::mldsa::PolyVec<7> u, v;
  for (size_t t = 0; t + 7 <= a.size() && t + 7 <= b.size(); t++) {
    for (int j = 0; j < 7; j++) {
      u.vec[j] = a[t + j];
      v.vec[j] = b[t + j];
    }
    Poly r4, s4, r5, s5, r7, s7;
    portable::polyvecl_pointwise_acc_montgomery<4>(&r4, reinterpret_cast<vorn::mldsa::PolyVec<4>*>(&u),
                                                   reinterpret_cast<vorn::mldsa::PolyVec<4>*>(&v));
    mldsa_avx2_pointwise_acc_vec(s4.coeffs, u.vec[0].coeffs, v.vec[0].coeffs, 4);
    portable::polyvecl_pointwise_acc_montgomery<5>(&r5, reinterpret_cast<vorn::mldsa::PolyVec<5>*>(&u),
                                                   reinterpret_cast<vorn::mldsa::PolyVec<5>*>(&v));
    mldsa_avx2_pointwise_acc_vec(s5.coeffs, u.vec[0].coeffs, v.vec[0].coeffs, 5);
    portable::polyvecl_pointwise_acc_montgomery<7>(&r7, &u, &v);
    mldsa_avx2_pointwise_acc_vec(s7.coeffs, u.vec[0].coeffs, v.vec[0].coeffs, 7);
    ASSERT_TRUE(same(r4, s4) && same(r5, s5) && same(r7, s7)) << t;
  }
}

TEST_F(MlDsaAvx2, CaddqAndNormCheckEqualPortable) {
  for (const Poly& in : inputs(-(1 << 30), 1 << 30, 100)) {
    Poly a = in, b = in;
    portable::poly_caddq(&a);
    mldsa_avx2_caddq_vec(b.coeffs);
    ASSERT_TRUE(same(a, b));
  }
  // The norm bound at, just below and just above each coefficient's size,
  // one coefficient at a time at every position.
  for (int32_t bound : {1, 2, 78, 196, 261888 - 78, (1 << 19) - 120, Q}) {
    for (int pos = 0; pos < 256; pos += 17)
      for (int32_t x : {bound - 1, bound, -(bound - 1), -bound, bound + 1}) {
        Poly p{};
        p.coeffs[pos] = x;
        ASSERT_EQ(mldsa_avx2_chknorm_vec(p.coeffs, bound), portable::poly_chknorm(&p, bound))
            << "bound " << bound << " x " << x << " at " << pos;
      }
    for (const Poly& in : inputs(-2 * bound, 2 * bound, 20))
      ASSERT_EQ(mldsa_avx2_chknorm_vec(in.coeffs, bound), portable::poly_chknorm(&in, bound));
  }
}

}  // namespace
