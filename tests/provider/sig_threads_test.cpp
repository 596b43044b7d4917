// One provider key signing and verifying from four threads at once, each
// thread with its own operation contexts (OpenSSL's rule); the key is only
// read. Run under ThreadSanitizer by the tsan configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "provider_env.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

class SigThreads : public ::testing::TestWithParam<const char*> {};

TEST_P(SigThreads, OneKeySignsAndVerifiesFromFourThreads) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  OSSL_LIB_CTX* lib = env.libctx();
  auto key = generate(lib, GetParam(), kVorn);
  ASSERT_TRUE(key);
  const Bytes shared_msg = pattern(64, 99);
  auto shared_sig = sign(lib, key.get(), kVorn, shared_msg);
  ASSERT_TRUE(shared_sig);
  const bool streams = std::string(GetParam()).starts_with("ML-DSA");
  const int rounds = streams ? 6 : 2;

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < rounds; i++) {
        const Bytes msg = pattern(100 + t * 10 + i, static_cast<uint8_t>(t * 16 + i));
        SigOpts o;
        o.context = pattern(static_cast<size_t>(t), 1);
        const Path path = streams && (i % 2) == 1 ? Path::DigestStream : Path::Oneshot;
        auto sig = sign(lib, key.get(), kVorn, msg, o, path);
        if (!sig || verify(lib, key.get(), kVorn, msg, *sig, o, path) != 1 ||
            verify(lib, key.get(), kVorn, shared_msg, *shared_sig) != 1)
          failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, SigThreads, ::testing::Values("ML-DSA-65", "SLH-DSA-SHAKE-128f"),
                         [](const auto& p) { return test_name(p.param); });

}  // namespace
}  // namespace vorn::provtest
