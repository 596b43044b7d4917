// The SHA-2 sets' multi-lane choice is made on first use: several threads
// reach it at once, with the hash compressions' own first-use choice, and
// must all get the same signatures. Meant for ThreadSanitizer (label
// "threads"); elsewhere it still checks that every thread gets the right
// answers. One process, so the first calls here are the library's first.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/hex.h"
#include "common/run_together.h"
#include "vorn/slhdsa.h"

namespace vorn::test {
namespace {

TEST(SlhDsaThreads, FirstUseFromManyThreadsGivesOneAnswer) {
  // 128f (SHA-256 lanes only) and 192f (SHA-512 lanes for the tree nodes).
  for (const slh_param* p : {&slh_dsa_sha2_128f, &slh_dsa_sha2_192f}) {
    SCOPED_TRACE(p->alg_id);
    const Bytes seeds = random_bytes(3 * p->n, 5), msg = random_bytes(40, 6);
    constexpr int kThreads = 4;
    std::vector<Bytes> sigs(kThreads, Bytes(slh_sig_sz(p))), pks(kThreads, Bytes(2 * p->n));
    std::vector<int> ok(kThreads, 0);
    std::vector<std::function<void()>> jobs;
    for (int t = 0; t < kThreads; t++)
      jobs.push_back([&, t] {
        Bytes sk(4 * p->n);
        ok[t] = slh_keygen_internal(sk.data(), pks[t].data(), &seeds[0], &seeds[p->n], &seeds[2 * p->n], p) == 0 &&
                slh_sign(sigs[t].data(), msg.data(), msg.size(), nullptr, 0, sk.data(), nullptr, p) == sigs[t].size();
      });
    run_together(jobs);
    for (int t = 0; t < kThreads; t++) {
      ASSERT_TRUE(ok[t]) << "thread " << t;
      EXPECT_EQ(to_hex(pks[t]), to_hex(pks[0])) << "thread " << t;
      EXPECT_EQ(to_hex(sigs[t]), to_hex(sigs[0])) << "thread " << t;
    }
    EXPECT_EQ(slh_verify(msg.data(), msg.size(), sigs[0].data(), sigs[0].size(), nullptr, 0, pks[0].data(), p), 1);
  }
}

}  // namespace
}  // namespace vorn::test
