// Constant time: every hash form runs on poisoned (secret) input; valgrind
// memcheck reports any branch or table index that depends on it. The engines
// hash secret seeds and keys through all of these.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/hex.h"
#include "hash/fips202_impl.h"
#include "hash/sha2_lanes.h"
#include "platform/ct_check.h"
#include "vorn/sha2.h"
#include "vorn/sha3.h"

namespace {

using vorn::test::Bytes;
using vorn::test::random_bytes;
using F = vorn::hash::Fips202<vorn::hash::PortablePermutation>;

// Runs f on a poisoned copy of msg and on a clean copy; the declassified
// outputs must agree.
template <class Fn>
void check(const Bytes& msg, size_t outlen, Fn f) {
  Bytes secret = msg, a(outlen), b(outlen);
  vorn::ct::poison(secret.data(), secret.size());
  f(a.data(), secret.data());
  vorn::ct::declassify(a.data(), a.size());
  f(b.data(), msg.data());
  EXPECT_EQ(a, b);
}

TEST(HashConstantTime, KeccakLayer) {
  const Bytes m = random_bytes(300, 1);  // spans blocks at every rate
  check(m, 64, [&](uint8_t* o, const uint8_t* in) { F::sha3_512(o, in, 300); });
  check(m, 32, [&](uint8_t* o, const uint8_t* in) { F::sha3_256(o, in, 300); });
  check(m, 200, [&](uint8_t* o, const uint8_t* in) { F::shake256(o, 200, in, 300); });
  check(m, 336, [&](uint8_t* o, const uint8_t* in) {
    vorn::hash::KeccakState st;
    F::shake128_absorb_once(&st, in, 300);
    F::shake128_squeezeblocks(o, 2, &st);
    F::release(&st);
  });
  check(m, 4 * 200, [&](uint8_t* o, const uint8_t* in) {
    F::shake256x4(o, o + 200, o + 400, o + 600, 200, in, in + 1, in + 2, in + 3, 290);
  });
  check(m, 4 * 168, [&](uint8_t* o, const uint8_t* in) {
    vorn::hash::KeccakStateX4 st;
    F::shake128x4_absorb_once(&st, in, in + 1, in + 2, in + 3, 290);
    F::shake128x4_squeezeblocks(o, o + 168, o + 336, o + 504, 1, &st);
    F::release_x4(&st);
  });
  check(m, 300, [&](uint8_t* o, const uint8_t* in) {
    vorn::hash::KeccakIncState st;
    F::shake256_init(&st);
    F::shake256_absorb(&st, in, 100);
    F::shake256_absorb(&st, in + 100, 200);
    F::shake256_finalize(&st);
    F::shake256_squeeze(o, 137, &st);
    F::shake256_squeeze(o + 137, 163, &st);
    F::release(&st);
  });
}

TEST(HashConstantTime, Sha2AndSha3) {
  const Bytes m = random_bytes(300, 2);
  check(m, 32, [&](uint8_t* o, const uint8_t* in) { sha2_256(o, in, 300); });
  check(m, 64, [&](uint8_t* o, const uint8_t* in) { sha2_512(o, in, 300); });
  check(m, 32, [&](uint8_t* o, const uint8_t* in) {
    sha2_256_ctx c, d;
    sha2_256_init(&c);
    sha2_256_update(&c, in, 70);
    sha2_256_copy(&d, &c);
    sha2_256_update(&d, in + 70, 230);
    sha2_256_final_pad(&d);
    sha2_256_compress(&d);
    std::memcpy(o, d.state, 32);
  });
  check(m, 48, [&](uint8_t* o, const uint8_t* in) { sha3(o, 48, in, 300); });
  check(m, 500, [&](uint8_t* o, const uint8_t* in) {
    sha3_ctx c;
    sha3_init(&c, 16);
    sha3_update(&c, in, 300);
    shake_out(&c, o, 7);
    shake_out(&c, o + 7, 493);
  });
  check(m, 200, [&](uint8_t* o, const uint8_t* in) {
    std::memcpy(o, in, 200);
    keccak_f1600(o);
  });
}

// The multi-lane SHA-256 and SHA-512 under every choice this processor (or
// valgrind's model of it: no AVX-512) runs, with lane counts that take the
// full copies, their narrower forms and the dummy-padded last group. The
// secret is the data and the chaining values alike.
TEST(HashConstantTime, Sha2Lanes) {
  int ran = 0;
  for (const char* choice : {"SHA-NI", "AVX2", "AVX-512", "one lane"}) {
    if (!vorn::hash::sha2_lanes_use(choice)) {
      std::printf("%s: not on this processor, skipped\n", choice);
      continue;
    }
    ran++;
    SCOPED_TRACE(choice);
    for (int wide = 0; wide <= 1; wide++) {
      const size_t sb = wide ? 64 : 32, bb = wide ? 128 : 64;
      const auto many = wide ? vorn::hash::sha512_blocks_many : vorn::hash::sha256_blocks_many;
      for (unsigned count : {1u, 3u, 15u, 16u}) {
        const Bytes m = random_bytes(count * (sb + 2 * bb), count + 10 * wide);
        check(m, count * sb, [&](uint8_t* o, const uint8_t* in) {
          uint8_t* st[16];
          const uint8_t* data[16];
          for (unsigned l = 0; l < count; l++) {
            std::memcpy(o + sb * l, in + sb * l, sb);
            st[l] = o + sb * l;
            data[l] = in + count * sb + 2 * bb * l;
          }
          many(st, data, count, 2);
        });
      }
    }
  }
  vorn::hash::sha2_lanes_use("auto");
  EXPECT_GE(ran, 1);
}

}  // namespace
