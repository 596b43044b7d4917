// The library's one random source: every family's randombytes, the
// engines' randombytes and the SLH-DSA callback end in random_bytes.
#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

#include "platform/services.h"
#include "vorn/platform.h"

namespace vorn::platform {

int random_bytes(uint8_t* buf, size_t len) noexcept {
  if (buf == nullptr || len == 0 || len > INT_MAX) return -1;
  // A failure is reported by our code; leave none of libcrypto's entries
  // (a failed draw can queue several) behind.
  ERR_set_mark();
  const int ok = RAND_bytes(buf, static_cast<int>(len));
  ERR_pop_to_mark();
  return ok == 1 ? 0 : -1;
}

int random_self_test(VORN_RANDOM_SOURCE source, void* arg) noexcept {
  uint8_t buf[32] = {0};
  if ((source != nullptr ? source(arg, buf, sizeof buf) : random_bytes(buf, sizeof buf)) != 0) {
    secure_wipe(buf, sizeof buf);
    return -1;
  }
  uint8_t acc = 0;
  for (uint8_t b : buf) acc |= b;
  secure_wipe(buf, sizeof buf);
  return acc == 0 ? -1 : 0;
}

}  // namespace vorn::platform

extern "C" {

// The engines' source and the SLH-DSA key generator's callback: the same
// draw as every family's randombytes.
VORN_API int randombytes(uint8_t* buf, size_t len) { return vorn::platform::random_bytes(buf, len); }

int vorn_slhdsa_randombytes(uint8_t* buf, int len) {
  if (len <= 0) return -1;
  return vorn::platform::random_bytes(buf, static_cast<size_t>(len));
}

}  // extern "C"
