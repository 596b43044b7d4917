// SHA-2: FIPS 180-4 known answers, cross-confirmed vectors, differential
// against OpenSSL for random lengths and split points, the split
// finalisation, context copies, accelerated vs portable compression, and
// the multi-lane compressions against the one-lane one.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "common/hex.h"
#include "cross_cases.h"
#include "evp_hash.h"
#include "hash/sha2_internal.h"
#include "hash/sha2_lanes.h"
#include "platform/services.h"
#include "vorn/platform.h"
#include "vorn/sha2.h"

namespace {

using vorn::test::Bytes;
using vorn::test::from_hex;
using vorn::test::random_bytes;
using vorn::test::to_hex;

// One SHA-2 variant: its incremental form (any context size) and its one-shot.
struct Variant {
  const char* evp;   // OpenSSL name, also the vector-file name
  size_t outlen;
  // Says which context type the variant uses, and so which of the two init pointers below is set.
  // The other one is null in kVariants, so wide must be tested before either is called.
  bool wide;         // 128-byte blocks (sha2_512_ctx)
  void (*init256)(sha2_256_ctx*);
  void (*init512)(sha2_512_ctx*);
  void (*oneshot)(uint8_t*, const uint8_t*, size_t);
  // Input bytes taken per compression. The tests build their boundary lengths from it, so one
  // length list covers both widths.
  size_t block() const { return wide ? 128 : 64; }
};

const Variant kVariants[] = {
    {"SHA2-224", 28, false, sha2_224_init, nullptr, sha2_224},
    {"SHA2-256", 32, false, sha2_256_init, nullptr, sha2_256},
    {"SHA2-384", 48, true, nullptr, sha2_384_init, sha2_384},
    {"SHA2-512", 64, true, nullptr, sha2_512_init, sha2_512},
    {"SHA2-512/224", 28, true, nullptr, sha2_512_224_init, sha2_512_224},
    {"SHA2-512/256", 32, true, nullptr, sha2_512_256_init, sha2_512_256},
};

// Hashes msg through init/update/final_len, feeding it in the pieces whose
// lengths are listed (the rest in one final piece).
Bytes incremental(const Variant& v, const Bytes& msg, const std::vector<size_t>& pieces) {
  // Sized to the variant's own digest, so a truncated variant such as SHA2-512/224 asks final_len
  // for 28 bytes rather than the full 64.
  Bytes out(v.outlen);
  size_t off = 0;
  // Both parameters are auto, so the same loop drives the 64-byte and the 128-byte contexts. off
  // is shared by reference and carries the position from the listed pieces to the closing call.
  auto feed = [&](auto update, auto* ctx) {
    for (size_t p : pieces) {
      // Clamping lets one piece list serve messages of any length. With 5 bytes and pieces {1, 2,
      // 3, 5} the calls get 1, 2, 2 and 0 bytes, so empty updates in mid-stream are exercised as
      // well.
      p = std::min(p, msg.size() - off);
      update(ctx, msg.data() + off, p);
      off += p;
    }
    // When the pieces already cover the message this is an update of length 0, which must leave
    // the digest unchanged.
    update(ctx, msg.data() + off, msg.size() - off);
  };
  if (v.wide) {
    sha2_512_ctx c;
    v.init512(&c);
    feed(sha2_512_update, &c);
    sha2_512_final_len(&c, out.data(), out.size());
  } else {
    sha2_256_ctx c;
    v.init256(&c);
    feed(sha2_256_update, &c);
    sha2_256_final_len(&c, out.data(), out.size());
  }
  return out;
}

TEST(Sha2, MillionAKnownAnswers) {
  // FIPS 180-4 example values for one million 'a' (0x61) bytes.
  const Bytes msg(1000000, 'a');
  const struct {
    const char* alg;
    const char* hex;
  } kat[] = {
      {"SHA2-224", "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
      {"SHA2-256", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"SHA2-384",
       "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
      {"SHA2-512",
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31b"
       "eb009c5c2c49aa2e4eadb217ad8cc09b"},
  };
  for (const auto& k : kat) {
    SCOPED_TRACE(k.alg);
    for (const auto& v : kVariants) {
      if (std::string(v.evp) != k.alg) continue;
      Bytes out(v.outlen);
      v.oneshot(out.data(), msg.data(), msg.size());
      EXPECT_EQ(to_hex(out), k.hex);
      // The same through odd-sized pieces that straddle block boundaries.
      EXPECT_EQ(to_hex(incremental(v, msg, {1, 63, 64, 1000, 127, 129})), k.hex);
    }
  }
  // "abc" and the two-block FIPS 180-4 message.
  const std::string two_block = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  uint8_t d[32];
  // The message is 56 bytes long, the shortest tail for which the 0x80 byte and the 8-byte length
  // no longer fit the same block, so the padding needs a second one.
  sha2_256(d, reinterpret_cast<const uint8_t*>(two_block.data()), two_block.size());
  EXPECT_EQ(to_hex(d, 32), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha2, CrossConfirmedVectors) {
  int seen = 0;
  for (const auto& c : vorn::test::load_hash_cases()) {
    for (const auto& v : kVariants) {
      if (c.alg != v.evp) continue;
      SCOPED_TRACE("hash_cross.txt line " + std::to_string(c.line));
      Bytes out(v.outlen);
      v.oneshot(out.data(), c.msg.data(), c.msg.size());
      EXPECT_EQ(to_hex(out), to_hex(c.out));
      // The pieces add up to 142 bytes, more than one block of either width. Shorter messages are
      // used up early by the clamping in incremental, and longer ones send their remainder in the
      // last call.
      EXPECT_EQ(to_hex(incremental(v, c.msg, {1, 2, 3, 5, 8, 13, 21, 34, 55})), to_hex(c.out));
      seen++;
    }
  }
  // A floor on the total over all six variants, so a vector file that is empty or whose names
  // match nothing cannot pass by checking nothing. It does not show that each variant has 15
  // cases.
  EXPECT_GE(seen, 6 * 15);
}

TEST(Sha2, MatchesOpenSSLAtBlockBoundariesAndRandomSplits) {
  uint64_t seed = 1;
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.evp);
    const size_t b = v.block();
    // b - 9 is the longest message whose padding fits one 64-byte block (55 bytes, then 0x80 and 8
    // length bytes). b - 17 is the same edge for 128-byte blocks (111 bytes, then 0x80 and 16
    // length bytes). Both widths run both edges.
    const size_t lens[] = {0, 1, b - 17, b - 16, b - 9, b - 8, b - 1, b, b + 1, 2 * b - 1, 2 * b, 2 * b + 1,
                           3 * b + 7, 1000, 4099};
    for (size_t len : lens) {
      const Bytes msg = random_bytes(len, seed++);
      const std::string want = to_hex(vorn::test::evp_hash(v.evp, msg));
      ASSERT_EQ(want.size(), 2 * v.outlen);
      Bytes out(v.outlen);
      v.oneshot(out.data(), msg.data(), msg.size());
      EXPECT_EQ(to_hex(out), want) << "one-shot len " << len;
      // Every split into two pieces for short inputs; a sample for long ones.
      for (size_t cut = 0; cut <= len; cut += (len <= 2 * b + 1 ? 1 : 97)) {
        ASSERT_EQ(to_hex(incremental(v, msg, {cut})), want) << "len " << len << " cut " << cut;
      }
      // Random three-way splits.
      const Bytes r = random_bytes(8, seed++);
      for (int k = 0; k < 8 && len > 0; k++) {
        // Both values lie in 0..len, but together they may exceed it, and incremental then
        // shortens the second. With len 10, a = 7 and c = 9 the pieces are 7, 3 and 0. An empty
        // message is left out by the loop condition, as it has nothing to split.
        const size_t a = r[k] % (len + 1), c = (r[(k + 3) & 7] * 7u) % (len + 1);
        EXPECT_EQ(to_hex(incremental(v, msg, {a, c})), want) << "len " << len;
      }
    }
  }
}

TEST(Sha2, BytewiseFeedingEqualsOneShot) {
  // 55/56 and 111/112 lie on either side of the point where padding spills into another block, and
  // the rest surround the block sizes themselves. Feeding single bytes makes every block fill up
  // through the buffer.
  for (size_t len : {55, 56, 63, 64, 65, 111, 112, 127, 128, 129}) {
    const Bytes msg = random_bytes(len, 100 + len);
    for (const auto& v : kVariants) {
      Bytes want(v.outlen);
      v.oneshot(want.data(), msg.data(), msg.size());
      EXPECT_EQ(to_hex(incremental(v, msg, std::vector<size_t>(len, 1))), to_hex(want)) << v.evp << " " << len;
    }
  }
}

// Final pad with 55 buffered bytes fits the length into the same block; with
// 56 it compresses that block and leaves a zero block carrying the length.
TEST(Sha2, FinalPadLeavesLastBlockUncompressed) {
  for (size_t n : {0, 55, 56, 63}) {
    SCOPED_TRACE(n);
    // The extra 64 bytes are compressed during update, so the state already differs from the
    // initial value and exactly n bytes remain buffered.
    const Bytes msg = random_bytes(64 + n, 7);
    sha2_256_ctx c;
    sha2_256_init(&c);
    sha2_256_update(&c, msg.data(), msg.size());
    ASSERT_EQ(c.pos, n);
    uint8_t before[32];
    std::memcpy(before, c.state, 32);
    sha2_256_final_pad(&c);
    // The length counts the compressed first block too. For n = 55 it is 119 * 8 = 952 = 0x03B8,
    // stored big-endian, so the last two bytes of the buffer are 03 and B8.
    const uint64_t bits = (64 + n) * 8;
    Bytes len_field(8);
    for (int i = 0; i < 8; i++) len_field[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    EXPECT_EQ(to_hex(c.buf + 56, 8), to_hex(len_field));
    if (n <= 55) {
      EXPECT_EQ(0, std::memcmp(c.state, before, 32)) << "one-block padding must not compress";
      EXPECT_EQ(0, std::memcmp(c.buf, msg.data() + 64, n));
      EXPECT_EQ(c.buf[n], 0x80);
      for (size_t i = n + 1; i < 56; i++) ASSERT_EQ(c.buf[i], 0) << i;
    } else {
      EXPECT_NE(0, std::memcmp(c.state, before, 32)) << "the 0x80 block must be compressed";
      for (size_t i = 0; i < 56; i++) ASSERT_EQ(c.buf[i], 0) << i;
    }
    // final_pad leaves this last compression to the caller. Afterwards the state can be compared
    // with the digest byte by byte, without any conversion.
    sha2_256_compress(&c);
    EXPECT_EQ(to_hex(c.state, 32), to_hex(vorn::test::evp_hash("SHA2-256", msg)));
  }
  // SHA-512: 111 buffered bytes fit, 112 do not; the upper half of the
  // 16-byte length field stays zero.
  for (size_t n : {111, 112}) {
    const Bytes msg = random_bytes(n, 8);
    sha2_512_ctx c;
    sha2_512_init(&c);
    sha2_512_update(&c, msg.data(), msg.size());
    sha2_512_final_pad(&c);
    for (size_t i = 112; i < 120; i++) EXPECT_EQ(c.buf[i], 0);
    // For n = 111 the bit count is 888 = 0x0378, so these two bytes are 03 and 78. For n = 112 it
    // is 896 = 0x0380.
    EXPECT_EQ(c.buf[126], static_cast<uint8_t>((n * 8) >> 8));
    EXPECT_EQ(c.buf[127], static_cast<uint8_t>(n * 8));
    sha2_512_compress(&c);
    EXPECT_EQ(to_hex(c.state, 64), to_hex(vorn::test::evp_hash("SHA2-512", msg)));
  }
}

// A padded block can be patched and recompressed from a saved state: the way
// hash chains reuse one padded block.
TEST(Sha2, PatchedPaddedBlockRecompresses) {
  const Bytes prefix = random_bytes(64, 9);
  sha2_256_ctx base;
  sha2_256_init(&base);
  // The prefix is exactly one block, so base holds a state after one compression and no buffered
  // bytes. Each round starts again from it.
  sha2_256_update(&base, prefix.data(), prefix.size());
  for (int i = 0; i < 3; i++) {
    Bytes tail = random_bytes(32, 10 + i);
    sha2_256_ctx c;
    sha2_256_copy(&c, &base);
    sha2_256_update(&c, tail.data(), tail.size());
    sha2_256_final_pad(&c);
    // Rewrite the 32 message bytes of the padded block and compress again.
    sha2_256_ctx p;
    sha2_256_copy(&p, &base);
    // Takes over the 0x80 byte, the zeros and the length field from c while keeping the state from
    // base. The length stays right only because the new tail also has 32 bytes: both messages are
    // 96 bytes, or 768 bits.
    std::memcpy(p.buf, c.buf, 64);
    tail = random_bytes(32, 20 + i);
    std::memcpy(p.buf, tail.data(), 32);
    sha2_256_compress(&p);
    Bytes whole = prefix;
    whole.insert(whole.end(), tail.begin(), tail.end());
    EXPECT_EQ(to_hex(p.state, 32), to_hex(vorn::test::evp_hash("SHA2-256", whole)));
  }
}

TEST(Sha2, CopyContinuesLikeTheSource) {
  const Bytes prefix = random_bytes(74, 11);  // 64 + 10: pos = 10
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.evp);
    // With 74 bytes already in, 54 more make 128, which fills a block exactly at either width. 118
    // more make 192, a boundary for the narrow variants only.
    for (size_t more : {0, 1, 54, 118, 300}) {
      const Bytes tail = random_bytes(more, 12 + more);
      Bytes a(v.outlen), b(v.outlen);
      if (v.wide) {
        sha2_512_ctx src, dst;
        v.init512(&src);
        sha2_512_update(&src, prefix.data(), prefix.size());
        // Filled with garbage first, so that a field the copy failed to set would show up as a
        // wrong digest instead of happening to be zero.
        std::memset(&dst, 0xA5, sizeof dst);
        sha2_512_copy(&dst, &src);
        sha2_512_update(&src, tail.data(), tail.size());
        sha2_512_update(&dst, tail.data(), tail.size());
        sha2_512_final_len(&src, a.data(), a.size());
        sha2_512_final_len(&dst, b.data(), b.size());
      } else {
        sha2_256_ctx src, dst;
        v.init256(&src);
        sha2_256_update(&src, prefix.data(), prefix.size());
        ASSERT_EQ(src.pos, 10u);
        std::memset(&dst, 0xA5, sizeof dst);
        sha2_256_copy(&dst, &src);
        sha2_256_update(&src, tail.data(), tail.size());
        sha2_256_update(&dst, tail.data(), tail.size());
        sha2_256_final_len(&src, a.data(), a.size());
        sha2_256_final_len(&dst, b.data(), b.size());
      }
      EXPECT_EQ(to_hex(a), to_hex(b));
      Bytes whole = prefix;
      whole.insert(whole.end(), tail.begin(), tail.end());
      EXPECT_EQ(to_hex(a), to_hex(vorn::test::evp_hash(v.evp, whole)));
    }
  }
}

TEST(Sha2, FinalLenTruncatesAndKeepsState) {
  const Bytes msg = random_bytes(100, 13);
  const Bytes full = vorn::test::evp_hash("SHA2-256", msg);
  for (size_t len : {0, 1, 16, 28, 32}) {
    sha2_256_ctx c;
    sha2_256_init(&c);
    sha2_256_update(&c, msg.data(), msg.size());
    // One byte longer than the largest digest, so even len = 32 has a marker byte behind it to
    // reveal an overrun.
    uint8_t out[33];
    std::memset(out, 0xEE, sizeof out);
    sha2_256_final_len(&c, out, len);
    EXPECT_EQ(to_hex(out, len), to_hex(full.data(), len));
    for (size_t i = len; i < sizeof out; i++) ASSERT_EQ(out[i], 0xEE) << "wrote past " << len;
    // Truncation affects the output only: the full 32-byte result remains in the state even when
    // len is 0.
    EXPECT_EQ(to_hex(c.state, 32), to_hex(full));
  }
}

// The accelerated compressions (SHA-NI / Armv8 SHA2 for SHA-256, Armv8.2
// SHA512 for SHA-512) against the portable ones on random states and
// blocks, one and several blocks per call.
TEST(Sha2, AcceleratedCompressionEqualsPortable) {
  using Fn = void (*)(uint8_t*, const uint8_t*, size_t) noexcept;
  struct Row {
    const char* name;
    Fn accel, portable;
    size_t state, block;
  };
  const Row rows[] = {
      {"SHA-256", vorn::hash::sha256_blocks_accelerated(), vorn::hash::sha256_blocks_portable, 32, 64},
      {"SHA-512", vorn::hash::sha512_blocks_accelerated(), vorn::hash::sha512_blocks_portable, 64, 128},
  };
  int ran = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.accel == nullptr) {
      std::printf("no %s instructions on this processor: skipped\n", r.name);
      continue;
    }
    ran++;
    for (int i = 0; i < 200; i++) {
      const Bytes st = random_bytes(r.state, 1000 + i);
      const size_t nblocks = 1 + i % 5;
      const Bytes data = random_bytes(r.block * nblocks, 2000 + i);
      Bytes a = st, b = st;
      r.portable(a.data(), data.data(), nblocks);
      r.accel(b.data(), data.data(), nblocks);
      ASSERT_EQ(to_hex(a), to_hex(b)) << "case " << i;
    }
  }
  if (ran == 0) GTEST_SKIP() << "no SHA-2 instructions on this processor";
}

// ---- multi-lane compressions ----

struct LaneCopy {
  const char* name;
  vorn::hash::Sha2LanesFn fn;
  unsigned width;
  bool wide;  // SHA-512
  bool runs;  // the processor has what the copy needs
};

std::vector<LaneCopy> lane_copies() {
  std::vector<LaneCopy> c;
#if defined(__x86_64__)
  const bool shani = vorn::hash::sha256_blocks_accelerated() != nullptr;
  const bool avx2 = vorn::platform::cpu_has_avx2() != 0, avx512 = vorn::platform::cpu_has_avx512() != 0;
  c.push_back({"SHA-256 SHA-NI x2", vorn::hash::sha256_x2_shani, 2, false, shani});
  c.push_back({"SHA-256 SHA-NI x4", vorn::hash::sha256_x4_shani, 4, false, shani});
  c.push_back({"SHA-256 SHA-NI x8", vorn::hash::sha256_x8_shani, 8, false, shani});
  c.push_back({"SHA-256 AVX2 x8", vorn::hash::sha256_x8_avx2, 8, false, avx2});
  c.push_back({"SHA-256 AVX-512 x16", vorn::hash::sha256_x16_avx512, 16, false, avx512});
  c.push_back({"SHA-512 AVX2 x4", vorn::hash::sha512_x4_avx2, 4, true, avx2});
  c.push_back({"SHA-512 AVX-512 x8", vorn::hash::sha512_x8_avx512, 8, true, avx512});
#endif
  return c;
}

// Lane i of a copy against the portable compression of lane i alone: random
// chaining values and data, one block (SLH-DSA's F, H and PRF) and several;
// each lane's data at its own odd offset in one buffer, so a copy that
// mixes up lanes or reads aligned only shows.
TEST(Sha2Lanes, EveryCopyEqualsOneLane) {
  int ran = 0;
  for (const LaneCopy& c : lane_copies()) {
    SCOPED_TRACE(c.name);
    if (!c.runs) {
      std::printf("%s: not on this processor, skipped\n", c.name);
      continue;
    }
    ran++;
    const size_t sb = c.wide ? 64 : 32, bb = c.wide ? 128 : 64;
    const auto portable = c.wide ? vorn::hash::sha512_blocks_portable : vorn::hash::sha256_blocks_portable;
    for (size_t nblocks : {1, 2, 3}) {
      for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(testing::Message() << nblocks << " blocks, round " << round);
        const uint64_t seed = 100 * nblocks + round;
        Bytes states = random_bytes(sb * c.width, seed);
        const Bytes data = random_bytes((bb * nblocks + 3) * c.width, seed + 50);
        Bytes want = states;
        std::vector<uint8_t*> st(c.width);
        std::vector<const uint8_t*> in(c.width);
        for (unsigned l = 0; l < c.width; l++) {
          st[l] = states.data() + sb * l;
          in[l] = data.data() + (bb * nblocks + 3) * l + l % 3;
          portable(want.data() + sb * l, in[l], nblocks);
        }
        c.fn(st.data(), in.data(), nblocks);
        ASSERT_EQ(to_hex(states), to_hex(want));
      }
    }
  }
  if (ran == 0) GTEST_SKIP() << "no multi-lane copy on this processor";
}

// The same lane given to every position: equal inputs give equal outputs in
// every lane (a lane that reads a neighbour's words shows here too).
TEST(Sha2Lanes, EqualLanesGiveEqualDigests) {
  for (const LaneCopy& c : lane_copies()) {
    if (!c.runs) continue;
    SCOPED_TRACE(c.name);
    const size_t sb = c.wide ? 64 : 32, bb = c.wide ? 128 : 64;
    const Bytes st0 = random_bytes(sb, 7), blk = random_bytes(bb, 8);
    Bytes want = st0;
    (c.wide ? vorn::hash::sha512_blocks_portable : vorn::hash::sha256_blocks_portable)(want.data(), blk.data(), 1);
    std::vector<Bytes> states(c.width, st0);
    std::vector<uint8_t*> st;
    std::vector<const uint8_t*> in(c.width, blk.data());
    for (auto& s : states) st.push_back(s.data());
    c.fn(st.data(), in.data(), 1);
    for (unsigned l = 0; l < c.width; l++) EXPECT_EQ(to_hex(states[l]), to_hex(want)) << "lane " << l;
  }
}

// The dispatched entry points under every choice this processor allows,
// for every lane count from 0 to past two full groups of the widest copy
// (partial groups run on dummy lanes or narrower copies), and with the
// portable builds forced. Lanes past `count` are never written.
TEST(Sha2Lanes, DispatchedAnyCountEqualsOneLane) {
  const char* choices[] = {"auto", "one lane", "SHA-NI", "AVX2", "AVX-512"};
  for (const char* choice : choices) {
    for (int forced = 0; forced <= 1; forced++) {
      if (!vorn::hash::sha2_lanes_use(choice)) continue;
      SCOPED_TRACE(testing::Message() << choice << (forced ? ", portable forced" : ""));
      const int before = vorn_cpu_force_portable(forced);
      const std::string name = vorn::hash::sha256_lanes_copy();
      if (forced || std::string(choice) == "one lane") {
        EXPECT_EQ(name, "one lane");
      } else if (std::string(choice) != "auto") {
        EXPECT_NE(name.find(choice), std::string::npos) << name;
      }
      for (int wide = 0; wide <= 1; wide++) {
        const size_t sb = wide ? 64 : 32, bb = wide ? 128 : 64;
        const auto many = wide ? vorn::hash::sha512_blocks_many : vorn::hash::sha256_blocks_many;
        const auto portable = wide ? vorn::hash::sha512_blocks_portable : vorn::hash::sha256_blocks_portable;
        for (unsigned count = 0; count <= 35; count++) {
          SCOPED_TRACE(testing::Message() << (wide ? "SHA-512 " : "SHA-256 ") << count << " lanes");
          const size_t nblocks = 1 + count % 2;
          Bytes states = random_bytes(sb * 36, count);
          const Bytes data = random_bytes(bb * nblocks * 36, count + 99);
          Bytes want = states;
          std::vector<uint8_t*> st(36);
          std::vector<const uint8_t*> in(36);
          for (unsigned l = 0; l < 36; l++) {
            st[l] = states.data() + sb * l;
            in[l] = data.data() + bb * nblocks * l;
            if (l < count) portable(want.data() + sb * l, in[l], nblocks);
          }
          many(st.data(), in.data(), count, nblocks);
          ASSERT_EQ(to_hex(states), to_hex(want));
        }
      }
      if (forced) {
        EXPECT_EQ(vorn::hash::sha256_lanes_width(), 1u);
        EXPECT_EQ(vorn::hash::sha512_lanes_width(), 1u);
      }
      vorn_cpu_force_portable(before);
    }
  }
  EXPECT_FALSE(vorn::hash::sha2_lanes_use("no such copy"));
  ASSERT_TRUE(vorn::hash::sha2_lanes_use("auto"));
}

}  // namespace
