// The hash functions through the shipped shared library, called by their
// exported C names as an outside program would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/hex.h"
#include "vorn/sha2.h"
#include "vorn/sha3.h"

namespace {

// Caller-side layouts of the Keccak layer's state objects.
struct alignas(32) KState {
  // 25 lanes of 8 bytes are 200 bytes, which the 32-byte alignment rounds up to 224. The library
  // writes through pointers to these objects, so size and alignment have to agree with its own
  // types.
  uint64_t s[25];
};
struct KStateX4 {
  // Room for four states of 25 lanes each.
  uint64_t s[100];
};
struct KIncState {
  uint64_t s[25];
  uint32_t pos;
};

}  // namespace

extern "C" {
// C linkage carries no parameter types, so a declaration here that drifts from the library still
// links and then misbehaves at run time. Keep these in step with the exported definitions.
void mlkem_ref_sha3_256(uint8_t* out, const uint8_t* in, size_t inlen);
void mlkem_ref_shake128_absorb_once(KState* st, const uint8_t* in, size_t inlen);
void mlkem_ref_shake128_squeezeblocks(uint8_t* out, size_t nblocks, KState* st);
void mlkem_ref_shake128_release(KState* st);
void mlkem_ref_shake256x4(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t outlen, const uint8_t* i0,
                          const uint8_t* i1, const uint8_t* i2, const uint8_t* i3, size_t inlen);
void mldsa_ref_shake256_init(KIncState* st);
void mldsa_ref_shake256_absorb(KIncState* st, const uint8_t* in, size_t inlen);
void mldsa_ref_shake256_finalize(KIncState* st);
void mldsa_ref_shake256_squeeze(uint8_t* out, size_t outlen, KIncState* st);
void mldsa_ref_shake256_release(KIncState* st);
void mldsa_ref_shake256(uint8_t* out, size_t outlen, const uint8_t* in, size_t inlen);
extern const uint64_t mlk_KeccakF_RoundConstants[24];
extern const uint64_t mld_KeccakF_RoundConstants[24];
}

namespace {

using vorn::test::to_hex;

TEST(HashExports, LatticeLayerCopies) {
  const uint8_t abc[3] = {'a', 'b', 'c'};
  uint8_t d[32];
  mlkem_ref_sha3_256(d, abc, 3);
  EXPECT_EQ(to_hex(d, 32), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");

  KState st;
  // squeezeblocks writes whole blocks, so the buffer needs the full 168-byte SHAKE128 rate
  // although only 32 bytes are compared.
  uint8_t blk[168];
  mlkem_ref_shake128_absorb_once(&st, nullptr, 0);
  mlkem_ref_shake128_squeezeblocks(blk, 1, &st);
  EXPECT_EQ(to_hex(blk, 32), "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
  mlkem_ref_shake128_release(&st);

  // SHAKE256("") in three forms: ML-DSA one-shot, ML-DSA incremental, ML-KEM four-way.
  const std::string want = "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f";
  // Each row has 33 bytes because the four-way call below asks for 33, one more than the
  // comparisons read.
  uint8_t o[4][33];
  mldsa_ref_shake256(o[0], 32, nullptr, 0);
  EXPECT_EQ(to_hex(o[0], 32), want);
  KIncState inc;
  mldsa_ref_shake256_init(&inc);
  mldsa_ref_shake256_absorb(&inc, nullptr, 0);
  // Finalize pads the message and has to sit between the last absorb and the first squeeze.
  mldsa_ref_shake256_finalize(&inc);
  // The pieces 5 + 27 make up the 32 bytes of the one-shot call, so the second squeeze must carry
  // on at byte 5 of the stream.
  mldsa_ref_shake256_squeeze(o[1], 5, &inc);
  mldsa_ref_shake256_squeeze(o[1] + 5, 27, &inc);
  mldsa_ref_shake256_release(&inc);
  EXPECT_EQ(to_hex(o[1], 32), want);
  const uint8_t empty = 0;
  mlkem_ref_shake256x4(o[0], o[1], o[2], o[3], 33, &empty, &empty, &empty, &empty, 0);
  for (auto& lane : o) EXPECT_EQ(to_hex(lane, 32), want);

  // Reading an entry from each table makes this program need the data symbols as well as the
  // functions; the two engines carry separately named tables.
  EXPECT_EQ(mlk_KeccakF_RoundConstants[0], 1u);
  EXPECT_EQ(mld_KeccakF_RoundConstants[23], 0x8000000080008008ULL);
}

TEST(HashExports, Sha2AndSha3) {
  const uint8_t abc[3] = {'a', 'b', 'c'};
  // Sized for SHA-512, the longest digest written here.
  uint8_t d[64];
  sha2_256(d, abc, 3);
  EXPECT_EQ(to_hex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  sha2_512(d, abc, 3);
  EXPECT_EQ(to_hex(d, 64),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
            "643ce80e2a9ac94fa54ca49f");
  sha2_256_ctx c;
  sha2_256_init(&c);
  sha2_256_update(&c, abc, 3);
  // d still holds the SHA-512 result at this point, so the expected SHA-256 value can only come
  // from this call.
  sha2_256_final_len(&c, d, 32);
  EXPECT_EQ(to_hex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  sha3(d, 32, abc, 3);
  EXPECT_EQ(to_hex(d, 32), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
  // The last argument, 16, selects SHAKE128: the expected bytes equal the empty-message SHAKE128
  // output in the test above.
  shake(d, 32, nullptr, 0, 16);
  EXPECT_EQ(to_hex(d, 32), "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
}

}  // namespace
