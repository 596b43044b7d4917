// The lattice engines' Keccak layer (portable copy): one-shot, block-wise,
// four-way and incremental forms against OpenSSL and against each other.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/hex.h"
#include "evp_hash.h"
#include "hash/fips202_impl.h"

namespace {

using vorn::test::Bytes;
using vorn::test::evp_hash;
using vorn::test::random_bytes;
using vorn::test::to_hex;
using F = vorn::hash::Fips202<vorn::hash::PortablePermutation>;
using vorn::hash::KeccakIncState;
using vorn::hash::KeccakState;
using vorn::hash::KeccakStateX4;

// Lengths cluster just below, at and just above the block sizes 72 (SHA3-512), 136 (SHA3-256 and
// SHAKE256) and 168 (SHAKE128), with 272 and 336 as two full blocks. Padding moves into a fresh
// block at exactly these edges.
constexpr size_t kLens[] = {0, 1, 71, 72, 73, 135, 136, 137, 143, 144, 167, 168, 169, 272, 336, 337, 1000};

// Reads the object's raw bytes, so alignment padding counts too: in a 224-byte KeccakState the 24
// bytes beyond the 200 bytes of lanes must also be zero.
template <class T>
bool all_zero(const T& obj) {
  const auto* p = reinterpret_cast<const uint8_t*>(&obj);
  for (size_t i = 0; i < sizeof obj; i++)
    if (p[i] != 0) return false;
  return true;
}

TEST(Fips202, OneShotMatchesOpenSSL) {
  uint64_t seed = 1;
  for (size_t len : kLens) {
    SCOPED_TRACE(len);
    const Bytes msg = random_bytes(len, seed++);
    uint8_t d32[32], d64[64];
    F::sha3_256(d32, msg.data(), len);
    EXPECT_EQ(to_hex(d32, 32), to_hex(evp_hash("SHA3-256", msg)));
    F::sha3_512(d64, msg.data(), len);
    EXPECT_EQ(to_hex(d64, 64), to_hex(evp_hash("SHA3-512", msg)));
    // Output lengths straddle the 136-byte block: 136 ends on it, 137 needs a second block for one
    // byte, and 500 takes three blocks plus 92 bytes.
    for (size_t outlen : {1, 32, 135, 136, 137, 272, 500}) {
      Bytes out(outlen);
      F::shake256(out.data(), outlen, msg.data(), len);
      EXPECT_EQ(to_hex(out), to_hex(evp_hash("SHAKE-256", msg, outlen))) << "out " << outlen;
    }
  }
  // Zero output length writes nothing.
  uint8_t canary = 0x5A;
  F::shake256(&canary, 0, nullptr, 0);
  EXPECT_EQ(canary, 0x5A);
}

TEST(Fips202, Shake128BlockwiseSqueezeContinuesTheStream) {
  for (size_t len : kLens) {
    const Bytes msg = random_bytes(len, 100 + len);
    // The reference is drawn in a single call, so any block skipped or repeated between the split
    // squeezes below shows up as a mismatch.
    const Bytes want = evp_hash("SHAKE-128", msg, 5 * 168);
    KeccakState st;
    F::shake128_absorb_once(&st, msg.data(), len);
    Bytes got(5 * 168);
    F::shake128_squeezeblocks(got.data(), 2, &st);
    // Asking for zero blocks must leave the state alone; if it permuted, the three blocks that
    // follow would be wrong. The calls add up to 2 + 0 + 1 + 2 = 5 blocks.
    F::shake128_squeezeblocks(got.data() + 2 * 168, 0, &st);
    F::shake128_squeezeblocks(got.data() + 2 * 168, 1, &st);
    F::shake128_squeezeblocks(got.data() + 3 * 168, 2, &st);
    EXPECT_EQ(to_hex(got), to_hex(want)) << len;
    F::release(&st);
    EXPECT_TRUE(all_zero(st));
  }
}

// absorb_once clears whatever the state held before.
TEST(Fips202, AbsorbOnceStartsFromAClearState) {
  KeccakState st;
  // A nonzero fill makes leftovers visible: if the message were xored into the old lanes, the
  // output would no longer match OpenSSL.
  std::memset(&st, 0xC3, sizeof st);
  const Bytes msg = random_bytes(40, 5);
  F::shake128_absorb_once(&st, msg.data(), msg.size());
  uint8_t out[168];
  F::shake128_squeezeblocks(out, 1, &st);
  EXPECT_EQ(to_hex(out, 168), to_hex(evp_hash("SHAKE-128", msg, 168)));
}

TEST(Fips202, FourWayEqualsFourSingleSponges) {
  for (size_t len : kLens) {
    SCOPED_TRACE(len);
    Bytes in[4];
    // Every lane gets its own seed and so its own message, which lets the comparison catch lanes
    // that are swapped or mixed.
    for (int i = 0; i < 4; i++) in[i] = random_bytes(len, 1000 * (i + 1) + len);
    // SHAKE128, three blocks in two calls.
    KeccakStateX4 x4;
    // x4 is uninitialized here and is reused for SHAKE256 further down without a release in
    // between, so both absorb calls have to set the whole state themselves.
    F::shake128x4_absorb_once(&x4, in[0].data(), in[1].data(), in[2].data(), in[3].data(), len);
    Bytes out[4];
    for (auto& o : out) o.assign(3 * 168, 0);
    F::shake128x4_squeezeblocks(out[0].data(), out[1].data(), out[2].data(), out[3].data(), 1, &x4);
    F::shake128x4_squeezeblocks(out[0].data() + 168, out[1].data() + 168, out[2].data() + 168,
                                out[3].data() + 168, 2, &x4);
    for (int i = 0; i < 4; i++) {
      // The single sponge serves as the reference for SHAKE128; the block-wise test above ties
      // that form to OpenSSL.
      KeccakState one;
      F::shake128_absorb_once(&one, in[i].data(), len);
      Bytes single(3 * 168);
      F::shake128_squeezeblocks(single.data(), 3, &one);
      EXPECT_EQ(to_hex(out[i]), to_hex(single)) << "lane " << i;
    }
    // SHAKE256 block-wise.
    F::shake256x4_absorb_once(&x4, in[0].data(), in[1].data(), in[2].data(), in[3].data(), len);
    for (auto& o : out) o.assign(2 * 136, 0);
    F::shake256x4_squeezeblocks(out[0].data(), out[1].data(), out[2].data(), out[3].data(), 2, &x4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(to_hex(out[i]), to_hex(evp_hash("SHAKE-256", in[i], 272))) << i;
    F::release_x4(&x4);
    EXPECT_TRUE(all_zero(x4));
  }
}

// The four-way one-shot has to cut its last block to size: an outlen of 137 means one full block
// and a single byte of the next, in all four lanes.
TEST(Fips202, Shake256x4MatchesSingleShakeForAnyOutputLength) {
  for (size_t len : {0, 33, 135, 136, 300}) {
    Bytes in[4];
    for (int i = 0; i < 4; i++) in[i] = random_bytes(len, 77 * (i + 1) + len);
    for (size_t outlen : {0, 1, 33, 135, 136, 137, 200, 272}) {
      SCOPED_TRACE("in " + std::to_string(len) + " out " + std::to_string(outlen));
      // One guard byte after each output must stay untouched.
      Bytes out[4];
      // With outlen 0 the buffer consists of the guard byte alone.
      for (auto& o : out) o.assign(outlen + 1, 0xA5);
      F::shake256x4(out[0].data(), out[1].data(), out[2].data(), out[3].data(), outlen, in[0].data(),
                    in[1].data(), in[2].data(), in[3].data(), len);
      for (int i = 0; i < 4; i++) {
        Bytes single(outlen);
        F::shake256(single.data(), outlen, in[i].data(), len);
        EXPECT_EQ(to_hex(out[i].data(), outlen), to_hex(single)) << "lane " << i;
        EXPECT_EQ(out[i][outlen], 0xA5) << "lane " << i << " written past its end";
      }
    }
  }
}

// Incremental SHAKE: squeeze the stream in the given piece sizes.
Bytes inc_stream(bool s128, const Bytes& msg, const std::vector<size_t>& absorb_pieces,
                 const std::vector<size_t>& squeeze_pieces) {
  KeccakIncState st;
  s128 ? F::shake128_init(&st) : F::shake256_init(&st);
  size_t off = 0;
  for (size_t p : absorb_pieces) {
    // Pieces are clamped to what is left of the message, so callers may pass more than it holds: a
    // 136-byte message with pieces {136, 0, 1} absorbs 136, 0 and 0 bytes.
    p = std::min(p, msg.size() - off);
    s128 ? F::shake128_absorb(&st, msg.data() + off, p) : F::shake256_absorb(&st, msg.data() + off, p);
    off += p;
  }
  // Whatever the pieces did not cover goes in here, so an empty list absorbs the whole message in
  // one call and a complete list ends with a zero-length absorb.
  s128 ? F::shake128_absorb(&st, msg.data() + off, msg.size() - off)
       : F::shake256_absorb(&st, msg.data() + off, msg.size() - off);
  // Padding is applied once, after the last absorb and before the first squeeze; the order is part
  // of the interface.
  s128 ? F::shake128_finalize(&st) : F::shake256_finalize(&st);
  Bytes out;
  for (size_t p : squeeze_pieces) {
    Bytes piece(p);
    s128 ? F::shake128_squeeze(piece.data(), p, &st) : F::shake256_squeeze(piece.data(), p, &st);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  F::release(&st);
  EXPECT_TRUE(all_zero(st));
  return out;
}

TEST(Fips202, IncrementalAbsorbAnySplit) {
  for (bool s128 : {true, false}) {
    const char* name = s128 ? "SHAKE-128" : "SHAKE-256";
    const size_t r = s128 ? 168 : 136;
    for (size_t len : {size_t{0}, r - 1, r, r + 1, 2 * r, 2 * r + 5}) {
      const Bytes msg = random_bytes(len, len + (s128 ? 1 : 2));
      // 300 bytes cross a block boundary for both rates: two blocks and 28 bytes of SHAKE256, one
      // block and 132 bytes of SHAKE128.
      const std::string want = to_hex(evp_hash(name, msg, 300));
      // Cuts at 0 and at len are included on purpose, so an empty first piece and an empty
      // remainder are tested too. ASSERT stops at the first bad cut instead of reporting hundreds.
      for (size_t cut = 0; cut <= len; cut++) {
        ASSERT_EQ(to_hex(inc_stream(s128, msg, {cut}, {300})), want) << name << " len " << len << " cut " << cut;
      }
      // Three pieces, one of them empty, one ending exactly on a block.
      if (len >= r) {
        EXPECT_EQ(to_hex(inc_stream(s128, msg, {r, 0, 1}, {300})), want);
      }
      EXPECT_EQ(to_hex(inc_stream(s128, msg, std::vector<size_t>(len, 1), {300})), want);
    }
  }
}

TEST(Fips202, IncrementalSqueezeAnyPieces) {
  for (bool s128 : {true, false}) {
    const char* name = s128 ? "SHAKE-128" : "SHAKE-256";
    const size_t r = s128 ? 168 : 136;
    const Bytes msg = random_bytes(50, s128);
    // Each pattern below must add up to this total, or the string comparison fails on length
    // alone. For SHAKE256 it is 3 * 136 + 11 = 419, and the last pattern is 7 + 7 + 272 + 133.
    const size_t total = 3 * r + 11;
    const std::string want = to_hex(evp_hash(name, msg, total));
    const std::vector<std::vector<size_t>> patterns = {
        {total},
        std::vector<size_t>(total, 1),
        {r, 1, total - r - 1},               // exactly one block, then one byte
        {r, r, r, 11},                       // every call ends on a block boundary
        {0, r - 1, 1, 0, r + 1, r - 1, 11},  // zero-length requests in between
        {7, 7, 2 * r, total - 14 - 2 * r},
    };
    for (const auto& p : patterns) EXPECT_EQ(to_hex(inc_stream(s128, msg, {}, p)), want) << name;
  }
}

// pos bookkeeping: a full block permutes at once; a squeeze ending on the
// boundary leaves pos = R and the next squeeze permutes first.
TEST(Fips202, IncrementalPositionAtBlockBoundaries) {
  const Bytes msg = random_bytes(136, 9);
  KeccakIncState st;
  F::shake256_init(&st);
  F::shake256_absorb(&st, msg.data(), 100);
  EXPECT_EQ(st.pos, 100u);
  // 100 + 36 fills the 136-byte block exactly, so absorb permutes right away and pos returns to 0
  // instead of resting at 136.
  F::shake256_absorb(&st, msg.data() + 100, 36);
  EXPECT_EQ(st.pos, 0u);
  F::shake256_finalize(&st);
  // In the squeeze phase pos = 136 means no output is left in the block, which makes the first
  // squeeze permute the padded state before it copies anything.
  EXPECT_EQ(st.pos, 136u);
  uint8_t out[137];
  F::shake256_squeeze(out, 0, &st);
  EXPECT_EQ(st.pos, 136u) << "a zero-length squeeze changes nothing";
  F::shake256_squeeze(out, 136, &st);
  EXPECT_EQ(st.pos, 136u);
  F::shake256_squeeze(out + 136, 1, &st);
  EXPECT_EQ(st.pos, 1u);
  // Correct positions alone would not prove correct data, so the bytes on both sides of the
  // boundary are checked as well.
  const Bytes want = evp_hash("SHAKE-256", msg, 137);
  EXPECT_EQ(to_hex(out, 137), to_hex(want));
}

TEST(Fips202, PrimitiveByteViewOperations) {
  // xor at every unaligned offset/length combination in the first 24 bytes
  // and at the end of the state, checked against a byte-level model.
  for (unsigned off = 0; off < 24; off++) {
    // The last length, 200 - off, runs to the final byte of the state; at off = 5 that is 195
    // bytes.
    for (unsigned len : {0u, 1u, 7u, 8u, 9u, 17u, 200u - off}) {
      const Bytes init = random_bytes(200, off * 1000 + len);
      const Bytes data = random_bytes(len, off * 1000 + len + 1);
      KeccakState st;
      std::memcpy(st.s, init.data(), 200);
      F::xor_bytes(&st, data.data(), off, len);
      Bytes model = init;
      for (unsigned i = 0; i < len; i++) model[off + i] ^= data[i];
      uint8_t got[200];
      F::extract_bytes(&st, got, 0, 200);
      ASSERT_EQ(to_hex(got, 200), to_hex(model)) << off << " " << len;
      Bytes part(len);
      // Extraction is repeated at the same unaligned offset, since the full read above only
      // exercises offset 0.
      F::extract_bytes(&st, part.data(), off, len);
      ASSERT_EQ(to_hex(part), to_hex(model.data() + off, len));
    }
  }
  // Byte i of the view is byte i % 8 of lane i / 8, little-endian.
  KeccakState st = {};
  const uint8_t one = 0x01;
  F::xor_bytes(&st, &one, 13, 1);
  // Byte 13 is byte 5 of lane 1, because 13 = 8 * 1 + 5, and a shift of 5 * 8 = 40 bits puts it
  // there.
  EXPECT_EQ(st.s[1], uint64_t{1} << 40);
  // Four-way forms address state i at bytes 200*i.
  KeccakStateX4 x4 = {};
  Bytes d[4];
  for (int i = 0; i < 4; i++) d[i] = random_bytes(30, 40 + i);
  // Input goes in at offset 5 and output is read from offset 3, both unaligned, and each lane is
  // compared with a single state taken through the same steps.
  F::x4_xor_bytes(&x4, d[0].data(), d[1].data(), d[2].data(), d[3].data(), 5, 30);
  F::x4_permute(&x4);
  uint8_t o[4][30];
  F::x4_extract_bytes(&x4, o[0], o[1], o[2], o[3], 3, 30);
  for (int i = 0; i < 4; i++) {
    KeccakState one_st = {};
    F::xor_bytes(&one_st, d[i].data(), 5, 30);
    F::permute(&one_st);
    uint8_t e[30];
    F::extract_bytes(&one_st, e, 3, 30);
    EXPECT_EQ(to_hex(o[i], 30), to_hex(e, 30)) << i;
  }
  // The 200 bytes of lanes are rounded up to a multiple of 32, giving 224; the four-way state
  // packs 4 * 200 = 800 with no gaps, as its byte addressing requires.
  EXPECT_EQ(sizeof(KeccakState), 224u);
  EXPECT_EQ(sizeof(KeccakStateX4), 800u);
}

}  // namespace
