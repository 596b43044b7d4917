// The ML-DSA NEON kernels against straightforward scalar arithmetic mod q:
// congruent and within bounds for the transforms, identical for everything
// else, with the decompose/use-hint boundaries, the z decoders' input bounds
// and the rejection kernels' chunk and staging-area edge cases.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mldsa/aarch64/neon_routines.h"
#include "mldsa/poly.h"
#include "neon_test_util.h"

namespace {

// Held as int64_t so that the references below widen to 64 bits: a product of two residues stays
// under q^2, about 2^46, and even the seven-term sums of the accumulation test fit.
constexpr int64_t kQ = 8380417;

// C++ % takes the sign of the dividend, so one remainder can be negative. Adding q and reducing
// again gives the unique residue in [0, q): -1 becomes 8380416. Tests use it to compare values
// that are only congruent.
int64_t mod_q(int64_t a) { return ((a % kQ) + kQ) % kQ; }

// Plain repeated multiplication is enough because zeta passes exponents of at most 255. b must
// already be small, here 1753, so r * b cannot overflow.
int64_t pow_mod(int64_t b, int64_t e) {
  int64_t r = 1;
  for (int64_t i = 0; i < e; i++) r = r * b % kQ;
  return r;
}

// Reverses the low eight bits of k: 1 becomes 128 and 3 becomes 192. The transforms take their
// roots in this order.
int brv8(int k) {
  int r = 0;
  for (int b = 0; b < 8; b++) r |= ((k >> b) & 1) << (7 - b);
  return r;
}

// 1753 is the 512th root of unity of FIPS 204. The result is a plain residue, not in Montgomery
// form, so the reference butterflies can use an ordinary % q.
int64_t zeta(int k) { return pow_mod(1753, brv8(k)); }

// Exactly 1024 bytes with 32-byte alignment and no padding, so the elements of a
// std::vector<Poly32> form one contiguous run of coefficients. The accumulation test depends on
// that.
struct Poly32 {
  alignas(32) int32_t c[256];
};

// FIPS 204 NTT and NTT^-1 (Algorithms 41 and 42), exact residues.
std::vector<int64_t> ref_ntt(const int32_t* in) {
  // Works on a widened copy, leaving the input for the in-place kernel that runs afterwards.
  std::vector<int64_t> w(256);
  for (int i = 0; i < 256; i++) w[i] = mod_q(in[i]);
  int m = 0;
  for (int len = 128; len >= 1; len /= 2)
    for (int start = 0; start < 256; start += 2 * len) {
      // The counter is incremented before use, so zeta(0) is skipped: len 128 takes zeta(1), len
      // 64 takes zeta(2) and zeta(3), and the last layer ends at zeta(255).
      const int64_t z = zeta(++m);
      for (int j = start; j < start + len; j++) {
        const int64_t t = z * w[j + len] % kQ;
        // The upper half is written first because both results need the old w[j].
        w[j + len] = mod_q(w[j] - t);
        w[j] = mod_q(w[j] + t);
      }
    }
  return w;
}

std::vector<int64_t> ref_invntt(const int32_t* in) {
  std::vector<int64_t> w(256);
  for (int i = 0; i < 256; i++) w[i] = mod_q(in[i]);
  // Walks the forward transform's roots backwards: the first layer starts at zeta(255) and the
  // last, len 128, uses zeta(1). Each root is negated because the butterfly computes t - w[j +
  // len].
  int m = 256;
  for (int len = 1; len < 256; len *= 2)
    for (int start = 0; start < 256; start += 2 * len) {
      const int64_t z = mod_q(-zeta(--m));
      for (int j = start; j < start + len; j++) {
        // Keeps the old w[j], which the next line overwrites before the difference is taken.
        const int64_t t = w[j];
        w[j] = mod_q(t + w[j + len]);
        w[j + len] = mod_q(z * (t - w[j + len]));
      }
    }
  for (auto& x : w) x = x * 8347681 % kQ;  // 256^-1 mod q
  return w;
}

// Returns a * 2^-32 mod q as one particular signed representative, which is what lets the
// pointwise tests demand identical values. For a = 1, t is 58728449 and t * q is 114592 * 2^32 +
// 1, so the result is -114592.
int32_t montgomery_reduce(int64_t a) {
  // 58728449 is q^-1 mod 2^32, so t * q agrees with a in the low 32 bits and the shift below
  // discards only zeros. The product is unsigned because it may wrap, and t is then reinterpreted
  // as signed to keep the result centred.
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) * 58728449u));
  return static_cast<int32_t>((a - int64_t{t} * kQ) >> 32);
}

// Both ends are inclusive. The limits are 64-bit so callers can write multiples of q directly, but
// they must fit int32_t; the largest used, 9q - 1, is 75423752.
void random_poly(std::mt19937& g, int32_t* p, int64_t lo, int64_t hi) {
  std::uniform_int_distribution<int64_t> d(lo, hi);
  for (int i = 0; i < 256; i++) p[i] = static_cast<int32_t>(d(g));
}

// The kernel may return any representative below 9q in magnitude, so residues are compared, not
// raw values. The pointwise tests draw their second operand from this same range.
TEST(MldsaNeonNtt, CongruentToFips204AndBelow9q) {
  std::mt19937 g(21);
  for (int t = 0; t < 40; t++) {
    Poly32 p;
    random_poly(g, p.c, -(kQ - 1), kQ - 1);
    if (t == 0)
      for (int32_t& c : p.c) c = static_cast<int32_t>(kQ - 1);
    // Computed before the call, because the kernel overwrites p.
    const auto want = ref_ntt(p.c);
    mldsa_neon_ntt_asm(p.c, mldsa_neon_aarch64_ntt_zetas_layer123456, mldsa_neon_aarch64_ntt_zetas_layer78);
    for (int i = 0; i < 256; i++) {
      ASSERT_EQ(mod_q(p.c[i]), want[i]) << "case " << t << " coefficient " << i;
      ASSERT_LT(std::llabs(p.c[i]), 9 * kQ);
    }
  }
}

// The expected value carries an extra factor 2^32, which cancels the 2^-32 left by a Montgomery
// pointwise product. ref_invntt has already divided by 256.
TEST(MldsaNeonInvNtt, CongruentToFips204TimesMontAndBelowQ) {
  std::mt19937 g(22);
  for (int t = 0; t < 40; t++) {
    Poly32 p;
    random_poly(g, p.c, -(kQ - 1), kQ - 1);
    if (t == 0)
      for (int32_t& c : p.c) c = static_cast<int32_t>(kQ - 1);  // the sums' worst case, 256(q-1)
    // Alternating extremes give the largest differences in the first layer: neighbours -(q-1) and
    // q-1 differ by 2(q-1), while their sum is zero.
    if (t == 1)
      for (int i = 0; i < 256; i++) p.c[i] = static_cast<int32_t>(i % 2 ? kQ - 1 : -(kQ - 1));
    const auto want = ref_invntt(p.c);
    mldsa_neon_intt_asm(p.c, mldsa_neon_aarch64_intt_zetas_layer78, mldsa_neon_aarch64_intt_zetas_layer123456);
    for (int i = 0; i < 256; i++) {
      ASSERT_EQ(mod_q(p.c[i]), mod_q(want[i] * 4193792)) << "case " << t << " coefficient " << i;  // 2^32 mod q
      ASSERT_LT(std::llabs(p.c[i]), kQ);
    }
  }
}

// Demands the same representative as montgomery_reduce, not mere congruence. Case 0 pairs q-1 with
// -(9q-1), the largest product magnitude these ranges allow.
TEST(MldsaNeonPointwise, IdenticalToMontgomeryReduction) {
  std::mt19937 g(23);
  for (int t = 0; t < 20; t++) {
    Poly32 a, b, c;
    random_poly(g, a.c, -(kQ - 1), kQ - 1);
    random_poly(g, b.c, -(9 * kQ - 1), 9 * kQ - 1);
    if (t == 0)
      for (int i = 0; i < 256; i++) a.c[i] = static_cast<int32_t>(kQ - 1), b.c[i] = static_cast<int32_t>(-(9 * kQ - 1));
    mldsa_neon_poly_pointwise_montgomery_asm(c.c, a.c, b.c);
    for (int i = 0; i < 256; i++) ASSERT_EQ(c.c[i], montgomery_reduce(int64_t{a.c[i]} * b.c[i]));
  }
}

TEST(MldsaNeonPointwiseAcc, IdenticalForL4L5L7) {
  using Fn = void (*)(int32_t*, const int32_t*, const int32_t*);
  const struct {
    int l;
    Fn fn;
  } cases[] = {{4, mldsa_neon_polyvecl_pointwise_acc_montgomery_l4_asm},
               {5, mldsa_neon_polyvecl_pointwise_acc_montgomery_l5_asm},
               {7, mldsa_neon_polyvecl_pointwise_acc_montgomery_l7_asm}};
  std::mt19937 g(24);
  for (const auto& c : cases) {
    for (int t = 0; t < 10; t++) {
      // The kernels receive only the address of the first polynomial of each vector, so all l of
      // them must lie back to back.
      std::vector<Poly32> u(c.l), v(c.l);
      for (auto& p : u) random_poly(g, p.c, -(kQ - 1), kQ - 1);
      for (auto& p : v) random_poly(g, p.c, -(9 * kQ - 1), 9 * kQ - 1);
      if (t == 0)
        for (int j = 0; j < c.l; j++)
          for (int i = 0; i < 256; i++) u[j].c[i] = static_cast<int32_t>(kQ - 1), v[j].c[i] = static_cast<int32_t>(9 * kQ - 1);
      Poly32 w;
      c.fn(w.c, u[0].c, v[0].c);
      for (int i = 0; i < 256; i++) {
        // Sums all l products before a single reduction. Reducing each product separately could
        // give a different representative and fail the exact comparison. At l = 7 the sum stays
        // below 63q^2, about 4.4 * 10^15, so the reduced value fits int32_t.
        int64_t s = 0;
        for (int j = 0; j < c.l; j++) s += int64_t{u[j].c[i]} * v[j].c[i];
        ASSERT_EQ(w.c[i], montgomery_reduce(s)) << "L " << c.l << " coefficient " << i;
      }
    }
  }
}

TEST(MldsaNeonCaddq, AddsQToNegatives) {
  Poly32 p;
  // Zero must stay zero and -1 must become q-1. These overwrite the first five random
  // coefficients.
  const int32_t edge[] = {0, -1, 1, static_cast<int32_t>(kQ - 1), static_cast<int32_t>(-(kQ - 1))};
  std::mt19937 g(25);
  random_poly(g, p.c, -(kQ - 1), kQ - 1);
  for (int i = 0; i < 5; i++) p.c[i] = edge[i];
  Poly32 orig = p;
  mldsa_neon_poly_caddq_asm(p.c);
  for (int i = 0; i < 256; i++) ASSERT_EQ(p.c[i], orig.c[i] < 0 ? orig.c[i] + kQ : orig.c[i]);
}

TEST(MldsaNeonChknorm, FlagsAnyCoefficientAtOrAboveTheBound) {
  // The bound itself must be flagged and B - 1 must not, for either sign.
  const int32_t B = 261692;
  const struct {
    // INT32_MIN matters because its magnitude does not fit int32_t: a wrapping absolute value
    // stays negative and would pass a signed comparison with B.
    int32_t planted;
    int want;
  } cases[] = {{B - 1, 0}, {-(B - 1), 0}, {B, 1}, {-B, 1}, {INT32_MAX, 1}, {INT32_MIN, 1}};
  std::mt19937 g(26);
  for (const auto& c : cases)
    for (int pos : {0, 131, 255}) {
      Poly32 p;
      random_poly(g, p.c, -(B - 1), B - 1);
      p.c[pos] = c.planted;
      EXPECT_EQ(mldsa_neon_poly_chknorm_asm(p.c, B), c.want) << c.planted << " at " << pos;
    }
}

// FIPS 204 Decompose and UseHint (Algorithms 36 and 40).
template <int64_t G2>
void ref_decompose(int64_t r, int64_t& r1, int64_t& r0) {
  // r must lie in [0, q), so the remainder is not negative. After centring, r0 is in (-G2, G2]; a
  // remainder of exactly G2 stays positive.
  r0 = r % (2 * G2);
  if (r0 > G2) r0 -= 2 * G2;
  // The top interval wraps to r1 = 0, and lowering r0 by one keeps r1 * 2 * G2 + r0 congruent to
  // r. For r = q-1 the remainder is 0, giving r1 = 0 and r0 = -1.
  if (r - r0 == kQ - 1) {
    r1 = 0;
    r0 -= 1;
  } else {
    r1 = (r - r0) / (2 * G2);
  }
}

// A set hint moves r1 one step towards the sign of r0, modulo the number of intervals m. With m =
// 44, r = 0 has r0 = 0, which counts as not positive, so hint 1 turns r1 = 0 into 43.
template <int64_t G2>
int64_t ref_use_hint(int64_t h, int64_t r) {
  const int64_t m = (kQ - 1) / (2 * G2);
  int64_t r1, r0;
  ref_decompose<G2>(r, r1, r0);
  if (h == 1 && r0 > 0) return (r1 + 1) % m;
  if (h == 1) return (r1 - 1 + m) % m;
  return r1;
}

template <int64_t G2>
void check_rounding(void (*decompose)(int32_t*, int32_t*), void (*use_hint)(int32_t*, const int32_t*, const int32_t*)) {
  // Every a in [0, q), 256 at a time, for Decompose; UseHint on the same
  // values with hints alternating 0 and 1 and then swapped.
  for (int64_t base = 0; base < kQ; base += 256) {
    Poly32 a, a1, b, h;
    for (int i = 0; i < 256; i++) {
      // q-1 is a multiple of 256, so the last batch has one value in range and the rest repeat
      // q-1, keeping the inputs below q.
      a.c[i] = static_cast<int32_t>(base + i < kQ ? base + i : kQ - 1);
      // The parity flips from batch to batch: a = 0 gets hint 0 and a = 256 gets hint 1. Values
      // below q-1 thus meet one hint each; BoundaryValuesBothHints runs the edge values under
      // both.
      h.c[i] = (i + static_cast<int>(base / 256)) & 1;
    }
    const Poly32 orig = a;
    // UseHint goes first because decompose replaces a with the low parts. The untouched copy in
    // orig feeds the reference.
    use_hint(b.c, a.c, h.c);
    decompose(a1.c, a.c);
    for (int i = 0; i < 256; i++) {
      int64_t r1, r0;
      ref_decompose<G2>(orig.c[i], r1, r0);
      ASSERT_EQ(a1.c[i], r1) << "a = " << orig.c[i];
      ASSERT_EQ(a.c[i], r0) << "a = " << orig.c[i];
      ASSERT_EQ(b.c[i], ref_use_hint<G2>(h.c[i], orig.c[i])) << "a = " << orig.c[i] << " h = " << h.c[i];
    }
  }
}

TEST(MldsaNeonRounding, DecomposeAndUseHintGamma88AllValues) {
  check_rounding<(kQ - 1) / 88>(mldsa_neon_poly_decompose_88_asm, mldsa_neon_poly_use_hint_88_asm);
}

TEST(MldsaNeonRounding, DecomposeAndUseHintGamma32AllValues) {
  check_rounding<(kQ - 1) / 32>(mldsa_neon_poly_decompose_32_asm, mldsa_neon_poly_use_hint_32_asm);
}

TEST(MldsaNeonRounding, BoundaryValuesBothHints) {
  for (int64_t g2 : {(kQ - 1) / 88, (kQ - 1) / 32}) {
    // Either side of each rounding edge. g2 is the last value with r1 = 0 and g2 + 1 the first
    // with r1 = 1. At the top, q-1-g2 still has r1 = m-1, while q-g2 already wraps to r1 = 0 with
    // r0 = -g2.
    const int64_t vals[] = {0, g2, g2 + 1, kQ - 1 - g2, kQ - g2, kQ - 1};
    for (int hint = 0; hint <= 1; hint++) {
      Poly32 a, b, h;
      for (int i = 0; i < 256; i++) {
        a.c[i] = static_cast<int32_t>(vals[i % 6]);
        h.c[i] = hint;
      }
      if (g2 == (kQ - 1) / 88)
        mldsa_neon_poly_use_hint_88_asm(b.c, a.c, h.c);
      else
        mldsa_neon_poly_use_hint_32_asm(b.c, a.c, h.c);
      for (int i = 0; i < 6; i++) {
        // g2 is a run-time value but the reference takes it as a template argument, hence the
        // branch.
        const int64_t want = g2 == (kQ - 1) / 88 ? ref_use_hint<(kQ - 1) / 88>(hint, vals[i])
                                                 : ref_use_hint<(kQ - 1) / 32>(hint, vals[i]);
        EXPECT_EQ(b.c[i], want) << "gamma2 " << g2 << " a " << vals[i] << " hint " << hint;
      }
    }
  }
}

template <int Bits>
void check_z_unpack(void (*fn)(int32_t*, const uint8_t*, const uint8_t*), const uint8_t* idx) {
  constexpr size_t kBytes = 32 * Bits;
  std::mt19937 g(27 + Bits);
  for (int t = 0; t < 20; t++) {
    vorn_test::GuardedBuffer buf(kBytes);  // reading past the 576/640 bytes faults
    // The first two rounds hit both ends of the output range. For 18 bits, all ones decode to
    // 131072 - 262143 = -131071 and all zeros to 131072.
    for (size_t i = 0; i < kBytes; i++) buf.data()[i] = static_cast<uint8_t>(t == 0 ? 0xFF : t == 1 ? 0 : g());
    Poly32 r;
    fn(r.c, buf.data(), idx);
    for (int i = 0; i < 256; i++) {
      uint64_t v = 0;
      for (int b = 0; b < Bits; b++) {
        // Fields are packed from the least significant bit up and may straddle bytes: with 18
        // bits, coefficient 1 starts at byte 2, bit 2.
        const int bit = i * Bits + b;
        v |= static_cast<uint64_t>((buf.data()[bit / 8] >> (bit % 8)) & 1) << b;
      }
      ASSERT_EQ(r.c[i], (int64_t{1} << (Bits - 1)) - static_cast<int64_t>(v)) << "coefficient " << i;
    }
  }
}

TEST(MldsaNeonZUnpack, Gamma17And19MatchBitUnpacking) {
  check_z_unpack<18>(mldsa_neon_polyz_unpack_17_asm, mldsa_neon_polyz_unpack_17_indices);
  check_z_unpack<20>(mldsa_neon_polyz_unpack_19_asm, mldsa_neon_polyz_unpack_19_indices);
}

// Scalar parsers over whole chunks.
int ref_rej_uniform(int32_t* r, const uint8_t* b, size_t len) {
  int ctr = 0;
  for (size_t pos = 0; ctr < 256 && pos + 3 <= len; pos += 3) {
    // Three little-endian bytes with the top bit dropped form a 23-bit candidate. 0xFFFFFF becomes
    // 8388607, which is at least q and is rejected.
    const uint32_t t = (b[pos] | (b[pos + 1] << 8) | (static_cast<uint32_t>(b[pos + 2]) << 16)) & 0x7FFFFF;
    if (t < kQ) r[ctr++] = static_cast<int32_t>(t);
  }
  return ctr;
}

// Each byte yields two candidates, low nibble first, and both loops test the count so parsing can
// stop in the middle of a byte. For Eta 2, nibble 14 gives 2 - 14 % 5 = -2; for Eta 4, nibble 8
// gives -4.
template <int Eta>
int ref_rej_eta(int32_t* r, const uint8_t* b, size_t len) {
  int ctr = 0;
  for (size_t pos = 0; ctr < 256 && pos < len; pos++)
    for (int half = 0; half < 2 && ctr < 256; half++) {
      const int n = half == 0 ? b[pos] & 15 : b[pos] >> 4;
      if (Eta == 2 && n < 15) r[ctr++] = 2 - n % 5;
      if (Eta == 4 && n < 9) r[ctr++] = 4 - n;
    }
  return ctr;
}

enum class Kernel { kUniform, kEta2, kEta4 };

// The kernel gets the full byte count while the scalar parser gets only `parsed`, the part made of
// whole chunks: multiples of 24 bytes for uniform and 8 for eta. A failed assertion leaves this
// helper only, so the calling test goes on to its next case.
void check_kernel(Kernel k, const std::vector<uint8_t>& bytes, size_t parsed, const char* what) {
  vorn_test::GuardedBuffer gb(bytes.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(gb.data(), bytes.data(), bytes.size());
  Poly32 got, want;
  const unsigned len = static_cast<unsigned>(bytes.size());
  int n, m;
  if (k == Kernel::kUniform) {
    n = mldsa_neon_rej_uniform_asm(got.c, gb.data(), len, mldsa_neon_rej_uniform_table);
    m = ref_rej_uniform(want.c, bytes.data(), parsed);
  } else if (k == Kernel::kEta2) {
    n = mldsa_neon_rej_uniform_eta2_asm(got.c, gb.data(), len, mldsa_neon_rej_uniform_eta_table);
    m = ref_rej_eta<2>(want.c, bytes.data(), parsed);
  } else {
    n = mldsa_neon_rej_uniform_eta4_asm(got.c, gb.data(), len, mldsa_neon_rej_uniform_eta_table);
    m = ref_rej_eta<4>(want.c, bytes.data(), parsed);
  }
  ASSERT_EQ(n, m) << what;
  // Only the accepted prefix is compared; neither array is initialised, so entries from m on carry
  // no meaning.
  ASSERT_EQ(0, std::memcmp(got.c, want.c, sizeof(int32_t) * static_cast<size_t>(m))) << what;
}

TEST(MldsaNeonRejection, RandomBuffersMatchTheScalarParse) {
  std::mt19937 g(28);
  for (int t = 0; t < 20; t++) {
    // 840 bytes offer 280 candidates, enough to reach 256, while 168 and 24 bytes offer 56 and 8,
    // so the kernel must also report a short count.
    for (size_t len : {840u, 168u, 24u}) {
      std::vector<uint8_t> b(len);
      for (auto& x : b) x = static_cast<uint8_t>(g());
      check_kernel(Kernel::kUniform, b, len, "uniform");
    }
    for (size_t len : {136u, 272u, 8u}) {
      std::vector<uint8_t> b(len);
      for (auto& x : b) x = static_cast<uint8_t>(g());
      check_kernel(Kernel::kEta2, b, len, "eta2");
      check_kernel(Kernel::kEta4, b, len, "eta4");
    }
  }
}

TEST(MldsaNeonRejection, EdgeCases) {
  // Nothing accepted.
  check_kernel(Kernel::kUniform, std::vector<uint8_t>(840, 0xFF), 840, "uniform 0xFF");
  check_kernel(Kernel::kEta2, std::vector<uint8_t>(136, 0xFF), 136, "eta2 0xFF");
  check_kernel(Kernel::kEta4, std::vector<uint8_t>(136, 0x99), 136, "eta4 0x99");
  // Boundary nibbles: 14 and 8 accepted, 15 and 9 rejected.
  check_kernel(Kernel::kEta2, std::vector<uint8_t>(136, 0xEF), 136, "eta2 14/15");
  check_kernel(Kernel::kEta4, std::vector<uint8_t>(136, 0x98), 136, "eta4 8/9");
  // 840 bytes = 17 chunks of 48 and one of 24: only the last 24 bytes hold
  // acceptable candidates, so the tail chunk must be parsed.
  std::vector<uint8_t> tail(840, 0xFF);
  // The byte values run from 0x30 to 0x47, so each of the eight candidates is well below q.
  for (size_t i = 816; i < 840; i++) tail[i] = static_cast<uint8_t>(i);
  check_kernel(Kernel::kUniform, tail, 840, "uniform tail chunk");
  // Lengths that are not whole chunks: the rest is not parsed.
  std::vector<uint8_t> odd(170, 0x11);
  check_kernel(Kernel::kUniform, odd, 168, "uniform partial chunk");
  // Every nibble here is acceptable, so the count shows where parsing stopped: 16 for the single
  // whole chunk, against 26 if all 13 bytes were used.
  check_kernel(Kernel::kEta2, std::vector<uint8_t>(13, 0x21), 8, "eta2 partial chunk");
}

// A chunk that begins with 250 or more values staged and accepts all of its
// own candidates overshoots 256 in the staging area; only the first 256 count.
TEST(MldsaNeonRejection, ChunkStartingAt250OrMoreAccepted) {
  for (int start : {240, 250, 255}) {
    // Uniform: 17 chunks hold 272 candidates; reject 272 - 16 - start of the
    // first 256 so the 17th chunk (16 candidates) starts at `start`.
    std::vector<uint8_t> u(840);
    // After 256 candidates exactly `start` are accepted, so 16 more reach 256, 266 or 271: one
    // exact fit and two overshoots.
    const int reject = 256 - start;
    for (int c = 0; c < 280; c++) {
      // Accepted values are distinct and at most 279000, far below q, so a misplaced or reordered
      // coefficient shows up in the comparison.
      const uint32_t v = c < reject ? 0x7FFFFF : static_cast<uint32_t>(c * 1000);
      u[3 * c] = static_cast<uint8_t>(v);
      u[3 * c + 1] = static_cast<uint8_t>(v >> 8);
      u[3 * c + 2] = static_cast<uint8_t>(v >> 16);
    }
    check_kernel(Kernel::kUniform, u, 840, "uniform overshoot");
    // Eta: 16 nibbles per chunk; after 16 chunks `start` accepted.
    std::vector<uint8_t> e(136);
    for (int n = 0; n < 272; n++) {
      // n % 9 is at most 8, which both eta kernels accept, and 15 is rejected by both, so one
      // buffer serves the two.
      const int nib = n < 256 - start ? 15 : n % 9;
      // The even nibble assigns the whole byte and the odd one then ORs in the high half, so n
      // must run in ascending order.
      e[n / 2] = static_cast<uint8_t>(n % 2 ? (e[n / 2] | nib << 4) : nib);
    }
    check_kernel(Kernel::kEta2, e, 136, "eta2 overshoot");
    check_kernel(Kernel::kEta4, e, 136, "eta4 overshoot");
  }
}

// SampleInBall's placements: c[i] = c[b], then c[b] = +-1, for each k.
std::vector<int32_t> place_model(const std::vector<uint8_t>& pos, uint64_t signs) {
  std::vector<int32_t> c(256, 0);
  const unsigned tau = static_cast<unsigned>(pos.size());
  for (unsigned k = 0; k < tau; k++) {
    const unsigned i = 256 - tau + k, b = pos[k];
    // The move must precede the sign. If b equals i, the copy does nothing and the sign stays; in
    // the opposite order the new sign would be copied to i as well.
    c[i] = c[b];
    c[b] = (signs >> k) & 1 ? -1 : 1;
  }
  return c;
}

// Positions that take every path: b = i (nothing moves, the sign lands on
// the fresh position), b = 0 and b = i - 1 (a chain of moves through one
// slot), b in each of the 16 vectors, and random positions 0..i.
TEST(MldsaNeonSampleInBall, PlacementsMatchTheScalarModel) {
  std::mt19937 g(77);
  // 64 is the most placements a 64-bit sign word can serve, one bit for each k.
  for (unsigned tau : {39u, 49u, 60u, 64u}) {
    std::vector<std::vector<uint8_t>> cases;
    // Builds one position list by calling f with the slot i and the step k. Each f must return at
    // most i, since a placement may only draw from slots 0..i.
    auto each = [&](auto f) {
      std::vector<uint8_t> p(tau);
      for (unsigned k = 0; k < tau; k++) p[k] = static_cast<uint8_t>(f(256 - tau + k, k));
      cases.push_back(p);
    };
    each([](unsigned i, unsigned) { return i; });
    each([](unsigned, unsigned) { return 0u; });
    each([](unsigned i, unsigned) { return i - 1; });
    each([](unsigned i, unsigned k) { return k % 2 ? i : 0u; });
    // The remainder keeps b within 0..i: for tau 39 and k = 15, i is 232 and 255 % 233 gives 22.
    each([](unsigned i, unsigned k) { return (16 * k + k % 16) % (i + 1); });
    for (int t = 0; t < 50; t++) each([&](unsigned i, unsigned) { return g() % (i + 1); });
    for (size_t n = 0; n < cases.size(); n++)
      for (uint64_t signs : {uint64_t{0}, ~uint64_t{0}, uint64_t{0x5A5A5A5A5A5A5A5AULL}, (uint64_t{g()} << 32) | g()}) {
        Poly32 c;
        std::memset(c.c, 0x55, sizeof c.c);  // every coefficient is written
        vorn_mldsa_neon_sample_in_ball(c.c, cases[n].data(), signs, tau);
        const std::vector<int32_t> want = place_model(cases[n], signs);
        ASSERT_EQ(0, std::memcmp(c.c, want.data(), sizeof c.c)) << "tau " << tau << ", case " << n << ", signs "
                                                                 << std::hex << signs;
      }
  }
}

// The packings against the portable bit packer: in-range values, the
// extremes, and values past the field width (the packer masks them, and so
// must the kernels, or a stray high bit would spill into a neighbour).
TEST(MldsaNeonPacking, W1PackAndT1UnpackMatchThePortableBitPacker) {
  std::mt19937 g(31);
  std::vector<std::vector<int32_t>> polys;
  // 15, 63 and 1023 fill a 4, 6 and 10-bit field exactly, and -1 sets every bit above the field
  // too.
  for (int32_t fill : {0, 15, 43, 63, 1023, -1}) polys.push_back(std::vector<int32_t>(256, fill));
  for (int t = 0; t < 20; t++) {
    std::vector<int32_t> p(256);
    for (auto& x : p) x = static_cast<int32_t>(g() % (t < 10 ? 16 : 44));
    polys.push_back(p);
  }
  for (int t = 0; t < 10; t++) {
    std::vector<int32_t> p(256);
    for (auto& x : p) x = static_cast<int32_t>(g());
    polys.push_back(p);
  }
  for (size_t n = 0; n < polys.size(); n++) {
    const int32_t* a = polys[n].data();
    uint8_t got[192], want[192];
    vorn::mldsa::portable::pack_bits<4>(want, [&](int i) { return a[i]; });
    // The fill exposes bytes the kernel leaves unwritten. Packing 256 values of 4 bits takes 128
    // bytes, so got[128] also serves as a guard.
    std::memset(got, 0xA5, sizeof got);
    vorn_mldsa_neon_polyw1_pack_4(got, a);
    ASSERT_EQ(0, std::memcmp(got, want, 128)) << "4 bits, poly " << n;
    ASSERT_EQ(got[128], 0xA5) << "4 bits wrote past 128 bytes";
    vorn::mldsa::portable::pack_bits<6>(want, [&](int i) { return a[i]; });
    std::memset(got, 0xA5, sizeof got);
    vorn_mldsa_neon_polyw1_pack_6(got, a);
    ASSERT_EQ(0, std::memcmp(got, want, 192)) << "6 bits, poly " << n;
  }
  // t1: every encoding of random and extreme values decodes as the portable
  // one; the input sits at the very end of a buffer, so a read past its 320
  // bytes would show under the sanitizers.
  for (size_t n = 0; n < polys.size(); n++) {
    std::vector<uint8_t> enc(320);
    vorn::mldsa::portable::pack_bits<10>(enc.data(), [&](int i) { return polys[n][i]; });
    Poly32 got;
    std::vector<int32_t> want(256);
    // The expectation is decoded from the packed bytes, not taken from the source polynomial,
    // because packing keeps only ten bits: -1 comes back as 1023.
    vorn::mldsa::portable::unpack_bits<10>(enc.data(), [&](int i, uint32_t v) { want[i] = static_cast<int32_t>(v); });
    vorn_mldsa_neon_polyt1_unpack(got.c, enc.data());
    ASSERT_EQ(0, std::memcmp(got.c, want.data(), sizeof got.c)) << "t1, poly " << n;
  }
}

}  // namespace
