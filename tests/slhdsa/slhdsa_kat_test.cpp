// Known answers: the ACVP key-generation cases for all twelve sets and the
// cross-confirmed key, signature and pre-hash signature cases (OpenSSL 3.5
// and a second implementation agree on them), plus the parameter table and
// the WOTS+ chain fast paths against plain F.
#include <gtest/gtest.h>

#include <cstring>

#include "common/hex.h"
#include "common/vectors.h"
#include "hash/sha2_lanes.h"
#include "slhdsa/slh_internal.h"
#include "slhdsa/slh_test_util.h"
#include "vorn/platform.h"

namespace vorn::test {
namespace {

// Checks SLH-DSA three ways: descriptors against a fixed table, the optimised hashing against
// plain one-lane calls, and key generation, signing and verifying against stored vectors. The
// hashing tests fill one slh_var by hand, and its address fields carry over from call to call, so
// the order of the adrs_set calls matters as much as the data. SlhDsaLanes also depends on two
// settings that outlive a call: the SHA-2 lanes choice, set and put back by the fixture, and the
// forced portable build, switched inside one test. The vector tests pick their set by the name in
// the case, and verify stored signatures even where may_sign rules out signing.
struct Table2Row {
  const slh_param* prm;
  const char* name;
  // In each row h equals d times hp, for example 63 = 7 * 9 and 68 = 17 * 4, which is a quick
  // check when a row is edited.
  uint32_t n, h, d, hp, a, k, m;
  // Sizes in bytes, written out rather than computed so that they check the size functions
  // independently. pk is 2n and sk is 4n. sig is n * (1 + k * (a + 1) + h + d * (2n + 3)): for
  // 128s that is 16 * (1 + 182 + 63 + 245) = 7856.
  size_t pk, sk, sig;
};

// FIPS 205 Table 2 with the resulting sizes.
const Table2Row kTable2[] = {
    {&slh_dsa_sha2_128s, "SLH-DSA-SHA2-128s", 16, 63, 7, 9, 12, 14, 30, 32, 64, 7856},
    {&slh_dsa_sha2_128f, "SLH-DSA-SHA2-128f", 16, 66, 22, 3, 6, 33, 34, 32, 64, 17088},
    {&slh_dsa_sha2_192s, "SLH-DSA-SHA2-192s", 24, 63, 7, 9, 14, 17, 39, 48, 96, 16224},
    {&slh_dsa_sha2_192f, "SLH-DSA-SHA2-192f", 24, 66, 22, 3, 8, 33, 42, 48, 96, 35664},
    {&slh_dsa_sha2_256s, "SLH-DSA-SHA2-256s", 32, 64, 8, 8, 14, 22, 47, 64, 128, 29792},
    {&slh_dsa_sha2_256f, "SLH-DSA-SHA2-256f", 32, 68, 17, 4, 9, 35, 49, 64, 128, 49856},
    {&slh_dsa_shake_128s, "SLH-DSA-SHAKE-128s", 16, 63, 7, 9, 12, 14, 30, 32, 64, 7856},
    {&slh_dsa_shake_128f, "SLH-DSA-SHAKE-128f", 16, 66, 22, 3, 6, 33, 34, 32, 64, 17088},
    {&slh_dsa_shake_192s, "SLH-DSA-SHAKE-192s", 24, 63, 7, 9, 14, 17, 39, 48, 96, 16224},
    {&slh_dsa_shake_192f, "SLH-DSA-SHAKE-192f", 24, 66, 22, 3, 8, 33, 42, 48, 96, 35664},
    {&slh_dsa_shake_256s, "SLH-DSA-SHAKE-256s", 32, 64, 8, 8, 14, 22, 47, 64, 128, 29792},
    {&slh_dsa_shake_256f, "SLH-DSA-SHAKE-256f", 32, 68, 17, 4, 9, 35, 49, 64, 128, 49856},
};

TEST(SlhDsaParams, DescriptorsMatchFips205Table2) {
  for (const auto& r : kTable2) {
    SCOPED_TRACE(r.name);
    const slh_param* p = r.prm;
    EXPECT_STREQ(p->alg_id, r.name);
    // The accessor is checked as well as the field, since callers can read the name through
    // either.
    EXPECT_STREQ(slh_alg_id(p), r.name);
    EXPECT_EQ(p->n, r.n);
    EXPECT_EQ(p->h, r.h);
    EXPECT_EQ(p->d, r.d);
    EXPECT_EQ(p->hp, r.hp);
    EXPECT_EQ(p->a, r.a);
    EXPECT_EQ(p->k, r.k);
    // Not a table column because it is the same for all sets. Four bits per digit give chain
    // positions 0 to 15, the limit the chain tests below keep to.
    EXPECT_EQ(p->lg_w, 4u);
    EXPECT_EQ(p->m, r.m);
    EXPECT_EQ(slh_pk_sz(p), r.pk);
    EXPECT_EQ(slh_sk_sz(p), r.sk);
    EXPECT_EQ(slh_sig_sz(p), r.sig);
  }
}

// ---- chain fast paths against repeated F with the hash address stepping ----

class SlhDsaChain : public ::testing::TestWithParam<SlhSet> {};

// Builds the expected value one F at a time, setting the hash address by hand, and compares it
// with a single call to chain.
TEST_P(SlhDsaChain, FastPathEqualsRepeatedF) {
  const slh_param* p = GetParam().prm;
  const size_t n = p->n;
  Bytes sk = random_bytes(4 * n, 7 + n);
  slh_var v;
  // The 4n random bytes are the only key material given here. They need not be a real key pair,
  // because only hash outputs are compared.
  p->mk_var(&v, nullptr, sk.data(), p);
  vorn::slhdsa::adrs_set_layer(&v, 3);
  vorn::slhdsa::adrs_set_tree(&v, 0x0123456789abcdefull);
  // Setting the type this way clears the address words after it, so the key pair and chain numbers
  // have to be set afterwards. The layer and tree set above are kept.
  vorn::slhdsa::adrs_set_type_and_clear(&v, vorn::slhdsa::WOTS_HASH);
  vorn::slhdsa::adrs_set_keypair(&v, 5);
  vorn::slhdsa::adrs_set_chain(&v, 17);
  // start takes 0, 5, 10 and 15, and steps runs from 0 to 15 - start, so chains end at position 15
  // at the furthest. With zero steps the expected output is the input itself.
  for (uint32_t start = 0; start < 16; start += 5) {
    for (uint32_t steps = 0; start + steps < 16; steps++) {
      SCOPED_TRACE(testing::Message() << "start " << start << " steps " << steps);
      Bytes in = random_bytes(n, start * 16 + steps);
      Bytes expect = in;
      for (uint32_t i = 0; i < steps; i++) {
        // Each F needs its own position in the address: start 5 with 3 steps hashes at 5, 6 and 7.
        vorn::slhdsa::adrs_set_hash(&v, start + i);
        p->hash_f(&v, expect.data(), expect.data());
      }
      Bytes got(n);
      p->chain(&v, got.data(), in.data(), start, steps);
      EXPECT_EQ(to_hex(got), to_hex(expect));
      // In place as wots_chain uses it.
      p->chain(&v, in.data(), in.data(), start, steps);
      // The in-place call has overwritten the input, so this comparison comes last; the next round
      // draws a new one.
      EXPECT_EQ(to_hex(in), to_hex(expect));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSets, SlhDsaChain, ::testing::ValuesIn(slh_sets()), slh_param_name);

// ---- multi-lane hashing against the one-lane functions ----
//
// Every set with every multi-lane choice this processor offers: the SHAKE
// sets take the four-way Keccak where it pays, the SHA-2 sets the hash
// layer's multi-lane SHA-256 / SHA-512, one row per copy of those.

struct LaneRow {
  SlhSet set;
  const char* copy;  // the SHA-2 lanes choice (sha2_lanes_use); "auto" for SHAKE
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in failure
// messages.
void PrintTo(const LaneRow& r, std::ostream* os) { *os << r.set.name << " / " << r.copy; }

std::vector<LaneRow> lane_rows() {
  std::vector<LaneRow> rows;
  for (const SlhSet& s : slh_sets()) {
    // The hash family is recognised by the set's mk_var function. A set that does not use the
    // SHA-2 one gets a single row, as the lanes choice concerns SHA-2 only.
    if (s.prm->mk_var != vorn::slhdsa::sha2_mk_var) {
      rows.push_back({s, "auto"});
      continue;
    }
    // Rows are made without asking the processor; a choice it lacks is skipped later in SetUp.
    for (const char* c : {"auto", "SHA-NI", "AVX2", "AVX-512"}) rows.push_back({s, c});
  }
  return rows;
}

// Drops the eight characters of "SLH-DSA-" and replaces what GoogleTest does not accept in a test
// name: "SLH-DSA-SHA2-128s" with "AVX-512" becomes "SHA2_128s_AVX_512".
std::string lane_row_name(const ::testing::TestParamInfo<LaneRow>& info) {
  std::string s = std::string(info.param.set.name + 8) + "_" + info.param.copy;
  for (auto& c : s)
    if (c == '-' || c == ' ') c = '_';
  return s;
}

class SlhDsaLanes : public ::testing::TestWithParam<LaneRow> {
 protected:
  void SetUp() override {
    if (!vorn::hash::sha2_lanes_use(GetParam().copy)) GTEST_SKIP() << GetParam().copy << " not on this processor";
  }
  // Runs after a skipped SetUp too, so a later test starts from the automatic choice.
  void TearDown() override { vorn::hash::sha2_lanes_use("auto"); }
};

// Runs each multi-lane function once over a batch, then recomputes every element with the matching
// one-lane function under the same address and compares the bytes.
TEST_P(SlhDsaLanes, LanesEqualOneLane) {
  const slh_param* p = GetParam().set.prm;
  const vorn::slhdsa::Lanes* x4 = vorn::slhdsa::lanes(p);
  if (x4 == nullptr) GTEST_SKIP() << "one lane only for this set on this processor";
  using namespace vorn::slhdsa;
  const size_t n = p->n;
  const unsigned len = wots_len(p);
  const unsigned width = x4->width;
  ASSERT_GE(width, 2u);
  // The pointer and index arrays below hold kMaxLanes entries, so a wider implementation would
  // overrun them.
  ASSERT_LE(width, kMaxLanes);
  Bytes sk = random_bytes(4 * n, 70 + n);
  slh_var v;
  p->mk_var(&v, nullptr, sk.data(), p);
  adrs_set_layer(&v, 2);
  adrs_set_tree(&v, 0x00fedcba98765432ull);
  adrs_set_type_and_clear(&v, WOTS_HASH);
  adrs_set_keypair(&v, 9);

  // All chains of a key pair, from given values (as verification) and from
  // their secrets (as signing), with lengths from 0 to 15 mixed.
  const Bytes in = random_bytes(len * n, 5);
  const Bytes lens = random_bytes(len, 6);
  uint32_t start[kMaxLen], steps[kMaxLen];
  for (unsigned c = 0; c < len; c++) {
    start[c] = lens[c] % 16;
    // Keeps start + steps at 15 or less. The factor c % 3 gives no steps, half of the remaining
    // ones or all of them: with start 5, chain 1 takes 5 steps and chain 8 takes 10, while every
    // seventh chain takes none.
    steps[c] = c % 7 == 0 ? 0 : (15 - start[c]) * (c % 3) / 2;
  }
  Bytes got(len * n), want(len * n);
  x4->chains(&v, got.data(), in.data(), start, steps, len);
  for (unsigned c = 0; c < len; c++) {
    adrs_set_chain(&v, c);
    p->chain(&v, want.data() + c * n, in.data() + c * n, start[c], steps[c]);
  }
  EXPECT_EQ(to_hex(got), to_hex(want)) << "chains from values";
  uint32_t zero[kMaxLen] = {};
  // A null input makes the chains begin at their secrets, so all starts are zero and the one-lane
  // counterpart is wots_chain, which takes no input value.
  x4->chains(&v, got.data(), nullptr, zero, steps, len);
  for (unsigned c = 0; c < len; c++) {
    // The type is set again for each chain without clearing, so that key pair 9, set once above,
    // stays in the address.
    adrs_set_type(&v, WOTS_HASH);
    adrs_set_chain(&v, c);
    p->wots_chain(&v, want.data() + c * n, steps[c]);
  }
  EXPECT_EQ(to_hex(got), to_hex(want)) << "chains from secrets";
  // Fewer chains than lanes (the tail of a key pair).
  Bytes got3(3 * n), want3(3 * n);
  // Chains 0, 1 and 2 take none, half and all of their remaining steps, so the short batch still
  // mixes lengths.
  x4->chains(&v, got3.data(), in.data(), start, steps, 3);
  for (unsigned c = 0; c < 3; c++) {
    adrs_set_type(&v, WOTS_HASH);
    adrs_set_chain(&v, c);
    p->chain(&v, want3.data() + c * n, in.data() + c * n, start[c], steps[c]);
  }
  EXPECT_EQ(to_hex(got3), to_hex(want3)) << "three chains";

  // FORS leaves and tree nodes, every partial lane count.
  adrs_set_type_and_clear(&v, FORS_TREE);
  adrs_set_keypair(&v, 3);
  uint32_t idx[kMaxLanes];
  // Scatters the indices over 14 bits through unsigned multiplication that wraps: lane 1 gets
  // 14769 and lane 2 gets 13154. Lane 0 keeps index 0.
  for (unsigned i = 0; i < kMaxLanes; i++) idx[i] = i == 0 ? 0 : (i * 2654435761u) & ((1u << 14) - 1);
  const Bytes l = random_bytes(kMaxLanes * n, 8), r = random_bytes(kMaxLanes * n, 9);
  for (unsigned lanes = 1; lanes <= width; lanes++) {
    SCOPED_TRACE(testing::Message() << lanes << " lanes");
    // Both buffers start as zeros and have room for kMaxLanes results, which is what lets the
    // check at the end of the loop notice a write beyond the lanes asked for.
    Bytes leaves(kMaxLanes * n), nodes(kMaxLanes * n);
    uint8_t* outs[kMaxLanes];
    uint8_t* nouts[kMaxLanes];
    const uint8_t* left[kMaxLanes];
    const uint8_t* right[kMaxLanes];
    for (unsigned i = 0; i < kMaxLanes; i++) {
      outs[i] = &leaves[i * n];
      nouts[i] = &nodes[i * n];
      left[i] = &l[i * n];
      right[i] = &r[i * n];
    }
    x4->fors_leaves(&v, outs, idx, lanes);
    // Puts the tree type back before hashing nodes, whatever type the leaf call left behind, and
    // keeps the key pair number.
    adrs_set_type(&v, FORS_TREE);
    x4->nodes(&v, nouts, left, right, 5, idx, lanes);
    for (unsigned i = 0; i < lanes; i++) {
      Bytes leaf(n), node(n);
      // fors_hash is given no index, so it has to find the leaf's number in the address.
      adrs_set_index(&v, idx[i]);
      p->fors_hash(&v, leaf.data(), 1);
      EXPECT_EQ(to_hex(Bytes(leaves.begin() + i * n, leaves.begin() + (i + 1) * n)), to_hex(leaf)) << i;
      adrs_set_type(&v, FORS_TREE);
      adrs_set_height(&v, 5);
      adrs_set_index(&v, idx[i]);
      p->hash_h(&v, node.data(), left[i], right[i]);
      EXPECT_EQ(to_hex(Bytes(nodes.begin() + i * n, nodes.begin() + (i + 1) * n)), to_hex(node)) << i;
    }
    // Lanes past `lanes` are not written.
    for (size_t b = lanes * n; b < kMaxLanes * n; b++) {
      ASSERT_EQ(leaves[b], 0) << "leaf byte " << b;
      ASSERT_EQ(nodes[b], 0) << "node byte " << b;
    }
  }
}

// Whole signatures: the same bytes with the multi-lane hashing and with the
// portable build forced, each verifying under the other.
TEST_P(SlhDsaLanes, LaneSignaturesEqualForcedPortable) {
  const SlhSet& set = GetParam().set;
  if (set.small || vorn::slhdsa::lanes(set.prm) == nullptr) GTEST_SKIP();
  const slh_param* p = set.prm;
  // One buffer holds the three n-byte key generation seeds. The randomiser is fixed too, since
  // signatures could not be compared byte by byte otherwise.
  const Bytes seeds = random_bytes(3 * p->n, 31), msg = random_bytes(100, 32), rnd = random_bytes(p->n, 33);
  Bytes sk(4 * p->n), pk(2 * p->n), sk1(4 * p->n), pk1(2 * p->n);
  ASSERT_EQ(slh_keygen_internal(sk.data(), pk.data(), &seeds[0], &seeds[p->n], &seeds[2 * p->n], p), 0);
  Bytes sig(slh_sig_sz(p)), sig1(slh_sig_sz(p));
  ASSERT_EQ(slh_sign(sig.data(), msg.data(), msg.size(), nullptr, 0, sk.data(), rnd.data(), p), sig.size());
  // Returns the previous setting, which is put back once the portable half is done. The assertion
  // after it confirms that the switch took effect, or both halves would run the same code.
  const int before = vorn_cpu_force_portable(1);
  ASSERT_EQ(vorn::slhdsa::lanes(p), nullptr);
  ASSERT_EQ(slh_keygen_internal(sk1.data(), pk1.data(), &seeds[0], &seeds[p->n], &seeds[2 * p->n], p), 0);
  ASSERT_EQ(slh_sign(sig1.data(), msg.data(), msg.size(), nullptr, 0, sk1.data(), rnd.data(), p), sig1.size());
  // Still under the portable build, so this verifies the multi-lane signature with one-lane
  // hashing; the opposite pairing follows after the setting is restored.
  EXPECT_EQ(slh_verify(msg.data(), msg.size(), sig.data(), sig.size(), nullptr, 0, pk.data(), p), 1);
  vorn_cpu_force_portable(before);
  EXPECT_EQ(pk1, pk);
  EXPECT_EQ(sk1, sk);
  EXPECT_EQ(to_hex(sig1), to_hex(sig));
  EXPECT_EQ(slh_verify(msg.data(), msg.size(), sig1.data(), sig1.size(), nullptr, 0, pk.data(), p), 1);
  // One flipped bit in the middle of the signature must be enough for refusal.
  sig1[sig1.size() / 2] ^= 1;
  EXPECT_EQ(slh_verify(msg.data(), msg.size(), sig1.data(), sig1.size(), nullptr, 0, pk.data(), p), 0);
}

INSTANTIATE_TEST_SUITE_P(AllSets, SlhDsaLanes, ::testing::ValuesIn(lane_rows()), lane_row_name);

// ---- ACVP key generation ----

TEST(SlhDsaKat, AcvpKeyGen) {
  auto cases = load_vectors("slhdsa_keygen.txt");
  ASSERT_EQ(cases.size(), 12u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where() + " " + c.str("parameterSet"));
    const SlhSet& s = slh_set(c.str("parameterSet"));
    Bytes sk(slh_sk_sz(s.prm)), pk(slh_pk_sz(s.prm));
    ASSERT_EQ(slh_keygen_internal(sk.data(), pk.data(), c.bytes("skSeed").data(), c.bytes("skPrf").data(),
                                  c.bytes("pkSeed").data(), s.prm),
              0);
    EXPECT_EQ(to_hex(sk), to_hex(c.bytes("sk")));
    EXPECT_EQ(to_hex(pk), to_hex(c.bytes("pk")));
  }
}

// ---- cross-confirmed cases ----

TEST(SlhDsaKat, CrossKeyGen) {
  auto cases = load_cross("slhdsa_cross.txt", "keygen");
  ASSERT_GE(cases.size(), 12u);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " " << c.f[1]);
    const SlhSet& s = slh_set(c.f[1]);
    Bytes sk(slh_sk_sz(s.prm)), pk(slh_pk_sz(s.prm));
    // Columns 2 to 4 are the three seeds in the order the function takes them; the public key
    // comes before the secret key in columns 5 and 6.
    ASSERT_EQ(slh_keygen_internal(sk.data(), pk.data(), c.bytes(2).data(), c.bytes(3).data(), c.bytes(4).data(),
                                  s.prm),
              0);
    EXPECT_EQ(to_hex(pk), to_hex(c.bytes(5)));
    EXPECT_EQ(to_hex(sk), to_hex(c.bytes(6)));
  }
}

// sign SET PK SK MSG CTX ADDRND SIG: pure signing with context, deterministic
// when ADDRND is '-'. Every signature also verifies, and fails under another
// context.
TEST(SlhDsaKat, CrossSign) {
  auto cases = load_cross("slhdsa_cross.txt", "sign");
  ASSERT_GE(cases.size(), 30u);
  // Counts the cases really signed, so the test cannot pass on verification alone if may_sign
  // turns every set down.
  int signed_here = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " " << c.f[1]);
    const SlhSet& s = slh_set(c.f[1]);
    Bytes pk = c.bytes(2), sk = c.bytes(3), msg = c.bytes(4), ctx = c.bytes(5), addrnd = c.bytes(6),
          expect = c.bytes(7);
    ASSERT_EQ(expect.size(), slh_sig_sz(s.prm));
    EXPECT_EQ(slh_verify(msg.data(), msg.size(), expect.data(), expect.size(), ctx.data(), ctx.size(), pk.data(),
                         s.prm),
              1);
    Bytes other_ctx = ctx;
    // Appending a byte changes the context even when it was empty, and changes its length as well
    // as its content.
    other_ctx.push_back(0x00);
    EXPECT_EQ(slh_verify(msg.data(), msg.size(), expect.data(), expect.size(), other_ctx.data(), other_ctx.size(),
                         pk.data(), s.prm),
              0);
    if (!may_sign(s)) continue;
    Bytes sig(slh_sig_sz(s.prm));
    // An absent randomiser is passed as an explicit null pointer, because data() of an empty
    // vector need not be null.
    size_t len = slh_sign(sig.data(), msg.data(), msg.size(), ctx.data(), ctx.size(), sk.data(),
                          c.empty(6) ? nullptr : addrnd.data(), s.prm);
    ASSERT_EQ(len, sig.size());
    EXPECT_EQ(to_hex(sig), to_hex(expect));
    signed_here++;
  }
  EXPECT_GT(signed_here, 0);
}

// sign_pre SET PK SK MSG CTX HASH ADDRND SIG: HashSLH-DSA.
TEST(SlhDsaKat, CrossSignPreHash) {
  auto cases = load_cross("slhdsa_cross.txt", "sign_pre");
  ASSERT_GE(cases.size(), 12u);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " " << c.f[1] << " " << c.f[6]);
    const SlhSet& s = slh_set(c.f[1]);
    Bytes pk = c.bytes(2), sk = c.bytes(3), msg = c.bytes(4), ctx = c.bytes(5), addrnd = c.bytes(7),
          expect = c.bytes(8);
    // The hash name takes column 6 here, which moves the randomiser and the signature one column
    // on from the pure cases.
    const std::string& ph = c.f[6];
    EXPECT_EQ(hash_slh_verify(msg.data(), msg.size(), expect.data(), expect.size(), ctx.data(), ctx.size(),
                              ph.c_str(), pk.data(), s.prm),
              1);
    // Domain separation: never valid as a pure signature of the same message.
    EXPECT_EQ(slh_verify(msg.data(), msg.size(), expect.data(), expect.size(), ctx.data(), ctx.size(), pk.data(),
                         s.prm),
              0);
    // Sets not signed here have still had their stored signature checked both ways above.
    if (!may_sign(s)) continue;
    Bytes sig(slh_sig_sz(s.prm));
    size_t len = hash_slh_sign(sig.data(), msg.data(), msg.size(), ctx.data(), ctx.size(), ph.c_str(), sk.data(),
                               c.empty(7) ? nullptr : addrnd.data(), s.prm);
    ASSERT_EQ(len, sig.size());
    EXPECT_EQ(to_hex(sig), to_hex(expect));
  }
}

}  // namespace
}  // namespace vorn::test
