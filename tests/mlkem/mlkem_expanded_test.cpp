// Expanded keys (VORN_KEM_expand_*, VORN_KEM_keypair_expanded*): the same
// bytes as the byte-taking operations at every level, on every backend,
// also when a key expanded under one backend is used under another (the
// form is shared); a generated key's form identical to expanding the key
// afterwards; and the argument errors of the interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "mlkem/mlkem_test_util.h"
#include "vorn/kem.h"
#include "vorn/platform.h"

namespace vorn::test {
namespace {

// Checks that expanded ML-KEM keys act the same as raw key bytes. Keys reach the tests through
// expand() or the generating calls, mostly held in ExpandedPtr so that they are freed on scope
// exit, while ForcePortable switches the backend around a block and puts the earlier choice back.
// The parameterised tests derive both sides from equal seeds and coins, so outputs can be compared
// byte for byte. One test routes key memory through CountingAllocator, and the last covers refused
// arguments at level 3 and at levels that do not exist.
struct ExpandedFree {
  void operator()(VORN_KEM_EXPANDED_KEY* k) const { VORN_KEM_expanded_key_free(k); }
};
using ExpandedPtr = std::unique_ptr<VORN_KEM_EXPANDED_KEY, ExpandedFree>;

// Uses EXPECT because a gtest ASSERT can only return from a void function. A failed call is
// recorded and k, which starts null, is still wrapped, so callers assert on the returned pointer
// before using it.
ExpandedPtr expand(int level, const Bytes& key, bool secret) {
  VORN_KEM_EXPANDED_KEY* k = nullptr;
  const int rc = secret ? VORN_KEM_expand_secret_key(level, key.data(), &k)
                        : VORN_KEM_expand_public_key(level, key.data(), &k);
  EXPECT_EQ(rc, VORN_KEM_SUCCESS);
  return ExpandedPtr(k);
}

// Restores the caller's backend choice.
struct ForcePortable {
  int before;
  // The call applies the new setting and hands back the previous one, which the destructor
  // reinstates. That also happens when a failing ASSERT returns from the middle of a block, so one
  // failed test does not change the backend of the next.
  explicit ForcePortable(int on) : before(vorn_cpu_force_portable(on)) {}
  ~ForcePortable() { vorn_cpu_force_portable(before); }
};

// The parameter is the level number. Later tests on this fixture are instantiated by the same
// list, since googletest expands parameterised suites at start-up and not where the macro stands.
class MlKemExpanded : public ::testing::TestWithParam<int> {};

// The byte-taking calls give the expected values. The public and secret expanded forms must both
// reproduce them, whichever backend did the expanding and whichever does the work.
TEST_P(MlKemExpanded, SameBytesAsTheByteOperationsOnEveryBackend) {
  const int level = GetParam();
  const size_t ct_bytes = VORN_KEM_get_ciphertext_size(level);
  VORN_KEM* kem = VORN_KEM_new_by_level(level);
  ASSERT_NE(kem, nullptr);
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bytes pk(VORN_KEM_get_public_key_size(level)), sk(VORN_KEM_get_secret_key_size(level)), seed(64);
    ASSERT_EQ(VORN_KEM_keypair_derand(kem, pk.data(), sk.data(), seed.data()), 0);
    // Expanded with the build this processor picks, or the portable one.
    ExpandedPtr pub, sec;
    {
      // Odd rounds expand with the portable build. The scope ends before the key is used, and the
      // loop below then tries both settings, so two successive rounds cover all four pairings of
      // expanding and using.
      ForcePortable force(round % 2);
      pub = expand(level, pk, false);
      sec = expand(level, sk, true);
    }
    ASSERT_TRUE(pub && sec);
    EXPECT_EQ(VORN_KEM_expanded_key_level(pub.get()), level);
    // The kind matters later: a public form can only encapsulate, while the secret form does both,
    // which is why sec also encapsulates below.
    EXPECT_EQ(VORN_KEM_expanded_key_has_secret(pub.get()), 0);
    EXPECT_EQ(VORN_KEM_expanded_key_has_secret(sec.get()), 1);
    // The caller's key bytes are no longer needed.
    const Bytes pk_copy = pk, sk_copy = sk;
    // The copies had to be taken first. With the originals zeroed, an expanded key that merely
    // pointed at the caller's buffers would give different results below.
    std::fill(pk.begin(), pk.end(), 0);
    std::fill(sk.begin(), sk.end(), 0);

    for (int force : {0, 1}) {
      ForcePortable f(force);
      // The generator seed differs for each level, round and setting: level 3, round 2, force 1
      // gives 300 + 20 + 1 = 321. Rounds add at most 71, so levels never share a value.
      const Bytes coins = random_bytes(32, 100 * level + 10 * round + force);
      Bytes ct(ct_bytes), ss(32), ct_pub(ct_bytes), ss_pub(32), ct_sec(ct_bytes), ss_sec(32);
      ASSERT_EQ(VORN_KEM_encaps_derand(kem, ct.data(), ss.data(), pk_copy.data(), coins.data()), 0);
      ASSERT_EQ(VORN_KEM_encapsulate_expanded_derand(pub.get(), ct_pub.data(), ss_pub.data(), coins.data()), 0);
      ASSERT_EQ(VORN_KEM_encapsulate_expanded_derand(sec.get(), ct_sec.data(), ss_sec.data(), coins.data()), 0);
      EXPECT_EQ(ct_pub, ct);
      EXPECT_EQ(ss_pub, ss);
      EXPECT_EQ(ct_sec, ct);
      EXPECT_EQ(ss_sec, ss);

      // A valid ciphertext, and one with a flipped bit (implicit rejection).
      Bytes bad = ct;
      // The position moves with the round: round 2 flips bit 2 of byte 74, round 7 the same bit of
      // byte 259.
      bad[round * 37 % bad.size()] ^= 0x04;
      for (const Bytes* c : {&ct, &bad}) {
        Bytes want(32), got(32);
        // Implicit rejection still returns 0 and yields a secret derived from the key and
        // ciphertext, so the damaged input is judged by comparing secrets and not by the return
        // code.
        ASSERT_EQ(VORN_KEM_decapsulate(level, want.data(), c->data(), sk_copy.data()), 0);
        ASSERT_EQ(VORN_KEM_decapsulate_expanded(sec.get(), got.data(), c->data()), 0);
        EXPECT_EQ(got, want);
      }

      // Random encapsulation decapsulates to the same secret.
      Bytes ct2(ct_bytes), ss2(32), back(32);
      ASSERT_EQ(VORN_KEM_encapsulate_expanded(pub.get(), ct2.data(), ss2.data()), 0);
      ASSERT_EQ(VORN_KEM_decapsulate_expanded(sec.get(), back.data(), ct2.data()), 0);
      EXPECT_EQ(back, ss2);
    }
  }
  VORN_KEM_free(kem);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlKemExpanded, ::testing::Values(1, 3, 5));

// Generation with the expanded form: the engine's form equals, byte for
// byte, what expand_sk reads back from the generated key, on every build.
class MlKemGeneratedExpanded : public ::testing::TestWithParam<MlKemBuild> {};

TEST_P(MlKemGeneratedExpanded, SameFormAsExpandingTheGeneratedKey) {
  const MlKemBuild& b = GetParam();
  const size_t n = b.expanded_bytes();
  struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
  };
  // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100 would
  // become 163 / 64 * 64 = 128. Filling and comparing still use n.
  const size_t rounded = (n + 63) / 64 * 64;
  std::unique_ptr<void, AlignedFree> made(std::aligned_alloc(64, rounded)), read(std::aligned_alloc(64, rounded));
  ASSERT_TRUE(made && read);
  for (int round = 0; round < 16; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Bytes seed = random_bytes(64, 1000 * b.level + round);
    const KeyPair want = keypair_from_seed(b, seed);
    KeyPair got{Bytes(b.pk_bytes), Bytes(b.sk_bytes)};
    // Stale contents must not survive into either form.
    std::memset(made.get(), 0xA5, n);
    std::memset(read.get(), 0x5A, n);
    ASSERT_EQ(b.keypair_expanded_derand(got.pk.data(), got.sk.data(), seed.data(), made.get()), 0);
    // Expands the key from the plain generator, not got.sk, so the reference form does not depend
    // on the call under test.
    ASSERT_EQ(b.expand_sk(read.get(), want.sk.data()), 0);
    EXPECT_EQ(got.pk, want.pk);
    EXPECT_EQ(got.sk, want.sk);
    EXPECT_EQ(std::memcmp(made.get(), read.get(), n), 0);
  }
}

// build_param_name turns hyphens into underscores because googletest accepts only letters, digits
// and underscores in instance names, as in ML_KEM_768_avx2.
INSTANTIATE_TEST_SUITE_P(AllBuilds, MlKemGeneratedExpanded, ::testing::ValuesIn(mlkem_builds()), build_param_name);

// The interface's generation with the expanded form against generation and
// expansion apart: the same key bytes, and the same ciphertexts and secrets
// with the same coins, on either backend for either step.
TEST_P(MlKemExpanded, GenerationWithTheExpandedFormActsAsExpandingAfterwards) {
  const int level = GetParam();
  const size_t ct_bytes = VORN_KEM_get_ciphertext_size(level);
  VORN_KEM* kem = VORN_KEM_new_by_level(level);
  ASSERT_NE(kem, nullptr);
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Bytes seed = random_bytes(64, 7000 + 10 * level + round);
    Bytes pk(kem->public_key_size), sk(kem->secret_key_size), pk2(pk.size()), sk2(sk.size());
    ExpandedPtr gen, sec;
    {
      // Generation is portable in rounds 1 and 3, expansion below in rounds 2 and 3, so the four
      // rounds go through each pairing once.
      ForcePortable force(round % 2);
      VORN_KEM_EXPANDED_KEY* k = nullptr;
      ASSERT_EQ(VORN_KEM_keypair_expanded_derand(level, pk2.data(), sk2.data(), seed.data(), &k), 0);
      gen.reset(k);
    }
    {
      ForcePortable force(round / 2 % 2);
      ASSERT_EQ(VORN_KEM_keypair_from_seed(kem, pk.data(), sk.data(), seed.data()), 0);
      sec = expand(level, sk, true);
    }
    ASSERT_TRUE(gen && sec);
    EXPECT_EQ(pk2, pk);
    EXPECT_EQ(sk2, sk);
    EXPECT_EQ(VORN_KEM_expanded_key_level(gen.get()), level);
    EXPECT_EQ(VORN_KEM_expanded_key_has_secret(gen.get()), 1);
    for (int force : {0, 1}) {
      ForcePortable f(force);
      const Bytes coins = random_bytes(32, 300 * level + 10 * round + force);
      Bytes ct(ct_bytes), ss(32), ct_gen(ct_bytes), ss_gen(32);
      ASSERT_EQ(VORN_KEM_encapsulate_expanded_derand(sec.get(), ct.data(), ss.data(), coins.data()), 0);
      ASSERT_EQ(VORN_KEM_encapsulate_expanded_derand(gen.get(), ct_gen.data(), ss_gen.data(), coins.data()), 0);
      EXPECT_EQ(ct_gen, ct);
      EXPECT_EQ(ss_gen, ss);
      Bytes bad = ct;
      // The flipped byte is 5, 58, 111 and 164 over the four rounds.
      bad[(round * 53 + 5) % bad.size()] ^= 0x10;
      for (const Bytes* c : {&ct, &bad}) {
        Bytes want(32), got(32);
        // The separately expanded key is the reference here; the first test ties that form to the
        // byte-taking operations.
        ASSERT_EQ(VORN_KEM_decapsulate_expanded(sec.get(), want.data(), c->data()), 0);
        ASSERT_EQ(VORN_KEM_decapsulate_expanded(gen.get(), got.data(), c->data()), 0);
        EXPECT_EQ(got, want);
      }
    }
  }

  // The randomised form returns the seed that regenerates its key.
  Bytes pk(kem->public_key_size), sk(kem->secret_key_size), seed(64), pk2(pk.size()), sk2(sk.size());
  VORN_KEM_EXPANDED_KEY* k = nullptr;
  ASSERT_EQ(VORN_KEM_keypair_expanded(level, pk.data(), sk.data(), seed.data(), &k), 0);
  ExpandedPtr gen(k);
  ASSERT_EQ(VORN_KEM_keypair_from_seed(kem, pk2.data(), sk2.data(), seed.data()), 0);
  EXPECT_EQ(pk2, pk);
  EXPECT_EQ(sk2, sk);
  Bytes ct(ct_bytes), ss(32), back(32);
  ASSERT_EQ(VORN_KEM_encapsulate(level, ct.data(), ss.data(), pk.data()), 0);
  ASSERT_EQ(VORN_KEM_decapsulate_expanded(gen.get(), back.data(), ct.data()), 0);
  EXPECT_EQ(back, ss);
  // seed_out may be NULL.
  ASSERT_EQ(VORN_KEM_keypair_expanded(level, pk.data(), sk.data(), nullptr, &k), 0);
  VORN_KEM_expanded_key_free(k);
  VORN_KEM_free(kem);
}

// A caller's allocator holds the secret expanded key: one block taken at
// expansion or generation, given back wiped at free, and the key works as
// one of the library's own memory; an allocator that fails leaves no key.
struct CountingAllocator {
  int allocs = 0, releases = 0, fail = 0;
  size_t size = 0;
  bool wiped = true;
  // The lambdas capture nothing so that they convert to plain function pointers, and the object
  // travels as the arg pointer. It must therefore stay in place and outlive each key made with it.
  VORN_SECRET_ALLOCATOR as_allocator() {
    return {[](void* arg, size_t n) -> void* {
              auto* self = static_cast<CountingAllocator*>(arg);
              // A refused request is not counted, so allocs holds successful allocations only.
              if (self->fail) return nullptr;
              self->allocs++;
              self->size = n;
              return std::malloc(n);
            },
            [](void* arg, void* p, size_t n) {
              auto* self = static_cast<CountingAllocator*>(arg);
              self->releases++;
              // The library wipes the body (all but the alignment slack).
              const auto* b = static_cast<const uint8_t*>(p);
              size_t nonzero = 0;
              for (size_t i = 0; i < n; i++) nonzero += b[i] != 0;
              // Once false, the flag stays false for later releases. Up to 63 non-zero bytes are
              // tolerated in a block; 64 fail. The scan has to come before the block is freed.
              self->wiped = self->wiped && nonzero < 64;
              std::free(p);
            },
            this};
  }
};

TEST_P(MlKemExpanded, CallersAllocatorHoldsTheSecretForm) {
  const int level = GetParam();
  VORN_KEM* kem = VORN_KEM_new_by_level(level);
  ASSERT_NE(kem, nullptr);
  const Bytes seed = random_bytes(64, 8100 + level);
  Bytes pk(kem->public_key_size), sk(kem->secret_key_size), ct(kem->ciphertext_size), ss(32), back(32), again(32);
  ASSERT_EQ(VORN_KEM_keypair_from_seed(kem, pk.data(), sk.data(), seed.data()), 0);
  ASSERT_EQ(VORN_KEM_encapsulate(level, ct.data(), ss.data(), pk.data()), 0);
  CountingAllocator counter;
  const VORN_SECRET_ALLOCATOR a = counter.as_allocator();
  VORN_KEM_EXPANDED_KEY* x = nullptr;
  // x is expanded from sk and g is generated from the same seed, so both must recover the secret
  // in ct.
  ASSERT_EQ(VORN_KEM_expand_secret_key_in(level, sk.data(), &a, &x), 0);
  Bytes pk2(pk.size()), sk2(sk.size());
  VORN_KEM_EXPANDED_KEY* g = nullptr;
  ASSERT_EQ(VORN_KEM_keypair_expanded_derand_in(level, pk2.data(), sk2.data(), seed.data(), &a, &g), 0);
  EXPECT_EQ(counter.allocs, 2);
  // size keeps only the latest request, here the one for g, and must be at least 2048 bytes.
  EXPECT_GE(counter.size, size_t{512} * 4);
  ASSERT_EQ(VORN_KEM_decapsulate_expanded(x, back.data(), ct.data()), 0);
  ASSERT_EQ(VORN_KEM_decapsulate_expanded(g, again.data(), ct.data()), 0);
  EXPECT_EQ(back, ss);
  EXPECT_EQ(again, ss);
  VORN_KEM_expanded_key_free(x);
  VORN_KEM_expanded_key_free(g);
  EXPECT_EQ(counter.releases, 2);
  EXPECT_TRUE(counter.wiped);
  // The table a points at counter, so setting the flag makes the same allocator refuse from now
  // on.
  counter.fail = 1;
  // A non-null stale value, never dereferenced, shows that the failing call itself clears the
  // output.
  x = reinterpret_cast<VORN_KEM_EXPANDED_KEY*>(&counter);
  EXPECT_EQ(VORN_KEM_expand_secret_key_in(level, sk.data(), &a, &x), VORN_KEM_ERROR_MEMORY);
  EXPECT_EQ(x, nullptr);
  VORN_KEM_free(kem);
}

TEST(MlKemExpandedErrors, ArgumentsAndKinds) {
  // Buffer sizes are those of ML-KEM-768, which is level 3.
  Bytes pk(1184), sk(2400), ct(1088), ss(32), coins(32, 7);
  ASSERT_EQ(VORN_KEM_keypair_generate(3, pk.data(), sk.data()), 0);
  VORN_KEM_EXPANDED_KEY* k = reinterpret_cast<VORN_KEM_EXPANDED_KEY*>(&pk);  // stale value to be cleared
  EXPECT_EQ(VORN_KEM_expand_public_key(3, nullptr, &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(k, nullptr);
  // Values between and around the valid levels 1, 3 and 5.
  for (int level : {0, 2, 4, 6, -1}) {
    EXPECT_EQ(VORN_KEM_expand_public_key(level, pk.data(), &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VORN_KEM_expand_secret_key(level, sk.data(), &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(k, nullptr);
  }
  EXPECT_EQ(VORN_KEM_expand_public_key(3, pk.data(), nullptr), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_expand_secret_key(3, sk.data(), nullptr), VORN_KEM_ERROR_INVALID_ARGUMENT);

  ExpandedPtr pub = expand(3, pk, false);
  ASSERT_TRUE(pub);
  // A key made from a public key cannot decapsulate; nothing is written.
  Bytes untouched(32, 0x6B);
  // Fills ss with a known pattern so that any write by the refused call would show.
  ss = untouched;
  EXPECT_EQ(VORN_KEM_decapsulate_expanded(pub.get(), ss.data(), ct.data()), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ss, untouched);
  // Each call spoils one argument and keeps the others valid, so the error can only come from that
  // one.
  EXPECT_EQ(VORN_KEM_encapsulate_expanded(nullptr, ct.data(), ss.data()), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_encapsulate_expanded(pub.get(), nullptr, ss.data()), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_encapsulate_expanded(pub.get(), ct.data(), nullptr), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_encapsulate_expanded_derand(pub.get(), ct.data(), ss.data(), nullptr),
            VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_decapsulate_expanded(nullptr, ss.data(), ct.data()), VORN_KEM_ERROR_INVALID_ARGUMENT);
  // Generation with the expanded form.
  Bytes seed(64, 3);
  k = reinterpret_cast<VORN_KEM_EXPANDED_KEY*>(&pk);
  // The seed is an input here and may not be null, unlike the optional seed output of the
  // randomised call.
  EXPECT_EQ(VORN_KEM_keypair_expanded_derand(3, pk.data(), sk.data(), nullptr, &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(k, nullptr);
  for (int level : {0, 2, 4, 6, -1}) {
    EXPECT_EQ(VORN_KEM_keypair_expanded_derand(level, pk.data(), sk.data(), seed.data(), &k),
              VORN_KEM_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VORN_KEM_keypair_expanded(level, pk.data(), sk.data(), seed.data(), &k),
              VORN_KEM_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(k, nullptr);
  }
  EXPECT_EQ(VORN_KEM_keypair_expanded_derand(3, nullptr, sk.data(), seed.data(), &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_expanded_derand(3, pk.data(), nullptr, seed.data(), &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_expanded_derand(3, pk.data(), sk.data(), seed.data(), nullptr),
            VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_expanded(3, nullptr, sk.data(), seed.data(), &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_expanded(3, pk.data(), nullptr, seed.data(), &k), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_expanded(3, pk.data(), sk.data(), seed.data(), nullptr), VORN_KEM_ERROR_INVALID_ARGUMENT);
  // Null gives 0, which is no valid level, so it cannot be mistaken for a real key.
  EXPECT_EQ(VORN_KEM_expanded_key_level(nullptr), 0);
  EXPECT_EQ(VORN_KEM_expanded_key_has_secret(nullptr), 0);
  // Freeing null must do nothing, as with free().
  VORN_KEM_expanded_key_free(nullptr);
}

}  // namespace
}  // namespace vorn::test
