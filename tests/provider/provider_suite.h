#pragma once
// A gtest fixture base whose suite shares one provider environment, made
// before the suite's first case and freed after its last. Base is
// ::testing::Test or ::testing::TestWithParam<T>; kDefaultFirst loads the
// default provider ahead of vornprovider (see ProviderEnv).
#include <gtest/gtest.h>
#include <openssl/err.h>

#include "provider_env.h"

namespace vorn::provtest {

template <class Base, bool kDefaultFirst = false>
class ProviderSuite : public Base {
 protected:
  static void SetUpTestSuite() { env_ = new ProviderEnv(true, kDefaultFirst); }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(env_->ok());
    ERR_clear_error();
  }
  static OSSL_LIB_CTX* lib() { return env_->libctx(); }

  static inline ProviderEnv* env_ = nullptr;
};

}  // namespace vorn::provtest
