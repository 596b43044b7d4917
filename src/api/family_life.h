#pragma once
// The life cycle the three families share: init runs the family's own
// preparation (CPU detection, its dispatch table) and the start-up test of
// the random source, and records success; cleanup undoes the record. The
// flag is atomic because init also runs on first use (object creation, key
// import) in any thread; repeating the steps there is harmless.
#include <atomic>

#include "platform/services.h"
#include "vorn/platform.h"

namespace vorn::api {

class FamilyLife {
 public:
  // True when the family is (now) initialised; false when the random
  // source failed its test, with the flag left clear. `prepare` runs on
  // every attempt that is not already initialised, even a failing one.
  template <class Prepare>
  bool init(int (*randombytes_init)(), VORN_RANDOM_SOURCE source, void* arg, Prepare prepare) noexcept {
    if (initialized()) return true;
    prepare();
    if (randombytes_init() != 0 || platform::random_self_test(source, arg) != 0) return false;
    flag_.store(1, std::memory_order_release);
    return true;
  }
  bool init(int (*randombytes_init)(), VORN_RANDOM_SOURCE source, void* arg) noexcept {
    return init(randombytes_init, source, arg, [] {});
  }

  void cleanup(void (*randombytes_cleanup)()) noexcept {
    if (!initialized()) return;
    randombytes_cleanup();
    flag_.store(0, std::memory_order_release);
  }

  int initialized() const noexcept { return flag_.load(std::memory_order_acquire) != 0 ? 1 : 0; }

 private:
  std::atomic<int> flag_{0};
};

}  // namespace vorn::api
