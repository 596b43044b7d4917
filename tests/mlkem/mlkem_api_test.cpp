// The VORN_KEM_* surface: descriptors, names, sizes, error texts, argument
// checks, and key pairs that round-trip through every entry point.
#include <gtest/gtest.h>

#include <cstring>

#include "common/vectors.h"
#include "mlkem/mlkem_test_util.h"
#include "vorn/kem.h"

namespace vorn::test {
namespace {

// Looks up each parameter set three ways, by canonical name, by a differently cased name and by
// level, and holds all three results to one table of expected values. The constant descriptor and
// the per-level getters are then held to the same row, so a size changed in one place only fails
// here.
TEST(MlKemApi, DescriptorsByNameAndLevel) {
  struct Row {
    const char* name;
    const char* lower;
    int level;
    size_t pk, sk, ct;
  };
  // The sizes follow from the FIPS 203 module rank k, which is 2, 3 and 4 for these rows. For k =
  // 2 the public key is 384*2 + 32 = 800 bytes, the secret key 768*2 + 96 = 1632, and the
  // ciphertext 32*(10*2 + 4) = 768.
  const Row rows[] = {{"ML-KEM-512", "ml-kem-512", 1, 800, 1632, 768},
                      {"ML-KEM-768", "Ml-Kem-768", 3, 1184, 2400, 1088},
                      {"ML-KEM-1024", "ml-kem-1024", 5, 1568, 3168, 1568}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VORN_KEM* a = VORN_KEM_new(r.name);
    // The spelling differs only in case, yet the name check below expects the canonical form, so
    // lookup must ignore case and must not echo the caller's string.
    VORN_KEM* b = VORN_KEM_new(r.lower);
    VORN_KEM* c = VORN_KEM_new_by_level(r.level);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(VORN_KEM_is_initialized(), 1);  // new initialises on demand
    for (VORN_KEM* d : {a, b, c}) {
      EXPECT_STREQ(d->name, r.name);
      EXPECT_EQ(d->level, r.level);
      EXPECT_EQ(d->flags[0], 1);
      EXPECT_EQ(d->flags[1], 1);
      EXPECT_EQ(d->public_key_size, r.pk);
      EXPECT_EQ(d->secret_key_size, r.sk);
      EXPECT_EQ(d->ciphertext_size, r.ct);
      EXPECT_EQ(d->shared_secret_size, 32u);
      EXPECT_EQ(d->keypair, a->keypair);
      EXPECT_EQ(d->encaps, a->encaps);
      EXPECT_EQ(d->decaps, a->decaps);
    }
    EXPECT_NE(a, c);  // copies, not the constant descriptor
    const VORN_KEM* info = nullptr;
    ASSERT_EQ(VORN_KEM_get_algorithm_info(r.lower, &info), 0);
    ASSERT_NE(info, nullptr);
    // Compares the raw bytes of the whole struct, so a copy must match the constant descriptor in
    // each field, including those not checked one by one above.
    EXPECT_EQ(std::memcmp(info, a, sizeof *info), 0);
    const VORN_KEM* info2 = nullptr;
    VORN_KEM_get_algorithm_info(r.name, &info2);
    EXPECT_EQ(info, info2);  // the one constant descriptor
    int level = 0;
    EXPECT_EQ(VORN_KEM_get_level_from_name(r.lower, &level), 0);
    EXPECT_EQ(level, r.level);
    EXPECT_EQ(VORN_KEM_is_algorithm_supported(r.lower), 1);
    EXPECT_STREQ(VORN_KEM_get_algorithm_name(r.level), r.name);
    EXPECT_EQ(VORN_KEM_get_public_key_size(r.level), r.pk);
    EXPECT_EQ(VORN_KEM_get_secret_key_size(r.level), r.sk);
    EXPECT_EQ(VORN_KEM_get_ciphertext_size(r.level), r.ct);
    // The three copies belong to the caller and are freed one by one; info and info2 point at the
    // shared constant and must not be freed.
    VORN_KEM_free(a);
    VORN_KEM_free(b);
    VORN_KEM_free(c);
  }
  EXPECT_EQ(VORN_KEM_get_shared_secret_size(), 32u);
  // Freeing NULL has to be a harmless no-op; the test passes simply by returning from it.
  VORN_KEM_free(nullptr);
}

TEST(MlKemApi, UnknownNamesAndLevels) {
  // Only case is forgiven: a trailing space, a missing hyphen, a bare family name or an empty
  // string must all fail to match.
  for (const char* name : {"ML-KEM-640", "ML-KEM", "ML-KEM-768 ", "X25519", "", "mlkem768"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VORN_KEM_new(name), nullptr);
    EXPECT_EQ(VORN_KEM_is_algorithm_supported(name), 0);
    // Starts as a non-null pointer that is never dereferenced, so the NULL check after the call
    // proves that a failed lookup clears the output.
    const VORN_KEM* info = reinterpret_cast<const VORN_KEM*>(&name);
    EXPECT_EQ(VORN_KEM_get_algorithm_info(name, &info), VORN_KEM_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(info, nullptr);
    // 77 is no valid level. Unlike the descriptor pointer above, the level output must keep its
    // old value when the lookup fails.
    int level = 77;
    EXPECT_EQ(VORN_KEM_get_level_from_name(name, &level), VORN_KEM_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(level, 77);
  }
  EXPECT_EQ(VORN_KEM_new(nullptr), nullptr);
  EXPECT_EQ(VORN_KEM_is_algorithm_supported(nullptr), 0);
  // Only 1, 3 and 5 are levels. The gaps between them are refused, and so is 512, which belongs to
  // a parameter set's name and not to its level.
  for (int level : {-1, 0, 2, 4, 6, 512}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(VORN_KEM_new_by_level(level), nullptr);
    EXPECT_EQ(VORN_KEM_get_algorithm_name(level), nullptr);
    // The size getters have no error code, so 0 stands for an unknown level; a caller must test
    // for it before allocating.
    EXPECT_EQ(VORN_KEM_get_public_key_size(level), 0u);
    EXPECT_EQ(VORN_KEM_get_secret_key_size(level), 0u);
    EXPECT_EQ(VORN_KEM_get_ciphertext_size(level), 0u);
  }
}

TEST(MlKemApi, ListAndErrorStrings) {
  // The count pointer is required: without it no list is returned, even though the list also ends
  // in NULL.
  EXPECT_EQ(VORN_KEM_list_algorithms(nullptr), nullptr);
  size_t count = 0;
  const char* const* names = VORN_KEM_list_algorithms(&count);
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(names[0], "ML-KEM-512");
  EXPECT_STREQ(names[1], "ML-KEM-768");
  EXPECT_STREQ(names[2], "ML-KEM-1024");
  // One slot past the count is readable and holds NULL, so callers may walk the list by count or
  // by terminator.
  EXPECT_EQ(names[3], nullptr);

  // Covers each code from 0 down to -9, then one value above and one far below that range, which
  // must both get the fallback text instead of indexing outside a table.
  const std::pair<int, const char*> texts[] = {
      {0, "Success"},          {-1, "General error"},
      {-2, "Invalid argument"}, {-3, "Null pointer error"},
      {-4, "Memory allocation error"}, {-5, "Random number generation error"},
      {-6, "Verification failed"},     {-7, "Decoding error"},
      {-8, "Not implemented"},         {-9, "Cryptographic operation failed"},
      {1, "Unknown error"},            {-1000, "Unknown error"}};
  for (auto [code, text] : texts) EXPECT_STREQ(VORN_KEM_get_error_string(code), text) << code;
}

TEST(MlKemApi, NullArgumentsAndBadLevelsGiveInvalidArgumentWithoutWriting) {
  VORN_KEM* kem = VORN_KEM_new("ML-KEM-512");
  ASSERT_NE(kem, nullptr);
  // Sized for ML-KEM-1024, the largest set, because the same buffers are passed at levels 1, 3 and
  // 5. Each has its own fill byte, and the copies taken next let the end of the test detect any
  // write.
  Bytes pk(1568, 1), sk(3168, 2), ct(1568, 3), ss(32, 4), seed(64, 5);
  const Bytes pk0 = pk, sk0 = sk, ct0 = ct, ss0 = ss, seed0 = seed;
  uint8_t *P = pk.data(), *S = sk.data(), *C = ct.data(), *K = ss.data(), *D = seed.data();
  constexpr int kNull = VORN_KEM_ERROR_INVALID_ARGUMENT;  // the family's answer to NULL
  constexpr int kInvalid = VORN_KEM_ERROR_INVALID_ARGUMENT;

  EXPECT_EQ(VORN_KEM_keypair(nullptr, P, S), kNull);
  EXPECT_EQ(VORN_KEM_keypair(kem, nullptr, S), kNull);
  EXPECT_EQ(VORN_KEM_keypair(kem, P, nullptr), kNull);
  EXPECT_EQ(VORN_KEM_encaps(nullptr, C, K, P), kNull);
  EXPECT_EQ(VORN_KEM_encaps(kem, nullptr, K, P), kNull);
  EXPECT_EQ(VORN_KEM_encaps(kem, C, nullptr, P), kNull);
  EXPECT_EQ(VORN_KEM_encaps(kem, C, K, nullptr), kNull);
  EXPECT_EQ(VORN_KEM_decaps(nullptr, K, C, S), kNull);
  EXPECT_EQ(VORN_KEM_decaps(kem, nullptr, C, S), kNull);
  EXPECT_EQ(VORN_KEM_decaps(kem, K, nullptr, S), kNull);
  EXPECT_EQ(VORN_KEM_decaps(kem, K, C, nullptr), kNull);
  for (auto keypair_and_seed : {VORN_KEM_keypair_and_seed, VORN_KEM_keypair_derand}) {
    EXPECT_EQ(keypair_and_seed(nullptr, P, S, D), kNull);
    EXPECT_EQ(keypair_and_seed(kem, nullptr, S, D), kNull);
    EXPECT_EQ(keypair_and_seed(kem, P, nullptr, D), kNull);
    EXPECT_EQ(keypair_and_seed(kem, P, S, nullptr), kNull);
  }
  // Here the seed is an input, while in the two functions above it is an output. Its NULL case is
  // checked in KeyPairFromSeedAndInputChecks.
  EXPECT_EQ(VORN_KEM_keypair_from_seed(nullptr, P, S, D), kNull);
  EXPECT_EQ(VORN_KEM_keypair_from_seed(kem, nullptr, S, D), kNull);
  EXPECT_EQ(VORN_KEM_keypair_from_seed(kem, P, nullptr, D), kNull);
  EXPECT_EQ(VORN_KEM_check_public_key(nullptr, P), kNull);
  EXPECT_EQ(VORN_KEM_check_public_key(kem, nullptr), kNull);
  EXPECT_EQ(VORN_KEM_check_secret_key(nullptr, S), kNull);
  EXPECT_EQ(VORN_KEM_check_secret_key(kem, nullptr), kNull);
  EXPECT_EQ(VORN_KEM_encaps_derand(nullptr, C, K, P, D), kNull);
  EXPECT_EQ(VORN_KEM_encaps_derand(kem, nullptr, K, P, D), kNull);
  EXPECT_EQ(VORN_KEM_encaps_derand(kem, C, nullptr, P, D), kNull);
  EXPECT_EQ(VORN_KEM_encaps_derand(kem, C, K, nullptr, D), kNull);
  EXPECT_EQ(VORN_KEM_encaps_derand(kem, C, K, P, nullptr), kNull);
  for (int level : {1, 3, 5}) {
    EXPECT_EQ(VORN_KEM_keypair_generate(level, nullptr, S), kNull);
    EXPECT_EQ(VORN_KEM_keypair_generate(level, P, nullptr), kNull);
    EXPECT_EQ(VORN_KEM_encapsulate(level, nullptr, K, P), kNull);
    EXPECT_EQ(VORN_KEM_encapsulate(level, C, nullptr, P), kNull);
    EXPECT_EQ(VORN_KEM_encapsulate(level, C, K, nullptr), kNull);
    EXPECT_EQ(VORN_KEM_decapsulate(level, nullptr, C, S), kNull);
    EXPECT_EQ(VORN_KEM_decapsulate(level, K, nullptr, S), kNull);
    EXPECT_EQ(VORN_KEM_decapsulate(level, K, C, nullptr), kNull);
  }
  // A NULL pointer is reported before a bad level.
  EXPECT_EQ(VORN_KEM_keypair_generate(2, nullptr, S), kNull);
  EXPECT_EQ(VORN_KEM_encapsulate(2, C, K, nullptr), kNull);
  for (int level : {0, 2, 4, 6, -3}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(VORN_KEM_keypair_generate(level, P, S), kInvalid);
    EXPECT_EQ(VORN_KEM_encapsulate(level, C, K, P), kInvalid);
    EXPECT_EQ(VORN_KEM_decapsulate(level, K, C, S), kInvalid);
    // A descriptor whose level was tampered with is refused too.
    VORN_KEM bad = *kem;
    // Only the local copy is altered, so kem stays valid for the later checks and for
    // VORN_KEM_free.
    bad.level = level;
    EXPECT_EQ(VORN_KEM_keypair_and_seed(&bad, P, S, D), kInvalid);
    EXPECT_EQ(VORN_KEM_keypair_derand(&bad, P, S, D), kInvalid);
    EXPECT_EQ(VORN_KEM_keypair_from_seed(&bad, P, S, D), kInvalid);
    EXPECT_EQ(VORN_KEM_check_public_key(&bad, P), kInvalid);
    EXPECT_EQ(VORN_KEM_check_secret_key(&bad, S), kInvalid);
    EXPECT_EQ(VORN_KEM_encaps_derand(&bad, C, K, P, D), kInvalid);
  }
  // A descriptor without its functions is an invalid one, not a NULL argument.
  VORN_KEM empty = *kem;
  empty.keypair = nullptr;
  empty.encaps = nullptr;
  empty.decaps = nullptr;
  EXPECT_EQ(VORN_KEM_keypair(&empty, P, S), kInvalid);
  EXPECT_EQ(VORN_KEM_encaps(&empty, C, K, P), kInvalid);
  EXPECT_EQ(VORN_KEM_decaps(&empty, K, C, S), kInvalid);
  EXPECT_EQ(VORN_KEM_get_algorithm_info(nullptr, nullptr), kNull);
  const VORN_KEM* info = nullptr;
  EXPECT_EQ(VORN_KEM_get_algorithm_info(nullptr, &info), kNull);
  EXPECT_EQ(VORN_KEM_get_algorithm_info("ML-KEM-512", nullptr), kNull);
  int level = 0;
  EXPECT_EQ(VORN_KEM_get_level_from_name(nullptr, &level), kNull);
  EXPECT_EQ(VORN_KEM_get_level_from_name("ML-KEM-512", nullptr), kNull);

  // Every call above was meant to fail, so all five buffers must still hold their fill bytes. The
  // seed is included because keypair_and_seed writes to it: drawing a seed before checking the
  // level would show up here.
  EXPECT_EQ(pk, pk0);
  EXPECT_EQ(sk, sk0);
  EXPECT_EQ(ct, ct0);
  EXPECT_EQ(ss, ss0);
  EXPECT_EQ(seed, seed0);
  VORN_KEM_free(kem);
}

class MlKemApiRoundTrip : public ::testing::TestWithParam<MlKemBuild> {};

// Crosses the public functions with the build's own functions taken from the parameter, so
// agreement shows more than the public interface being consistent with itself.
TEST_P(MlKemApiRoundTrip, EveryEntryPointAgrees) {
  const MlKemBuild& b = GetParam();
  VORN_KEM* kem = VORN_KEM_new_by_level(b.level);
  ASSERT_NE(kem, nullptr);

  // keypair_and_seed (and keypair_derand, its former name) hands back the
  // seed that regenerates the same pair; each call draws a new seed.
  Bytes pk(b.pk_bytes), sk(b.sk_bytes), seed(64), first_seed;
  for (auto keypair_and_seed : {VORN_KEM_keypair_and_seed, VORN_KEM_keypair_derand}) {
    ASSERT_EQ(keypair_and_seed(kem, pk.data(), sk.data(), seed.data()), 0);
    KeyPair again = keypair_from_seed(b, seed);
    EXPECT_EQ(again.pk, pk);
    EXPECT_EQ(again.sk, sk);
    // On the first pass first_seed is still empty, so this holds by length alone; the second pass
    // compares two drawn seeds.
    EXPECT_NE(seed, first_seed);
    first_seed = seed;
  }

  Bytes ct(b.ct_bytes), ss(32), ss2(32);
  ASSERT_EQ(VORN_KEM_encaps(kem, ct.data(), ss.data(), pk.data()), 0);
  ASSERT_EQ(VORN_KEM_decaps(kem, ss2.data(), ct.data(), sk.data()), 0);
  // ML-KEM decapsulation answers a bad ciphertext with a pseudorandom secret and not with an
  // error, so the return code alone proves little; comparing the secrets is the real check.
  EXPECT_EQ(ss, ss2);
  // Calls the descriptor's function pointers directly, which must work the same as the wrappers
  // that take the descriptor.
  ASSERT_EQ(kem->encaps(ct.data(), ss.data(), pk.data()), 0);
  ASSERT_EQ(kem->decaps(ss2.data(), ct.data(), sk.data()), 0);
  EXPECT_EQ(ss, ss2);

  Bytes pk2(b.pk_bytes), sk2(b.sk_bytes);
  ASSERT_EQ(VORN_KEM_keypair_generate(b.level, pk2.data(), sk2.data()), 0);
  EXPECT_NE(pk2, pk);
  // Overwrites the pair from the seed loop, so the comparison after it tests a new key. From here
  // on only pk2 and sk2 are used.
  ASSERT_EQ(VORN_KEM_keypair(kem, pk.data(), sk.data()), 0);
  EXPECT_NE(pk2, pk);
  ASSERT_EQ(VORN_KEM_encapsulate(b.level, ct.data(), ss.data(), pk2.data()), 0);
  // Encapsulated through the public interface but decapsulated by the build's own function, so
  // both must agree on the key and ciphertext encodings.
  ASSERT_EQ(b.dec(ss2.data(), ct.data(), sk2.data()), 0);
  EXPECT_EQ(ss, ss2);

  // Deterministic encapsulation matches the engine with the same coins.
  const Bytes coins = random_bytes(32, 3);
  Bytes ct3(b.ct_bytes), ss3(32);
  ASSERT_EQ(VORN_KEM_encaps_derand(kem, ct.data(), ss.data(), pk2.data(), coins.data()), 0);
  ASSERT_EQ(b.enc_derand(ct3.data(), ss3.data(), pk2.data(), coins.data()), 0);
  EXPECT_EQ(ct, ct3);
  EXPECT_EQ(ss, ss3);

  VORN_KEM_free(kem);
}

// KeyGen_internal(d, z) from a caller's seed gives the ACVP keys, and the
// two FIPS 203 input checks accept them and refuse them corrupted.
TEST(MlKemApi, KeyPairFromSeedAndInputChecks) {
  for (const VectorCase& c : load_vectors("mlkem_keygen.txt")) {
    SCOPED_TRACE(c.where());
    VORN_KEM* kem = VORN_KEM_new(c.str("parameterSet").c_str());
    ASSERT_NE(kem, nullptr);
    Bytes seed = c.bytes("d");
    const Bytes z = c.bytes("z");
    // The 64-byte seed is d followed by z, 32 bytes each. Swapping them would give a different key
    // pair and miss the expected ek and dk.
    seed.insert(seed.end(), z.begin(), z.end());
    Bytes pk(kem->public_key_size), sk(kem->secret_key_size);
    ASSERT_EQ(VORN_KEM_keypair_from_seed(kem, pk.data(), sk.data(), seed.data()), 0);
    EXPECT_EQ(pk, c.bytes("ek"));
    EXPECT_EQ(sk, c.bytes("dk"));
    EXPECT_EQ(VORN_KEM_check_public_key(kem, pk.data()), 0);
    EXPECT_EQ(VORN_KEM_check_secret_key(kem, sk.data()), 0);
    Bytes big = pk;
    big[0] = 0xff;  // first coefficient 4095
    // Coefficients are packed in 12 bits, low byte first, so the first one is byte 0 plus the low
    // nibble of byte 1: 0xff + 0xf00 = 4095, above the largest allowed value 3328. The OR leaves
    // the high nibble, part of the second coefficient, alone.
    big[1] |= 0x0f;
    EXPECT_NE(VORN_KEM_check_public_key(kem, big.data()), 0);
    Bytes bad_hash = sk;
    // A secret key ends with the 32-byte hash of the public key and then the 32-byte z, so size -
    // 64 is the first hash byte, offset 1568 for ML-KEM-512. A flip within z would not disturb the
    // hash comparison.
    bad_hash[sk.size() - 64] ^= 1;
    EXPECT_NE(VORN_KEM_check_secret_key(kem, bad_hash.data()), 0);
    EXPECT_EQ(VORN_KEM_keypair_from_seed(kem, pk.data(), sk.data(), nullptr), VORN_KEM_ERROR_INVALID_ARGUMENT);
    VORN_KEM_free(kem);
  }
}

// Runs the round trip once for each entry of mlkem_builds(), with build_param_name supplying the
// test name suffix.
INSTANTIATE_TEST_SUITE_P(AllLevels, MlKemApiRoundTrip, ::testing::ValuesIn(mlkem_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
