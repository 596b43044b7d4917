// Stand-alone SHA-3/SHAKE: FIPS 202 known answers, cross-confirmed vectors,
// differential against OpenSSL, streamed SHAKE output, and the permutation
// against the lattice layer's independent one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/hex.h"
#include "cross_cases.h"
#include "evp_hash.h"
#include "hash/fips202.h"
#include "vorn/sha3.h"

namespace {

using vorn::test::Bytes;
using vorn::test::random_bytes;
using vorn::test::to_hex;

struct Sha3Variant {
  const char* evp;
  // Digest length for the SHA-3 forms. For SHAKE it only sets the capacity, and the output length
  // is chosen separately.
  size_t mdlen;
  bool xof;
};
const Sha3Variant kVariants[] = {
    {"SHA3-224", 28, false}, {"SHA3-256", 32, false},  {"SHA3-384", 48, false},
    {"SHA3-512", 64, false}, {"SHAKE-128", 16, true}, {"SHAKE-256", 32, true},
};

// outlen counts for the SHAKE variants only. The fixed-length ones return mdlen bytes whatever is
// passed, which is why callers can give 0.
Bytes ours(const Sha3Variant& v, const Bytes& msg, size_t outlen) {
  Bytes out(v.xof ? outlen : v.mdlen);
  if (v.xof) {
    shake(out.data(), out.size(), msg.data(), msg.size(), v.mdlen);
  } else {
    sha3(out.data(), v.mdlen, msg.data(), msg.size());
  }
  return out;
}

TEST(Sha3, KnownAnswers) {
  // FIPS 202 example values: 200 bytes of 0xA3 (the 1600-bit message).
  const Bytes a3(200, 0xA3);
  // The indexes 1 and 3 pick SHA3-256 and SHA3-512 by their place in kVariants, so reordering that
  // table breaks these two checks.
  EXPECT_EQ(to_hex(ours(kVariants[1], a3, 0)), "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787");
  EXPECT_EQ(to_hex(ours(kVariants[3], a3, 0)),
            "e76dfad22084a8b1467fcf2ffa58361bec7628edf5f3fdc0e4805dc48caeeca81b7c13c30adf52a3659584739a2df46be589c"
            "51ca1a4a8416df6545a1ce8ba00");
  int seen = 0;
  for (const auto& c : vorn::test::load_hash_cases()) {
    for (const auto& v : kVariants) {
      if (c.alg != v.evp) continue;
      SCOPED_TRACE("hash_cross.txt line " + std::to_string(c.line));
      EXPECT_EQ(to_hex(ours(v, c.msg, c.out.size())), to_hex(c.out));
      seen++;
    }
  }
  EXPECT_GE(seen, 6 * 15);
}

TEST(Sha3, MatchesOpenSSLAroundTheRate) {
  uint64_t seed = 50;
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.evp);
    // The capacity is twice mdlen and the rest of the 200-byte state is the rate: 144 for
    // SHA3-224, 72 for SHA3-512, 168 for SHAKE-128.
    const size_t r = 200 - 2 * v.mdlen;
    // At r - 1 a single byte is left for padding, so the domain bits and the final bit share it.
    // At r the block is full and the padding needs a block of its own.
    for (size_t len : {size_t{0}, size_t{1}, r - 2, r - 1, r, r + 1, 2 * r - 1, 2 * r, 2 * r + 1, size_t{1000}}) {
      const Bytes msg = random_bytes(len, seed++);
      for (size_t outlen : {size_t{0}, size_t{1}, r - 1, r, r + 1, size_t{500}}) {
        // Fixed-length variants have no output length to vary, so they run once with 0 and leave
        // the loop.
        if (!v.xof && outlen != 0) break;
        const Bytes want = vorn::test::evp_hash(v.evp, msg, outlen);
        ASSERT_EQ(to_hex(ours(v, msg, outlen)), to_hex(want)) << "len " << len << " out " << outlen;
        // The same input fed through update in two pieces at every cut.
        for (size_t cut = 0; cut <= len; cut += (len < 400 ? 1 : 37)) {
          sha3_ctx c;
          sha3_init(&c, v.mdlen);
          sha3_update(&c, msg.data(), cut);
          sha3_update(&c, msg.data() + cut, len - cut);
          Bytes out(want.size());
          if (v.xof) {
            shake_out(&c, out.data(), out.size());
          } else {
            sha3_final(&c, out.data());
          }
          ASSERT_EQ(to_hex(out), to_hex(want)) << "len " << len << " cut " << cut;
        }
      }
    }
  }
}

TEST(Sha3, ShakeOutputInPiecesContinuesTheStream) {
  for (const size_t mdlen : {16, 32}) {
    const Bytes msg = random_bytes(77, mdlen);
    Bytes whole(500);
    shake(whole.data(), whole.size(), msg.data(), msg.size(), mdlen);
    const size_t r = 200 - 2 * mdlen;
    // 7-byte pieces, single bytes, and pieces that end exactly on the rate.
    for (const size_t step : {size_t{7}, size_t{1}, r, r - 1, size_t{2} * r}) {
      sha3_ctx c;
      sha3_init(&c, mdlen);
      sha3_update(&c, msg.data(), msg.size());
      Bytes got;
      while (got.size() < whole.size()) {
        const size_t n = std::min(step, whole.size() - got.size());
        Bytes piece(n);
        shake_out(&c, piece.data(), n);
        got.insert(got.end(), piece.begin(), piece.end());
        // For SHAKE-128 this holds after 168 and 336 bytes. The last piece is cut to 164 bytes, so
        // the final pass is not checked.
        if (step == r && got.size() % r == 0) {
          EXPECT_EQ(c.pos, r) << "next block is computed on demand";
        }
      }
      EXPECT_EQ(to_hex(got), to_hex(whole)) << "step " << step;
      // mdlen reads 0 once output has been taken, so the context no longer tells which SHAKE it
      // was set up for.
      EXPECT_EQ(c.mdlen, 0u);
    }
  }
}

TEST(Sha3, FullBlockPermutesAtOnce) {
  const Bytes msg = random_bytes(136, 3);
  sha3_ctx c;
  sha3_init(&c, 32);
  EXPECT_EQ(c.rate, 136u);
  sha3_update(&c, msg.data(), 135);
  EXPECT_EQ(c.pos, 135u);
  Bytes before(c.st, c.st + 200);
  sha3_update(&c, msg.data() + 135, 1);
  // Absorbing permutes as soon as the block is full, unlike squeezing, which waits until more
  // output is asked for. The later final call therefore pads an empty block.
  EXPECT_EQ(c.pos, 0u);
  // After a permutation the capacity part is no longer zero.
  EXPECT_NE(to_hex(Bytes(c.st + 136, c.st + 200)), std::string(128, '0'));
  uint8_t out[32];
  sha3_final(&c, out);
  EXPECT_EQ(to_hex(out, 32), to_hex(vorn::test::evp_hash("SHA3-256", msg)));
}

TEST(Sha3, OversizedMdlenStaysInsideTheState) {
  sha3_ctx c;
  // Unclamped, 200 - 2 * 150 would be negative and wrap around as an unsigned rate. The largest
  // accepted mdlen of 99 still leaves a rate of 2.
  sha3_init(&c, 150);
  EXPECT_GE(c.rate, 2u);
  EXPECT_LE(c.mdlen, 99u);
  const Bytes msg = random_bytes(300, 4);
  sha3_update(&c, msg.data(), msg.size());
  // Sized from the reduced mdlen in the context, not from the 150 asked for, to match what the
  // context now holds.
  Bytes out(c.mdlen);
  sha3_final(&c, out.data());
}

TEST(Sha3, PermutationKnownAnswerAndCrossCheck) {
  // Keccak-f[1600] of the zero state (first two lanes, from the Keccak team's
  // reference output).
  uint64_t st[25] = {};
  keccak_f1600(st);
  EXPECT_EQ(st[0], 0xF1258F7940E1DDE7ULL);
  EXPECT_EQ(st[1], 0x84D5CCF933C0478AULL);
  // The byte-string entry point copies the lanes in and out of the lattice
  // layer's permutation; both must agree on random states, including
  // through an unaligned buffer here.
  for (int i = 0; i < 50; i++) {
    const Bytes r = random_bytes(200, 500 + i);
    uint64_t a[25];
    std::memcpy(a, r.data(), 200);
    // The array itself is 8-byte aligned, so buf + 1 is certain to be misaligned. The 201st byte
    // makes room for that shift.
    alignas(8) uint8_t buf[201];
    std::memcpy(buf + 1, r.data(), 200);
    keccak_f1600(buf + 1);
    vorn::hash::keccak_f1600_portable(a);
    ASSERT_EQ(0, std::memcmp(a, buf + 1, 200)) << i;
  }
}

}  // namespace
