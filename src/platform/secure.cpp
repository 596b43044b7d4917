/*
 * Wipes memory through explicit_bzero, ignoring null pointers and zero lengths.
 */
#include "platform/secure.h"

#include <string.h>

namespace vorn {

void secure_wipe(void* p, size_t n) noexcept {
  if (p != nullptr && n > 0) explicit_bzero(p, n);
}

}  // namespace vorn
