// Library state shared between threads: the ML-DSA family's initialisation
// and dispatch table, reached on first use from object creation, key import
// and the per-level functions, and the families' active configuration
// records. Meant for ThreadSanitizer (label "threads"); elsewhere it still
// checks that every thread gets the right answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "api/config_internal.h"
#include "api/keys_fixtures.h"
#include "common/run_together.h"
#include "vorn/config.h"
#include "vorn/keys.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

// Several threads reach an uninitialised ML-DSA family at once: two create
// objects (which initialise), one imports a seed-carrying private key (which
// initialises), two sign and verify through the dispatch table meanwhile.
TEST(Threads, MlDsaFirstUseFromSeveralThreads) {
  const KeyFixture fx = mldsa_fixtures().at(0);
  ASSERT_EQ(fx.set, "ML-DSA-44");
  Bytes der(8192);
  size_t derlen = der.size();
  ASSERT_EQ(VORN_MLDSA_export_private_key_der_format(cat(fx.seed, fx.sk).data(), fx.seed.size() + fx.sk.size(),
                                                     der.data(), &derlen, VORN_MLDSA_KEY_FORMAT_SEED_EXPANDED),
            0);
  der.resize(derlen);
  const Bytes msg(33, 0x61), rnd(32, 0), pre{0, 0};
  Bytes want(VORN_MLDSA_44_SIGNATURE_BYTES);
  size_t wantlen = want.size();
  ASSERT_EQ(VORN_MLDSA_ML_DSA_44_sign_internal(want.data(), &wantlen, msg.data(), msg.size(), pre.data(), 2,
                                               rnd.data(), fx.sk.data(), 0),
            0);

  for (int round = 0; round < 4; round++) {
    VORN_MLDSA_cleanup();
    ASSERT_EQ(VORN_MLDSA_is_initialized(), 0);
    std::atomic<int> failures{0};
    auto creator = [&] {
      VORN_MLDSA* obj = VORN_MLDSA_new("ML-DSA-44");
      Bytes sig(VORN_MLDSA_44_SIGNATURE_BYTES);
      size_t siglen = sig.size();
      if (!obj || VORN_MLDSA_sign(obj, sig.data(), &siglen, msg.data(), msg.size(), fx.sk.data()) != 0 ||
          VORN_MLDSA_verify(obj, sig.data(), siglen, msg.data(), msg.size(), fx.pk.data()) != 0)
        failures++;
      VORN_MLDSA_free(obj);
    };
    auto importer = [&] {
      Bytes key(8192);
      size_t keylen = key.size();
      if (VORN_MLDSA_import_private_key_der(der.data(), der.size(), key.data(), &keylen) != 0 ||
          Bytes(key.begin(), key.begin() + static_cast<long>(keylen)) != fx.sk)
        failures++;
    };
    auto signer = [&] {
      for (int i = 0; i < 3; i++) {
        Bytes sig(VORN_MLDSA_44_SIGNATURE_BYTES);
        size_t siglen = sig.size();
        if (VORN_MLDSA_ML_DSA_44_sign_internal(sig.data(), &siglen, msg.data(), msg.size(), pre.data(), 2,
                                               rnd.data(), fx.sk.data(), 0) != 0 ||
            sig != want ||
            VORN_MLDSA_ML_DSA_44_verify_internal(sig.data(), siglen, msg.data(), msg.size(), pre.data(), 2,
                                                 fx.pk.data(), 0) != 0)
          failures++;
      }
    };
    run_together({creator, creator, importer, signer, signer});
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(VORN_MLDSA_is_initialized(), 1);
  }
}

// config_apply replaces the active record while other threads read it:
// every read sees one of the applied records whole.
TEST(Threads, ActiveConfigurationReplacedWhileRead) {
  VORN_MLDSA_CONFIG* a = VORN_MLDSA_config_default();
  VORN_MLDSA_CONFIG* b = VORN_MLDSA_config_default();
  ASSERT_TRUE(a && b);
  b->enable_44 = 0;
  b->use_neon = 0;
  b->deterministic = 1;
  ASSERT_EQ(VORN_MLDSA_config_apply(a), 0);
  std::atomic<int> failures{0};
  auto writer = [&] {
    for (int i = 0; i < 1000; i++)
      if (VORN_MLDSA_config_apply(i % 2 ? a : b) != 0) failures++;
  };
  auto reader = [&] {
    for (int i = 0; i < 1000; i++) {
      VORN_MLDSA_CONFIG now;
      if (!api::config::mldsa_active_config(&now) ||
          (std::memcmp(&now, a, sizeof now) != 0 && std::memcmp(&now, b, sizeof now) != 0))
        failures++;
    }
  };
  auto kem = [&] {
    VORN_KEM_CONFIG* k = VORN_KEM_config_default();
    for (int i = 0; i < 1000; i++) {
      VORN_KEM_CONFIG now;
      if (VORN_KEM_config_apply(k) != 0 || !api::config::kem_active_config(&now) ||
          std::memcmp(&now, k, sizeof now) != 0)
        failures++;
    }
    VORN_KEM_config_free(k);
  };
  run_together({writer, writer, reader, reader, kem});
  EXPECT_EQ(failures.load(), 0);
  VORN_MLDSA_config_free(a);
  VORN_MLDSA_config_free(b);
}

}  // namespace
}  // namespace vorn::test
