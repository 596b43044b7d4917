// Four Keccak-f[1600] states at once: the generic copy of the vector body
// (keccak_x4_body.h) and the run-time choice between it and the AVX2 copy.
// The compiler maps the generic copy to pairs of SSE2 or NEON registers, or
// to scalar code.
#include "mlkem/keccak_x4.h"

#include "platform/services.h"

#if defined(__GNUC__)
#include "mlkem/keccak_x4_body.h"
#endif

namespace vorn::mlkem {

#if defined(__GNUC__)

void keccak_f1600_x4_generic(uint64_t s[100]) noexcept { permute4(s); }

#else  // no vector types: the states one after the other

void keccak_f1600_x4_generic(uint64_t s[100]) noexcept {
  for (int i = 0; i < 4; i++) hash::keccak_f1600_portable(s + 25 * i);
}

#endif

// Half the time of four single permutations on AVX2 processors; the AVX2
// copy is taken unless the portable builds are forced.
void keccak_f1600_x4(uint64_t s[100]) noexcept {
#if defined(VORN_X86_64_AVX2)
  if (platform::use_avx2()) {
    keccak_f1600_x4_avx2(s);
    return;
  }
#endif
  keccak_f1600_x4_generic(s);
}

}  // namespace vorn::mlkem
