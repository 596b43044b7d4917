#pragma once
// Portable rejection sampler for the secret vectors s1, s2.
#include <cstdint>

#include "mldsa/poly.h"
#include "platform/ct_check.h"

namespace vorn::mldsa::portable {

// Nibbles below 15 (eta 2) or 9 (eta 4) are accepted, low nibble first.
template <int ETA>
inline unsigned rej_eta(int32_t* a, unsigned ctr, const uint8_t* buf, unsigned buflen) {
  static_assert(ETA == 2 || ETA == 4);
  constexpr uint32_t bound = ETA == 2 ? 15 : 9;
  unsigned pos = 0;
  while (ctr < N && pos < buflen) {
    const uint32_t b = buf[pos++];
    for (int half = 0; half < 2 && ctr < N; half++) {
      const uint32_t t = half == 0 ? (b & 0x0F) : (b >> 4);
      // Public by design: whether a candidate is rejected says nothing about
      // the accepted coefficients, which are drawn independently of it.
      const uint32_t accept = ct::declassify_value((t - bound) >> 31);
      if (accept) {
        if constexpr (ETA == 2)
          a[ctr++] = 2 - static_cast<int32_t>(t - ((205 * t) >> 10) * 5);
        else
          a[ctr++] = 4 - static_cast<int32_t>(t);
      }
    }
  }
  return ctr;
}

}  // namespace vorn::mldsa::portable
