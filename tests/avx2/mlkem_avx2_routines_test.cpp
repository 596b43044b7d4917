// Each ML-KEM AVX2 routine against the portable routine it replaces, on
// boundary and random inputs (exhaustively where the input is one value per
// coefficient: compression, decompression, Compress_1): the results must be identical (same 16-bit
// arithmetic per lane), not merely congruent, which also keeps the engine's
// bounds. The rejection parser is run on guarded buffers so that a read
// past the end faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mlkem/encode.h"
#include "mlkem/mlkem.h"
#include "mlkem/x86_64/avx2_routines.h"
#include "mlkem/x86_64/mlkem_avx2.h"
#include "neon/neon_test_util.h"
#include "vorn/platform.h"

namespace {

constexpr int kQ = 3329;

class Avx2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VORN_KEM_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  }
  std::mt19937 g{7};
  int16_t uniform(int lo, int hi) { return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(g)); }
  mlk_poly random_poly(int lo, int hi) {
    mlk_poly p;
    for (int16_t& c : p.coeffs) c = uniform(lo, hi);
    return p;
  }
  // Constant polys at the bounds, then random ones.
  std::vector<mlk_poly> inputs(int lo, int hi, int random_count) {
    std::vector<mlk_poly> v;
    for (int x : {lo, hi, 0, -1, 1}) {
      if (x < lo || x > hi) continue;
      mlk_poly p;
      for (int16_t& c : p.coeffs) c = static_cast<int16_t>(x);
      v.push_back(p);
    }
    mlk_poly alt;  // alternating extremes
    for (int i = 0; i < 256; i++) alt.coeffs[i] = static_cast<int16_t>(i % 2 ? lo : hi);
    v.push_back(alt);
    for (int i = 0; i < random_count; i++) v.push_back(random_poly(lo, hi));
    return v;
  }
};

bool same(const mlk_poly& a, const mlk_poly& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// In-place routines: (name, input range, portable, avx2).
struct InPlace {
  const char* name;
  int lo, hi;
  void (*ref)(mlk_poly*);
  void (*vec)(mlk_poly*);
};

TEST_F(Avx2, InPlaceRoutinesEqualPortable) {
  const InPlace table[] = {
      {"ntt", -(kQ - 1), kQ - 1, mlkem_ref_poly_ntt, mlkem_avx2_poly_ntt},
      {"invntt_tomont", -32768, 32767, mlkem_ref_poly_invntt_tomont, mlkem_avx2_poly_invntt_tomont},
      {"reduce", -32768, 32767, mlkem_ref_poly_reduce, mlkem_avx2_poly_reduce},
      {"tomont", -32768, 32767, mlkem_ref_poly_tomont, mlkem_avx2_poly_tomont},
  };
  for (const InPlace& r : table) {
    SCOPED_TRACE(r.name);
    for (const mlk_poly& in : inputs(r.lo, r.hi, 300)) {
      mlk_poly a = in, b = in;
      r.ref(&a);
      r.vec(&b);
      ASSERT_TRUE(same(a, b));
    }
  }
}

TEST_F(Avx2, ReduceAndTomontOverEvery16BitValue) {
  for (int base = -32768; base < 32768; base += 256) {
    mlk_poly a, b, c, d;
    for (int i = 0; i < 256; i++) a.coeffs[i] = static_cast<int16_t>(base + i);
    b = c = d = a;
    mlkem_ref_poly_reduce(&a);
    mlkem_avx2_poly_reduce(&b);
    ASSERT_TRUE(same(a, b)) << base;
    mlkem_ref_poly_tomont(&c);
    mlkem_avx2_poly_tomont(&d);
    ASSERT_TRUE(same(c, d)) << base;
  }
}

TEST_F(Avx2, EncodingAndMulcacheEqualPortable) {
  for (const mlk_poly& in : inputs(0, kQ - 1, 100)) {
    uint8_t a[384], b[384];
    mlkem_ref_poly_tobytes(a, &in);
    mlkem_avx2_poly_tobytes(b, &in);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0);
  }
  for (const mlk_poly& in : inputs(-32768, 32767, 200)) {
    mlk_poly_mulcache a, b;
    mlkem_ref_poly_mulcache_compute(&a, &in);
    mlkem_avx2_poly_mulcache_compute(&b, &in);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
}

// The accumulated base multiplication at its operand limits (first operand
// below 4096 in magnitude, second below 8q, cache below q) for each k.
TEST_F(Avx2, BasemulEqualsPortableForEachK) {
  using Fn = void (*)(mlk_poly*, const mlk_poly*, const mlk_poly*, const mlk_poly_mulcache*);
  const struct {
    int k;
    Fn ref, vec;
  } levels[] = {{2, mlkem_ref512_polyvec_basemul_acc_montgomery_cached, mlkem_avx2512_polyvec_basemul_acc_montgomery_cached},
                {3, mlkem_ref768_polyvec_basemul_acc_montgomery_cached, mlkem_avx2768_polyvec_basemul_acc_montgomery_cached},
                {4, mlkem_ref1024_polyvec_basemul_acc_montgomery_cached,
                 mlkem_avx21024_polyvec_basemul_acc_montgomery_cached}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.k);
    for (int t = 0; t < 200; t++) {
      mlk_poly a[4], b[4];
      mlk_poly_mulcache c[4];
      for (int m = 0; m < 4; m++) {
        const bool extreme = t < 4;
        for (int i = 0; i < 256; i++) {
          a[m].coeffs[i] = extreme ? static_cast<int16_t>(t % 2 ? 4095 : -4095) : uniform(-4095, 4095);
          b[m].coeffs[i] = extreme ? static_cast<int16_t>(t / 2 % 2 ? 8 * kQ - 1 : -(8 * kQ - 1))
                                   : uniform(-(8 * kQ - 1), 8 * kQ - 1);
          if (i < 128) c[m].coeffs[i] = extreme ? static_cast<int16_t>(kQ - 1) : uniform(-(kQ - 1), kQ - 1);
        }
      }
      mlk_poly r, s;
      l.ref(&r, a, b, c);
      l.vec(&s, a, b, c);
      ASSERT_TRUE(same(r, s)) << "case " << t;
    }
  }
}

// The vector parser alone: it must leave exactly the values the FIPS 203
// parse of the bytes it consumed accepts, after those already present, and
// go as far as it may (32 bytes left, at most 240 values before a step).
TEST_F(Avx2, RejectionParserKeepsTheFirstAcceptedValuesInOrder) {
  struct Case {
    const char* name;
    size_t len;
    unsigned start;
    int fill;  // -1 random, else the byte value
  };
  const Case cases[] = {
      {"all 0xFF: nothing accepted", 504, 0, 0xFF},
      {"all zero: every value accepted", 504, 0, 0x00},
      {"random, first parse", 504, 0, -1},
      {"random, one block after a partial poly", 168, 200, -1},
      {"random, count near the end", 168, 241, -1},
      {"random, short tail", 31, 0, -1},
      {"random, length not a multiple of 24", 500, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int rep = 0; rep < (c.fill < 0 ? 200 : 1); rep++) {
      vorn_test::GuardedBuffer buf(c.len);
      for (size_t i = 0; i < c.len; i++)
        buf.data()[i] = static_cast<uint8_t>(c.fill < 0 ? g() : static_cast<unsigned>(c.fill));
      // Some inputs rich in rejected values, so groups are partly accepted.
      if (c.fill < 0 && rep % 2)
        for (size_t i = 0; i + 1 < c.len; i += 3)
          if (g() % 2) buf.data()[i + 1] |= 0xF0;
      alignas(32) int16_t a[256], b[256];
      for (int i = 0; i < 256; i++) a[i] = b[i] = static_cast<int16_t>(i);
      size_t used = 0;
      const unsigned ctr_vec = mlkem_avx2_rej_uniform_vec(b, c.start, buf.data(), c.len, &used);
      ASSERT_EQ(used % 24, 0u);
      ASSERT_LE(used, c.len);
      // Values the portable loop accepts from the same bytes.
      std::vector<int16_t> accepted;
      for (size_t p = 0; p + 3 <= used; p += 3) {
        const int d1 = buf.data()[p] | ((buf.data()[p + 1] & 15) << 8);
        const int d2 = (buf.data()[p + 1] >> 4) | (buf.data()[p + 2] << 4);
        if (d1 < kQ) accepted.push_back(static_cast<int16_t>(d1));
        if (d2 < kQ) accepted.push_back(static_cast<int16_t>(d2));
      }
      ASSERT_EQ(ctr_vec, c.start + accepted.size());
      ASSERT_LE(ctr_vec, 256u);
      if (ctr_vec <= 240) {
        EXPECT_GT(used + 32, c.len) << "stopped early";
      }
      for (unsigned i = 0; i < c.start; i++) ASSERT_EQ(b[i], a[i]) << "value before the start changed";
      for (size_t i = 0; i < accepted.size(); i++) ASSERT_EQ(b[c.start + i], accepted[i]);
      if (c.fill == 0xFF) {
        EXPECT_EQ(ctr_vec, 0u);
      }
      if (c.fill == 0x00) {
        EXPECT_EQ(ctr_vec, 256u);
        EXPECT_EQ(used, 384u);
      }
    }
  }
}

// Compress_d for every canonical input at every lane position (each value
// of [0, q) meets each of the 256 coefficient slots, so every lane of the
// vector formulas and of the bit packer sees it), plus random polys; and
// the way back from every d-bit value in every slot, plus random bytes on a
// guarded buffer (no read past the d * 32 bytes).
TEST_F(Avx2, CompressionEqualsPortableForEveryInputAndSlot) {
  using C = void (*)(uint8_t*, const mlk_poly*);
  using U = void (*)(mlk_poly*, const uint8_t*);
  const struct {
    int d;
    C cref, cvec;
    U uref, uvec;
  } widths[] = {
      {4, mlkem_ref_poly_compress_d4, mlkem_avx2_poly_compress_d4, mlkem_ref_poly_decompress_d4,
       mlkem_avx2_poly_decompress_d4},
      {5, mlkem_ref_poly_compress_d5, mlkem_avx2_poly_compress_d5, mlkem_ref_poly_decompress_d5,
       mlkem_avx2_poly_decompress_d5},
      {10, mlkem_ref_poly_compress_d10, mlkem_avx2_poly_compress_d10, mlkem_ref_poly_decompress_d10,
       mlkem_avx2_poly_decompress_d10},
      {11, mlkem_ref_poly_compress_d11, mlkem_avx2_poly_compress_d11, mlkem_ref_poly_decompress_d11,
       mlkem_avx2_poly_decompress_d11},
  };
  for (const auto& w : widths) {
    SCOPED_TRACE(w.d);
    const size_t bytes = 32 * static_cast<size_t>(w.d);
    std::vector<mlk_poly> polys;
    // Poly k holds value (k + i) mod q in slot i: k over [0, q) covers all.
    for (int k = 0; k < kQ; k++) {
      mlk_poly p;
      for (int i = 0; i < 256; i++) p.coeffs[i] = static_cast<int16_t>((k + i) % kQ);
      polys.push_back(p);
    }
    for (const mlk_poly& p : inputs(0, kQ - 1, 200)) polys.push_back(p);
    for (const mlk_poly& p : polys) {
      uint8_t a[352], b[352];
      std::memset(a, 0xA5, sizeof a);
      std::memset(b, 0xA5, sizeof b);
      w.cref(a, &p);
      w.cvec(b, &p);
      ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "first slot value " << p.coeffs[0];  // no write past d*32
    }
    // Decompression: every d-bit value in every slot, through the portable
    // packer, then random bytes.
    const int values = 1 << w.d;
    vorn_test::GuardedBuffer buf(bytes);
    for (int k = 0; k < values + 300; k++) {
      if (k < values) {
        uint16_t v[256];
        for (int i = 0; i < 256; i++) v[i] = static_cast<uint16_t>((k + i) % values);
        switch (w.d) {
          case 4: vorn::mlkem::pack_bits<4>(buf.data(), v, 256); break;
          case 5: vorn::mlkem::pack_bits<5>(buf.data(), v, 256); break;
          case 10: vorn::mlkem::pack_bits<10>(buf.data(), v, 256); break;
          default: vorn::mlkem::pack_bits<11>(buf.data(), v, 256); break;
        }
      } else {
        for (size_t i = 0; i < bytes; i++) buf.data()[i] = static_cast<uint8_t>(g());
      }
      mlk_poly a, b;
      w.uref(&a, buf.data());
      w.uvec(&b, buf.data());
      ASSERT_TRUE(same(a, b)) << "case " << k;
    }
  }
}

// The centred binomial samplers on random bytes and on bytes with all,
// none or alternate bits set (all-ones gives 0, patterns give the extremes
// -eta and eta), the input on a guarded buffer; and 12-bit decoding, which
// lets 3329..4095 through unreduced.
TEST_F(Avx2, NoiseAndDecodingEqualPortable) {
  using F = void (*)(mlk_poly*, const uint8_t*);
  const struct {
    const char* name;
    size_t len;
    F ref, vec;
  } table[] = {
      {"cbd2", 128, mlkem_ref_poly_cbd2, mlkem_avx2_poly_cbd2},
      {"cbd3", 192, mlkem_ref_poly_cbd3, mlkem_avx2_poly_cbd3},
      {"frombytes", 384, mlkem_ref_poly_frombytes, mlkem_avx2_poly_frombytes},
  };
  const int fills[] = {0x00, 0xFF, 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0x49, 0x92, 0x24, 0xB6, 0x6D, 0xDB};
  for (const auto& r : table) {
    SCOPED_TRACE(r.name);
    vorn_test::GuardedBuffer buf(r.len);
    const int n = static_cast<int>(sizeof fills / sizeof fills[0]);
    for (int k = 0; k < n + 2000; k++) {
      for (size_t i = 0; i < r.len; i++)
        buf.data()[i] = static_cast<uint8_t>(k < n ? fills[k] : static_cast<int>(g()));
      mlk_poly a, b;
      r.ref(&a, buf.data());
      r.vec(&b, buf.data());
      ASSERT_TRUE(same(a, b)) << "case " << k;
    }
  }
}

// Message to poly and back: random messages and the all-zero/all-one ones;
// Compress_1 for every canonical value in every slot.
TEST_F(Avx2, MessageConversionEqualsPortable) {
  for (int k = 0; k < 1002; k++) {
    uint8_t msg[32];
    for (uint8_t& m : msg) m = static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 0xFF : g());
    mlk_poly a, b;
    mlkem_ref_poly_frommsg(&a, msg);
    mlkem_avx2_poly_frommsg(&b, msg);
    ASSERT_TRUE(same(a, b)) << k;
    uint8_t back[32];
    mlkem_avx2_poly_tomsg(back, &b);
    ASSERT_EQ(std::memcmp(back, msg, 32), 0) << k;
  }
  for (int k = 0; k < kQ; k++) {
    mlk_poly p;
    for (int i = 0; i < 256; i++) p.coeffs[i] = static_cast<int16_t>((k + i) % kQ);
    uint8_t a[32], b[32];
    mlkem_ref_poly_tomsg(a, &p);
    mlkem_avx2_poly_tomsg(b, &p);
    ASSERT_EQ(std::memcmp(a, b, 32), 0) << k;
  }
}

// The whole sampler through the AVX2 build (vector parser plus portable
// tail, four-way Keccak) gives the portable polynomials, for seeds whose
// first squeeze falls short of 256 values as well.
TEST_F(Avx2, SamplersEqualPortable) {
  for (int t = 0; t < 64; t++) {
    alignas(32) uint8_t seeds[4 * 64] = {};
    for (int s = 0; s < 4; s++) {
      for (int i = 0; i < 32; i++) seeds[64 * s + i] = static_cast<uint8_t>(g());
      seeds[64 * s + 32] = static_cast<uint8_t>(t);
      seeds[64 * s + 33] = static_cast<uint8_t>(s);
    }
    mlk_poly r[4], v[4], one_r, one_v;
    mlkem_ref_poly_rej_uniform_x4(&r[0], &r[1], &r[2], &r[3], seeds);
    mlkem_avx2_poly_rej_uniform_x4(&v[0], &v[1], &v[2], &v[3], seeds);
    for (int i = 0; i < 4; i++) ASSERT_TRUE(same(r[i], v[i])) << t;
    mlkem_ref_poly_rej_uniform(&one_r, seeds + 64);
    mlkem_avx2_poly_rej_uniform(&one_v, seeds + 64);
    ASSERT_TRUE(same(one_r, one_v));
    EXPECT_TRUE(same(one_r, r[1]));

    mlk_poly n_r[4], n_v[4];
    mlkem_ref512_poly_getnoise_eta1122_4x(&n_r[0], &n_r[1], &n_r[2], &n_r[3], seeds, 0, 1, 2, 3);
    mlkem_avx2512_poly_getnoise_eta1122_4x(&n_v[0], &n_v[1], &n_v[2], &n_v[3], seeds, 0, 1, 2, 3);
    for (int i = 0; i < 4; i++) ASSERT_TRUE(same(n_r[i], n_v[i]));
  }
}

}  // namespace
