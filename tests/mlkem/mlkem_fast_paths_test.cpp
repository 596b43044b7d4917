// The portable backend's fast forms against the plain ones they replace:
// the 16-bit Montgomery and Barrett forms against the 32-bit textbook
// formulas for every input, the branch-free rejection parser against a one-by-one
// parser near the end of the poly, and the grouped bit packers against
// ByteEncode_d bit by bit. Whole operations are covered by the known-answer
// and OpenSSL tests; these pin the pieces where a fault would hide in a
// rarely taken case.
#include <gtest/gtest.h>

#include <cstring>

#include "common/hex.h"
#include "mlkem/backend_ref.h"
#include "mlkem/encode.h"

namespace vorn::test {
namespace {

using mlkem::kQ;

// The formulas as first written, in 32-bit arithmetic.
int16_t montgomery_textbook(int32_t a) {
  const int16_t t = static_cast<int16_t>(a * -3327);
  return static_cast<int16_t>((a - static_cast<int32_t>(t) * kQ) >> 16);
}
int16_t barrett_textbook(int16_t a) {
  const int32_t t = (20159 * a + (1 << 25)) >> 26;
  return static_cast<int16_t>(a - t * kQ);
}

TEST(MlKemFastPaths, SixteenBitReductionsMatchTextbookFormulas) {
  for (int a = -32768; a < 32768; a++) {
    ASSERT_EQ(mlkem::barrett_reduce(static_cast<int16_t>(a)), barrett_textbook(static_cast<int16_t>(a))) << a;
  }
  // Every a against the twiddles, the scaling constants and the extremes.
  std::vector<int16_t> bs = {-32768, -32767, -3329, -1, 0, 1, 1353, 1441, 3328, 32767};
  for (int16_t z : mlkem::kZetas.v) bs.push_back(z);
  for (int a = -32768; a < 32768; a++)
    for (int16_t b : bs)
      ASSERT_EQ(mlkem::fqmul(static_cast<int16_t>(a), b), montgomery_textbook(static_cast<int32_t>(a) * b))
          << a << " * " << b;
}

// One candidate at a time, with the count checked before every store.
unsigned rej_reference(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len) {
  for (size_t pos = 0; pos + 3 <= len && ctr < 256; pos += 3) {
    const int d1 = buf[pos] | (buf[pos + 1] & 15) << 8;
    const int d2 = buf[pos + 1] >> 4 | buf[pos + 2] << 4;
    if (d1 < kQ) r[ctr++] = static_cast<int16_t>(d1);
    if (d2 < kQ && ctr < 256) r[ctr++] = static_cast<int16_t>(d2);
  }
  return ctr;
}

TEST(MlKemFastPaths, RejectionParserFillsExactlyLikeTheOneByOneParser) {
  constexpr int16_t kGuard = 0x5a5a;
  struct Case {
    unsigned start;
    size_t len;
    int reject_percent;  // share of bytes set to 0xFF (rejected candidates)
  };
  const Case cases[] = {{0, 504, 0},   {0, 504, 30},  {0, 168, 90}, {200, 168, 0},
                        {254, 168, 0}, {255, 168, 0}, {255, 9, 60}, {256, 168, 0},
                        {0, 5, 0},     {250, 4, 0}};
  uint64_t seed = 10;
  for (const Case& c : cases) {
    Bytes buf = random_bytes(c.len, seed++);
    Bytes coin = random_bytes(c.len, seed++);
    for (size_t i = 0; i < c.len; i++)
      if (coin[i] % 100 < c.reject_percent) buf[i] = 0xFF;
    int16_t got[256 + 8], want[256 + 8];
    for (auto* r : {got, want})
      for (int i = 0; i < 256 + 8; i++) r[i] = kGuard;
    const unsigned n_got = mlkem::RefBackend::rej_uniform(got, c.start, buf.data(), c.len);
    const unsigned n_want = rej_reference(want, c.start, buf.data(), c.len);
    ASSERT_EQ(n_got, n_want) << "start " << c.start << " len " << c.len;
    for (unsigned i = c.start; i < n_want; i++) ASSERT_EQ(got[i], want[i]) << i;
    for (int i = 256; i < 256 + 8; i++) ASSERT_EQ(got[i], kGuard) << "written past the poly";
  }
}

template <int D>
void expect_packing_matches_bit_by_bit(uint64_t seed) {
  SCOPED_TRACE(D);
  // Whole groups (every count that fills whole bytes is one).
  for (int n : {256, 8}) {
    Bytes r = random_bytes(2 * n, seed);
    std::vector<uint16_t> v(n);
    for (int i = 0; i < n; i++) v[i] = static_cast<uint16_t>((r[2 * i] | r[2 * i + 1] << 8) & ((1 << D) - 1));
    v[0] = v[n - 1] = (1 << D) - 1;  // all bits set at both ends
    Bytes want((n * D + 7) / 8, 0);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < D; j++)
        if ((v[i] >> j) & 1) want[(i * D + j) / 8] |= static_cast<uint8_t>(1u << ((i * D + j) % 8));
    Bytes got(want.size(), 0);
    mlkem::pack_bits<D>(got.data(), v.data(), n);
    EXPECT_EQ(to_hex(got), to_hex(want)) << n << " values";
    std::vector<uint16_t> back(n);
    mlkem::unpack_bits<D>(back.data(), want.data(), n);
    EXPECT_EQ(back, v) << n << " values";
  }
}

TEST(MlKemFastPaths, GroupedPackersAreByteEncode) {
  expect_packing_matches_bit_by_bit<4>(40);
  expect_packing_matches_bit_by_bit<5>(50);
  expect_packing_matches_bit_by_bit<10>(100);
  expect_packing_matches_bit_by_bit<11>(110);
}

}  // namespace
}  // namespace vorn::test
