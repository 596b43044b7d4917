// One composite key signing and verifying from four threads at once, each
// thread with its own operation contexts; the key is only read (its
// encodings were built when it was made). Run under ThreadSanitizer by the
// tsan configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "composite_util.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

class CompositeThreads : public ::testing::TestWithParam<const char*> {};

TEST_P(CompositeThreads, OneKeySignsAndVerifiesFromFourThreads) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  OSSL_LIB_CTX* lib = env.libctx();
  auto key = generate(lib, GetParam(), kVorn);
  ASSERT_TRUE(key);
  const Bytes shared_msg = pattern(64, 99);
  auto shared_sig = sign(lib, key.get(), kVorn, shared_msg);
  ASSERT_TRUE(shared_sig);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; i++) {
        const Bytes msg = pattern(100 + t * 10 + i, static_cast<uint8_t>(t * 16 + i));
        const Path path = (i % 2) == 1 ? Path::DigestStream : Path::Oneshot;
        auto sig = sign(lib, key.get(), kVorn, msg, {}, path);
        // Readers of the key's encodings beside the signers.
        auto pub = octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
        if (!sig || !pub || verify(lib, key.get(), kVorn, msg, *sig, {}, path) != 1 ||
            verify(lib, key.get(), kVorn, shared_msg, *shared_sig) != 1)
          failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, CompositeThreads, ::testing::Values("p256_mldsa44", "rsa2048_mldsa44"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace vorn::provtest
